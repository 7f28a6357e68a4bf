#include "sensorcontroller/platform/KTDeviceTime.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// SENSOR_CLOCK as "HH:MM", exactly two digits each and in range; anything
// else is ignored so that a typo gives the real time instead of a wrong one.
bool clockOverride(int& p_nHour, int& p_nMinute)
{
    const char* text = getenv("SENSOR_CLOCK");
    if (!text || strlen(text) != 5)
        return false;
    if (!isDigit(text[0]) || !isDigit(text[1]) || text[2] != ':' || !isDigit(text[3]) ||
        !isDigit(text[4]))
        return false;
    const int hour = (text[0] - '0') * 10 + (text[1] - '0');
    const int minute = (text[3] - '0') * 10 + (text[4] - '0');
    if (hour > 23 || minute > 59)
        return false;
    p_nHour = hour;
    p_nMinute = minute;
    return true;
}

}  // namespace

bool KTDeviceTime::getCurrentTime(u16 (&p_fields)[FIELD_COUNT])
{
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
    struct tm local;
    if (!localtime_r(&now.tv_sec, &local))
        return false;
    p_fields[YEAR] = static_cast<u16>(local.tm_year + 1900);
    p_fields[MONTH] = static_cast<u16>(local.tm_mon + 1);
    p_fields[DAY] = static_cast<u16>(local.tm_mday);
    p_fields[WEEKDAY] = static_cast<u16>(local.tm_wday);
    p_fields[HOUR] = static_cast<u16>(local.tm_hour);
    p_fields[MINUTE] = static_cast<u16>(local.tm_min);
    p_fields[SECOND] = static_cast<u16>(local.tm_sec);
    p_fields[MILLISECOND] = static_cast<u16>(now.tv_nsec / 1000000L);
    int hour = 0;
    int minute = 0;
    if (clockOverride(hour, minute)) {
        p_fields[HOUR] = static_cast<u16>(hour);
        p_fields[MINUTE] = static_cast<u16>(minute);
        p_fields[SECOND] = 0;
        p_fields[MILLISECOND] = 0;
    }
    return true;
}
