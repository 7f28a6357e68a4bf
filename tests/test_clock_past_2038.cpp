// The camera's clock at and past the ends of 32-bit time: 2038-01-19
// 03:14:07 UTC (the last second a signed 32-bit time_t holds) and the second
// after it, 2106-02-07 (the end of an unsigned 32-bit count) and 2262-04-11
// (the end of 64-bit nanoseconds). The real-time clock is set through the
// test build's seam; everything else is the platform and the controller as
// they run. These tests are what the 32-bit ARM build under qemu proves.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "ClockSeam.h"
#include "HostHarness.h"
#include "sensorcontroller/platform/KTDeviceTime.h"
#include "sensorcontroller/platform/KTLogger.h"
#include "sensorcontroller/sim/SensorDllSim.h"

using namespace sensortest;

namespace {

struct Instant {
    long long seconds;  // since 1970-01-01 UTC
    const char* utc;    // as the log stamps it
    int weekday;        // 0 = Sunday
};

const Instant kInstants[] = {
    {2147483647LL, "2038-01-19 03:14:07", 2},
    {2147483648LL, "2038-01-19 03:14:08", 2},
    {4294967295LL, "2106-02-07 06:28:15", 0},
    {4294967296LL, "2106-02-07 06:28:16", 0},
    {9223372036LL, "2262-04-11 23:47:16", 5},
};

std::string fieldsText(const u16 (&f)[KTDeviceTime::FIELD_COUNT])
{
    char text[64];
    snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u", unsigned(f[KTDeviceTime::YEAR]),
             unsigned(f[KTDeviceTime::MONTH]), unsigned(f[KTDeviceTime::DAY]), unsigned(f[KTDeviceTime::HOUR]),
             unsigned(f[KTDeviceTime::MINUTE]), unsigned(f[KTDeviceTime::SECOND]));
    return text;
}

std::string lastLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line))
        last = line;
    return last;
}

std::string windowText(int startHour, int startMin, int endHour, int endMin)
{
    char text[96];
    snprintf(text, sizeof(text), "(8001,%d)(8002,%d)(8003,%d)(8004,%d)", startHour, startMin, endHour, endMin);
    return text;
}

class ClockPast2038 : public HostTest {
protected:
    ClockPast2038() : HostTest(HostSetup().withSampleModule()) {}

    static void SetUpTestSuite()
    {
        // The instants are UTC; the local time the platform reports is the
        // zone's. Set before any controller thread runs.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void SetUp() override
    {
#ifdef SENSOR_TIME32
        GTEST_SKIP() << "this C library has no 64-bit time_t: the clock of this build ends in 2038";
#endif
        HostTest::SetUp();
    }
    void TearDown() override
    {
        clockseam::useKernelClock();
        HostTest::TearDown();
    }

    int current()
    {
        int scheme = -2;
        EXPECT_TRUE(controller().getParamScheme(scheme));
        return scheme;
    }
};

TEST_F(ClockPast2038, TheBuildHasSixtyFourBitTime)
{
    EXPECT_EQ(8u, sizeof(time_t));
    EXPECT_EQ(8u, sizeof(off_t));
}

// The platform's clock, its calendar fields and the logger's stamps at each
// instant; the simulated clock changes the hour and minute, never the date.
TEST_F(ClockPast2038, DeviceTimeAndLogStampsTellEachInstant)
{
    KTLogger logger;
    ASSERT_TRUE(logger.init("/mnt/mtd/log/Clock.log", 1 << 20, 2));
    for (const Instant& at : kInstants) {
        SCOPED_TRACE(at.utc);
        clockseam::setRealTime(at.seconds, 250000000L);
        long long seconds = 0;
        long nanoseconds = 0;
        ASSERT_TRUE(getRealTime(seconds, nanoseconds));
        EXPECT_EQ(at.seconds, seconds);
        EXPECT_EQ(250000000L, nanoseconds);

        u16 fields[KTDeviceTime::FIELD_COUNT] = {};
        ASSERT_TRUE(KTDeviceTime::getCurrentTime(fields));
        EXPECT_EQ(at.utc, fieldsText(fields));
        EXPECT_EQ(at.weekday, fields[KTDeviceTime::WEEKDAY]);
        EXPECT_EQ(250, fields[KTDeviceTime::MILLISECOND]);

        ASSERT_TRUE(logger.writeLog("[clock]", "stamped"));
        EXPECT_EQ(std::string(at.utc) + " [clock] stamped", lastLine(m_h->root().path("/mnt/mtd/log/Clock.log")));

        ASSERT_TRUE(setSimulatedClock(7 * 60 + 30));
        ASSERT_TRUE(KTDeviceTime::getCurrentTime(fields));
        EXPECT_EQ(std::string(at.utc).substr(0, 11) + "07:30:00", fieldsText(fields));
        ASSERT_TRUE(setSimulatedClock(CLOCK_FROM_ENVIRONMENT));
    }
}

// The scheduled switch across a one-minute window that holds each instant:
// the worker's pass (run here on the test thread) enters it at the instant
// and leaves it a minute later, sending the scheme's settings each time.
TEST_F(ClockPast2038, TheScheduleSwitchesAcrossAWindowAtEachInstant)
{
    ISensorController& c = controller();
    ASSERT_TRUE(c.setParamScheme(1));
    ASSERT_EQ(0, c.setParameter(KEY_BRIGHTNESS, 77, true));
    ASSERT_TRUE(c.setParamScheme(0));
    ASSERT_EQ(0, c.setParameter(KEY_BRIGHTNESS, 33, true));
    ASSERT_EQ(0, c.setParameter(KEY_SCHEME_MODE, 1, true));
    for (const Instant& at : kInstants) {
        SCOPED_TRACE(at.utc);
        const int hour = atoi(at.utc + 11), minute = atoi(at.utc + 14);
        const int endHour = minute == 59 ? hour + 1 : hour, endMinute = (minute + 1) % 60;
        ASSERT_TRUE(c.setParamScheme(1));
        ASSERT_EQ(0, c.setParameters(windowText(hour, minute, endHour, endMinute), true));
        ASSERT_TRUE(c.setParamScheme(0));

        clockseam::setRealTime(at.seconds - 60);
        c.sensorThread();
        EXPECT_EQ(0, current());
        clockseam::setRealTime(at.seconds);
        c.sensorThread();
        EXPECT_EQ(1, current());
        EXPECT_EQ(77, m_h->processorValue(KEY_BRIGHTNESS));
        clockseam::setRealTime(at.seconds + 60);
        c.sensorThread();
        EXPECT_EQ(0, current());
        EXPECT_EQ(33, m_h->processorValue(KEY_BRIGHTNESS));
    }
}

// Files written on a camera whose clock is past each instant carry that
// modification time. A 32-bit stat cannot tell it (EOVERFLOW), so the stamp
// would read as missing and init would delete every parameter file: here the
// stamp is read, the files are kept and their settings come back.
TEST_F(ClockPast2038, TheVersionStampAndFilesWrittenThenAreRead)
{
    ISensorController& c = controller();
    ASSERT_EQ(0, c.setParameter(KEY_BRIGHTNESS, 61, true));
    ASSERT_EQ(0, c.flush());
    const std::string folder = m_h->root().path("/mnt/mtd/code/config_file");
    const std::string stamp = folder + "/ktsversion.cfg";
    ASSERT_TRUE(std::filesystem::exists(stamp));
    for (const Instant& at : kInstants) {
        SCOPED_TRACE(at.utc);
        clockseam::setRealTime(at.seconds);
        c.uinit();
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            struct timespec times[2] = {};
            times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(at.seconds);
            ASSERT_EQ(0, utimensat(AT_FDCWD, entry.path().c_str(), times, 0)) << entry.path();
        }
        struct stat st;
        ASSERT_EQ(0, stat(stamp.c_str(), &st));
        EXPECT_EQ(at.seconds, static_cast<long long>(st.st_mtim.tv_sec));

        ASSERT_TRUE(m_h->start());
        u32 version = 0;
        EXPECT_EQ(0, getVersion(&version));
        EXPECT_NE(0u, version);
        s32 brightness = 0;
        EXPECT_TRUE(m_h->storedIn(0, KEY_BRIGHTNESS, brightness));
        EXPECT_EQ(61, brightness);
        EXPECT_TRUE(std::filesystem::exists(m_h->root().path(m_h->schemeFile(0))));
    }
}

}  // namespace
