#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "PlatformTestRoot.h"
#include "sensorcontroller/platform/KTDeviceTime.h"

namespace {

struct ClockGuard {
    ~ClockGuard() { unsetenv("SENSOR_CLOCK"); }
};

struct tm localNow()
{
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    return local;
}

}  // namespace

TEST(KTDeviceTime, ClockOverrideTakesOnlyWellFormedHoursAndMinutes)
{
    platformtest::Root root;
    ClockGuard guard;
    struct Case {
        const char* value;
        int hour;  // -1: the real local time
        int minute;
    } cases[] = {
        {"08:30", 8, 30}, {"00:00", 0, 0},  {"23:59", 23, 59}, {"24:00", -1, 0},
        {"12:60", -1, 0}, {"8:30", -1, 0},  {"08:3", -1, 0},   {"08:300", -1, 0},
        {"ab:cd", -1, 0}, {"08-30", -1, 0}, {" 8:30", -1, 0},  {"", -1, 0},
        {"-1:30", -1, 0}, {"0x:10", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.value + "'");
        setenv("SENSOR_CLOCK", c.value, 1);
        const struct tm before = localNow();
        u16 fields[KTDeviceTime::FIELD_COUNT] = {};
        ASSERT_TRUE(KTDeviceTime::getCurrentTime(fields));
        const struct tm after = localNow();
        if (c.hour >= 0) {
            EXPECT_EQ(c.hour, fields[KTDeviceTime::HOUR]);
            EXPECT_EQ(c.minute, fields[KTDeviceTime::MINUTE]);
            EXPECT_EQ(0, fields[KTDeviceTime::SECOND]);
        } else {
            const int got = fields[KTDeviceTime::HOUR] * 60 + fields[KTDeviceTime::MINUTE];
            const int lo = before.tm_hour * 60 + before.tm_min;
            const int hi = after.tm_hour * 60 + after.tm_min;
            EXPECT_TRUE(got == lo || got == hi) << fields[KTDeviceTime::HOUR] << ":"
                                                << fields[KTDeviceTime::MINUTE];
        }
        // The date always stays the real one.
        EXPECT_TRUE(fields[KTDeviceTime::DAY] == before.tm_mday ||
                    fields[KTDeviceTime::DAY] == after.tm_mday);
    }
}

TEST(KTDeviceTime, FieldsUseCalendarRanges)
{
    platformtest::Root root;
    unsetenv("SENSOR_CLOCK");
    struct tm before;
    struct tm after;
    u16 fields[KTDeviceTime::FIELD_COUNT] = {};
    // Retried when the call straddles midnight.
    do {
        before = localNow();
        ASSERT_TRUE(KTDeviceTime::getCurrentTime(fields));
        after = localNow();
    } while (before.tm_mday != after.tm_mday);
    EXPECT_EQ(before.tm_year + 1900, fields[KTDeviceTime::YEAR]);
    EXPECT_GE(fields[KTDeviceTime::MONTH], 1);
    EXPECT_LE(fields[KTDeviceTime::MONTH], 12);
    EXPECT_EQ(before.tm_mon + 1, fields[KTDeviceTime::MONTH]);
    EXPECT_EQ(before.tm_wday, fields[KTDeviceTime::WEEKDAY]);  // 0 is Sunday
    EXPECT_LT(fields[KTDeviceTime::SECOND], 61);
    EXPECT_LT(fields[KTDeviceTime::MILLISECOND], 1000);
}

// The clock handed over by a call takes precedence over SENSOR_CLOCK until
// the call gives it back; values outside the day are refused.
TEST(KTDeviceTime, TheSimulatedClockSetByACallTakesPrecedenceOverTheVariable)
{
    platformtest::Root root;
    ClockGuard guard;
    auto shown = [] {
        u16 fields[KTDeviceTime::FIELD_COUNT] = {};
        EXPECT_TRUE(KTDeviceTime::getCurrentTime(fields));
        return fields[KTDeviceTime::HOUR] * 60 + fields[KTDeviceTime::MINUTE];
    };
    EXPECT_EQ(CLOCK_FROM_ENVIRONMENT, simulatedClock());
    setenv("SENSOR_CLOCK", "08:30", 1);
    EXPECT_EQ(8 * 60 + 30, simulatedMinuteOfDay());
    EXPECT_EQ(8 * 60 + 30, shown());

    ASSERT_TRUE(setSimulatedClock(22 * 60 + 5));
    EXPECT_EQ(22 * 60 + 5, simulatedClock());
    EXPECT_EQ(22 * 60 + 5, shown());
    setenv("SENSOR_CLOCK", "09:00", 1);  // read no more while the call's value holds
    EXPECT_EQ(22 * 60 + 5, shown());

    ASSERT_TRUE(setSimulatedClock(CLOCK_REAL));
    EXPECT_EQ(-1, simulatedMinuteOfDay());
    const struct tm now = localNow();
    const int real = shown();
    EXPECT_TRUE(real == now.tm_hour * 60 + now.tm_min || real == (now.tm_hour * 60 + now.tm_min + 1) % 1440);

    for (int refused : {-3, 1440, 100000}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(setSimulatedClock(refused));
        EXPECT_EQ(CLOCK_REAL, simulatedClock());
    }
    ASSERT_TRUE(setSimulatedClock(CLOCK_FROM_ENVIRONMENT));
    EXPECT_EQ(9 * 60, shown());
}

// Threads read the clock while another sets it: each read is one of the
// values set (the call is one atomic word; nothing is freed under a reader).
TEST(KTDeviceTime, TheSimulatedClockMayBeSetWhileThreadsReadIt)
{
    platformtest::Root root;
    ClockGuard guard;
    ASSERT_TRUE(setSimulatedClock(6 * 60));
    std::atomic<bool> done(false);
    std::atomic<int> wrong(0);
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!done) {
                u16 fields[KTDeviceTime::FIELD_COUNT] = {};
                if (!KTDeviceTime::getCurrentTime(fields) || fields[KTDeviceTime::MINUTE] != 0 ||
                    (fields[KTDeviceTime::HOUR] != 6 && fields[KTDeviceTime::HOUR] != 18))
                    ++wrong;
            }
        });
    }
    for (int i = 0; i < 2000; ++i)
        setSimulatedClock(i % 2 ? 6 * 60 : 18 * 60);
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(0, wrong.load());
    ASSERT_TRUE(setSimulatedClock(CLOCK_FROM_ENVIRONMENT));
}
