#include "sensorcontroller/platform/KTDeviceTime.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <atomic>

#ifdef SENSOR_CLOCK_SEAM
#include "clockseam/ClockSeam.h"
#endif

namespace {

std::atomic<int> g_nSimulatedClock(CLOCK_FROM_ENVIRONMENT);

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// SENSOR_CLOCK as "HH:MM", exactly two digits each and in range; anything
// else is ignored so that a typo gives the real time instead of a wrong one.
// Read at every call: that is how a process that makes no call is driven
// (a test may change it between controllers), so it stays an environment
// lookup; a process with threads that change the clock uses setSimulatedClock.
int clockFromEnvironment()
{
    const char* text = getenv("SENSOR_CLOCK");
    if (!text || strlen(text) != 5)
        return -1;
    if (!isDigit(text[0]) || !isDigit(text[1]) || text[2] != ':' || !isDigit(text[3]) ||
        !isDigit(text[4]))
        return -1;
    const int hour = (text[0] - '0') * 10 + (text[1] - '0');
    const int minute = (text[3] - '0') * 10 + (text[4] - '0');
    if (hour > 23 || minute > 59)
        return -1;
    return hour * 60 + minute;
}

}  // namespace

bool getRealTime(long long& p_nSeconds, long& p_nNanoseconds)
{
#ifdef SENSOR_CLOCK_SEAM
    if (clockseam::frozenTime(p_nSeconds, p_nNanoseconds))
        return true;
#endif
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
    p_nSeconds = static_cast<long long>(now.tv_sec);
    p_nNanoseconds = static_cast<long>(now.tv_nsec);
    return true;
}

bool getLocalTimeFields(long long p_nSeconds, long p_nNanoseconds, u16 (&p_fields)[KTDeviceTime::FIELD_COUNT])
{
    // A time_t that cannot hold the time would wrap it (to 1901 past 2038).
    const time_t seconds = static_cast<time_t>(p_nSeconds);
    if (static_cast<long long>(seconds) != p_nSeconds || p_nNanoseconds < 0 || p_nNanoseconds > 999999999L)
        return false;
    struct tm local;
    if (!localtime_r(&seconds, &local))
        return false;
    const long long year = static_cast<long long>(local.tm_year) + 1900;
    if (year < 0 || year > 65535)
        return false;
    p_fields[KTDeviceTime::YEAR] = static_cast<u16>(year);
    p_fields[KTDeviceTime::MONTH] = static_cast<u16>(local.tm_mon + 1);
    p_fields[KTDeviceTime::DAY] = static_cast<u16>(local.tm_mday);
    p_fields[KTDeviceTime::WEEKDAY] = static_cast<u16>(local.tm_wday);
    p_fields[KTDeviceTime::HOUR] = static_cast<u16>(local.tm_hour);
    p_fields[KTDeviceTime::MINUTE] = static_cast<u16>(local.tm_min);
    // A leap second (60) stays as the C library tells it.
    p_fields[KTDeviceTime::SECOND] = static_cast<u16>(local.tm_sec);
    p_fields[KTDeviceTime::MILLISECOND] = static_cast<u16>(p_nNanoseconds / 1000000L);
    return true;
}

bool setSimulatedClock(int p_nMinuteOfDay)
{
    if (p_nMinuteOfDay < CLOCK_FROM_ENVIRONMENT || p_nMinuteOfDay >= CLOCK_MINUTES_PER_DAY)
        return false;
    g_nSimulatedClock.store(p_nMinuteOfDay, std::memory_order_relaxed);
    return true;
}

int simulatedClock()
{
    return g_nSimulatedClock.load(std::memory_order_relaxed);
}

int simulatedMinuteOfDay()
{
    const int set = g_nSimulatedClock.load(std::memory_order_relaxed);
    return set == CLOCK_FROM_ENVIRONMENT ? clockFromEnvironment() : set;
}

bool KTDeviceTime::getCurrentTime(u16 (&p_fields)[FIELD_COUNT])
{
    long long seconds = 0;
    long nanoseconds = 0;
    if (!getRealTime(seconds, nanoseconds) || !getLocalTimeFields(seconds, nanoseconds, p_fields))
        return false;
    const int minuteOfDay = simulatedMinuteOfDay();
    if (minuteOfDay >= 0) {
        p_fields[HOUR] = static_cast<u16>(minuteOfDay / 60);
        p_fields[MINUTE] = static_cast<u16>(minuteOfDay % 60);
        p_fields[SECOND] = 0;
        p_fields[MILLISECOND] = 0;
    }
    return true;
}
