// Scheme switches by the host and by the sensor thread's pass: time windows,
// day/night state, the LPR mix, and the scheme mode switch.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "ConsoleOutput.h"
#include "HostHarness.h"
#include "sensorcontroller/sim/SensorDllSim.h"

using namespace sensortest;

namespace {

std::string windowText(int startHour, int startMin, int endHour, int endMin)
{
    char text[96];
    snprintf(text, sizeof(text), "(8001,%d)(8002,%d)(8003,%d)(8004,%d)", startHour, startMin, endHour, endMin);
    return text;
}

// A running controller whose scheme passes the test runs itself.
class Schemes : public HostTest {
protected:
    explicit Schemes(const char* machine = "box") : HostTest(HostSetup().onMachine(machine).withSampleModule()) {}

    ISensorController& c() { return controller(); }

    // Records settings into one scheme's row the way a host does.
    void setScheme(int scheme, const std::string& settings)
    {
        ASSERT_TRUE(c().setParamScheme(scheme));
        ASSERT_EQ(0, c().setParameters(settings, true));
    }

    // Scheme mode 1 or 2, set on scheme 0 as the host does.
    void setSchemeMode(int mode)
    {
        ASSERT_TRUE(c().setParamScheme(0));
        ASSERT_EQ(0, c().setParameter(KEY_SCHEME_MODE, mode, true));
    }

    int current()
    {
        int scheme = -2;
        EXPECT_TRUE(c().getParamScheme(scheme));
        return scheme;
    }

    // One pass on the test thread, with only its own processor calls in the log.
    Sets pass()
    {
        sensordll_sim::clearCallLog();
        c().sensorThread();
        return m_h->setsInOrder();
    }
};

TEST_F(Schemes, LowestSchemeWhoseHalfOpenWindowHoldsTheTimeIsChosen)
{
    // Scheme 0's window never matches (start not below end), so 0 is only the fallback.
    setScheme(0, windowText(0, 0, 0, 0));
    setScheme(1, windowText(8, 0, 18, 0));
    setScheme(2, windowText(12, 0, 20, 0));
    setScheme(3, windowText(22, 0, 6, 0));  // across midnight: never
    struct Case {
        const char* clock;
        int scheme;
        int schedule;
    } cases[] = {
        {"13:05", 1, 1}, {"19:00", 2, 1}, {"21:00", 0, 0}, {"08:00", 1, 1}, {"07:59", 0, 0},
        {"18:00", 2, 1}, {"17:59", 1, 1}, {"20:00", 0, 0}, {"23:00", 0, 0}, {"05:00", 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.clock);
        setClock(k.clock);
        int scheme = -1;
        int schedule = -1;
        EXPECT_EQ(0, c().judgeCurScheme(scheme, schedule));
        EXPECT_EQ(k.scheme, scheme);
        EXPECT_EQ(k.schedule, schedule);
    }
}

// The window check of flush and the choice of the pass read a window alike:
// 42949673 o'clock is far past the day, not 00:04 as in 32 bits.
TEST_F(Schemes, WindowTimesNeverWrapRound)
{
    setScheme(1, windowText(42949673, 0, 23, 59));
    EXPECT_EQ(505, c().flush());
    setClock("12:00");
    int scheme = -1;
    int schedule = -1;
    EXPECT_EQ(0, c().judgeCurScheme(scheme, schedule));
    EXPECT_EQ(0, scheme);
    EXPECT_EQ(0, schedule);
}

TEST_F(Schemes, SchedulePassSendsOnlyTheDifferencesBetweenSchemes)
{
    setScheme(3, windowText(0, 0, 0, 0));
    setScheme(1, windowText(8, 0, 18, 0) + "(34,60)");
    setScheme(2, windowText(12, 0, 20, 0) + "(34,70)(2337,40)");
    setScheme(0, windowText(0, 0, 1, 0));
    setSchemeMode(1);
    ASSERT_TRUE(m_h->access().scheduleMode());

    setClock("13:05");
    EXPECT_EQ(Sets({{KEY_BRIGHTNESS, 60}}), pass());
    EXPECT_EQ(1, current());
    EXPECT_EQ(Sets(), pass());  // the target is current already

    setClock("19:00");
    EXPECT_EQ(Sets({{KEY_BRIGHTNESS, 70}, {KEY_SATURATION, 40}}), pass());
    EXPECT_EQ(2, current());

    setClock("21:00");
    EXPECT_EQ(Sets({{KEY_BRIGHTNESS, 50}, {KEY_SATURATION, 50}}), pass());
    EXPECT_EQ(0, current());
}

TEST_F(Schemes, DayNightStateSwitchesAndHoldsBackTheDayNightKeys)
{
    // The night scheme differs in brightness and in a day/night key.
    setScheme(1, "(34,80)(145,25)");
    setSchemeMode(2);
    ASSERT_TRUE(m_h->access().dayNightMode());
    EXPECT_EQ(Sets(), pass());
    EXPECT_EQ(0, current());

    sensordll_sim::setLightLevel(0, kNightLight);
    EXPECT_EQ(Sets({{KEY_BRIGHTNESS, 80}}), pass());
    EXPECT_EQ(1, current());
    EXPECT_EQ(Sets(), pass());

    sensordll_sim::setLightLevel(0, kDayLight);
    const Sets day = pass();
    EXPECT_EQ(0, current());
    ASSERT_FALSE(day.empty());
    EXPECT_EQ(std::make_pair(int(KEY_BRIGHTNESS), s32(50)), day.front());
}

TEST_F(Schemes, PassStatementsAreHeadedWithSensorThread)
{
    setScheme(0, windowText(0, 0, 0, 0));
    setScheme(1, windowText(0, 0, 23, 59));
    setClock("12:00");
    m_h->root().setDebugLevel(6);
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        setSchemeMode(mode);
        sensordll_sim::setLightLevel(kChannel, 1 == mode ? kDayLight : kNightLight);
        const std::string out = captured([&] { pass(); });
        EXPECT_EQ(1, current());
        EXPECT_EQ("sensorThread", headerFunction(out, "SCHEME: auto switch_to(1)")) << out;
    }
}

TEST_F(Schemes, HostChoiceLastsUntilThePassDisagreesOrTheModeIsOff)
{
    setSchemeMode(2);
    sensordll_sim::setLightLevel(0, kNightLight);
    pass();
    ASSERT_EQ(1, current());

    // In an automatic mode the host's scheme holds until the next pass.
    ASSERT_TRUE(c().setParamScheme(3));
    EXPECT_EQ(3, current());
    pass();
    EXPECT_EQ(1, current());

    // Mode off: the thread leaves the host's choice alone.
    ASSERT_TRUE(c().setParamMode(0));
    int mode = -1;
    EXPECT_TRUE(c().getParamMode(mode));
    EXPECT_EQ(0, mode);
    ASSERT_TRUE(c().setParamScheme(2));
    EXPECT_EQ(Sets(), pass());
    EXPECT_EQ(2, current());

    // Any value other than 0 or 1 is reported, stored and acts as on.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(c().setParamMode(5));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("0 == p_nMode || 1 == p_nMode")) << out;
    EXPECT_TRUE(c().getParamMode(mode));
    EXPECT_EQ(5, mode);
    pass();
    EXPECT_EQ(1, current());
}

// A switch compares each record of the new row with the first record of
// its key in the row being left, also when a style names a key twice and
// the two records of a row differ.
TEST(SchemeSwitch, ComparesEachRecordWithTheFirstOfItsKey)
{
    for (bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "brightness twice in the style" : "every key once");
        HostHarness h(HostSetup().onMachine("box").withSampleModule().createOnly());
        const std::string style = "/hd1/moduleConfig/sensorConfig/style/Style.xml";
        std::string text = h.root().read(style);
        const std::string brightness = "<param id=\"34\" value=\"50\"";
        const size_t at = text.find(brightness);
        ASSERT_NE(std::string::npos, at);
        if (twice)
            text.insert(text.find('>', at) + 1, brightness + "/>");
        h.root().write(style, text);
        ASSERT_TRUE(h.start());
        ASSERT_TRUE(h.controller().setParamScheme(0));
        // Scheme 0: 70 first (and 50 second); scheme 1: 60 first, 70 second.
        const Records factory = h.row(h.schemeSum());
        std::vector<size_t> places;
        for (size_t i = 0; i < factory.size(); ++i)
            if (factory[i].first == KEY_BRIGHTNESS)
                places.push_back(i);
        ASSERT_EQ(twice ? 2u : 1u, places.size());
        h.access().row(0)[places[0]].value = 70;
        h.access().row(1)[places[0]].value = 60;
        if (twice)
            h.access().row(1)[places[1]].value = 70;
        h.clearLogs();
        ASSERT_TRUE(h.controller().setParamScheme(1));
        // The second record equals the first of scheme 0: it is not sent.
        EXPECT_EQ(std::vector<s32>{60}, h.valuesSet(KEY_BRIGHTNESS));
    }
}

TEST_F(Schemes, HostSchemeIndexIsCheckedAndTheFactoryRowAccepted)
{
    setScheme(1, "(34,60)");
    for (int bad : {-1, 5}) {
        SCOPED_TRACE(bad);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(c().setParamScheme(bad));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string::npos, out.find("p_nScheme >= 0 && (u32)p_nScheme <= m_stSysConf.nSchemeSum"))
            << out;
        EXPECT_EQ(1, current());
    }

    const Records factory = m_h->row(m_h->schemeSum());
    sensordll_sim::clearCallLog();
    ASSERT_TRUE(c().setParamScheme(4));
    EXPECT_EQ(4, current());
    EXPECT_EQ(Sets({{KEY_BRIGHTNESS, 50}}), m_h->setsInOrder());
    // Applying the factory row with recording on leaves it as it was.
    ASSERT_EQ(0, c().setParameter(KEY_SATURATION, 30, true));
    EXPECT_EQ(factory, m_h->row(m_h->schemeSum()));
}

TEST_F(Schemes, HostSwitchWaitsForBusyBitsButNotForEver)
{
    const WholeHostWaits polls;  // the host's polls of the busy bits
    const u32 idle = m_h->access().flags();
    // A bit that clears while the host waits: the switch goes ahead.
    m_h->access().setFlags(idle | switching_flag);
    std::thread clearer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        m_h->access().setFlags(idle);
    });
    EXPECT_TRUE(c().setParamScheme(2));
    clearer.join();
    EXPECT_EQ(2, current());

    // A bit that never clears (here one left behind): refused after a bounded
    // wait, nothing changed, and the lock is free again.
    m_h->access().setFlags(idle | restoring_flag);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(c().setParamScheme(3));
    EXPECT_FALSE(c().setParamMode(0));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(2u, occurrences(out, "0 == (m_nFlags & 0x38)")) << out;
    m_h->access().setFlags(idle);
    EXPECT_EQ(2, current());
    int mode = -1;
    EXPECT_TRUE(c().getParamMode(mode));
    EXPECT_EQ(1, mode);
}

TEST_F(Schemes, PassMakesNoSwitchWhileBusy)
{
    setSchemeMode(2);
    sensordll_sim::setLightLevel(0, kNightLight);
    const u32 idle = m_h->access().flags();
    for (u32 busy : {u32(resetting_flag), u32(restoring_flag), u32(switching_flag)}) {
        SCOPED_TRACE(busy);
        m_h->access().setFlags(idle | busy);
        pass();
        m_h->access().setFlags(idle);
        EXPECT_EQ(0, current());
    }
    pass();
    EXPECT_EQ(1, current());
}

// The pass waits for the lock, but not for ever: a reset holds the lock
// while it stops the thread, and a host may hold it for long.
TEST_F(Schemes, PassWaitsForTheLockButNotForEver)
{
    setSchemeMode(2);
    sensordll_sim::setLightLevel(0, kNightLight);
    KTMutex& mutex = m_h->access().mutex();
    const WholeHostWaits passWait;  // the pass waits its second before it asks for the lock

    // Held throughout: the pass ends without the lock and without a switch.
    mutex.Lock();
    std::atomic<bool> passEnded(false);
    std::thread worker([&] {
        c().sensorThread();
        passEnded = true;
    });
    for (int i = 0; i < 400 && !passEnded; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(passEnded.load());
    mutex.Unlock();
    worker.join();
    EXPECT_EQ(0, current());

    // Held while the pass begins, then given back: the pass takes its turn.
    mutex.Lock();
    std::thread waiter([&] { c().sensorThread(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    mutex.Unlock();
    waiter.join();
    EXPECT_EQ(1, current());
}

TEST(SchemesWorker, RunningWorkerFollowsTheLight)
{
    HostHarness h(HostSetup().withSampleModule().workerRunning().createOnly());
    ASSERT_TRUE(h.start());
    ISensorController& c = h.controller();
    ASSERT_TRUE(c.setParamScheme(1));
    ASSERT_EQ(0, c.setParameter(KEY_BRIGHTNESS, 80, true));
    ASSERT_TRUE(c.setParamScheme(0));
    ASSERT_EQ(0, c.setParameter(KEY_SCHEME_MODE, 2, true));

    sensordll_sim::setLightLevel(0, kNightLight);
    EXPECT_EQ(1, h.waitForScheme(1));
    s32 brightness = 0;
    EXPECT_TRUE(sensordll_sim::getValue(0, KEY_BRIGHTNESS, brightness));
    EXPECT_EQ(80, brightness);
}

// The LPR variant: windows first, outside them the day/night state.
class LprSchemes : public Schemes {
protected:
    LprSchemes() : Schemes("lpr") {}

    void SetUp() override
    {
        Schemes::SetUp();
        ASSERT_TRUE(m_h->access().lprMode());
        // Only scheme 2 has a window that can match; the night row records its
        // own day/night mode, which an LPR switch overrides.
        setScheme(3, windowText(0, 0, 0, 0));
        setScheme(2, windowText(12, 0, 20, 0));
        setScheme(1, windowText(0, 0, 0, 0) + "(144,2)");
        setScheme(0, windowText(0, 0, 0, 0));
        setSchemeMode(1);
        ASSERT_TRUE(m_h->access().scheduleMode());
    }

    // A whole-row apply sends records that equal those of the previous scheme.
    static bool sentWhole(const Sets& sets, const Records& row)
    {
        for (u32 key : {KEY_BRIGHTNESS, KEY_CONTRAST, KEY_SHARPNESS, KEY_METER_AREA}) {
            if (std::count(sets.begin(), sets.end(), std::make_pair(int(key), valueOf(row, key))) != 1)
                return false;
        }
        return true;
    }
};

TEST_F(LprSchemes, OutsideTheWindowsTheDayNightStateChoosesARowSentWhole)
{
    setClock("22:00");
    sensordll_sim::setLightLevel(0, kNightLight);
    const Records night = m_h->row(1);
    const Sets sets = pass();
    EXPECT_EQ(1, current());
    EXPECT_EQ(0, m_h->access().lastSchedule());
    EXPECT_TRUE(sentWhole(sets, night));
    EXPECT_EQ(1, std::count(sets.begin(), sets.end(), std::make_pair(int(KEY_DN_MODE), s32(0))));
    EXPECT_EQ(1, std::count(sets.begin(), sets.end(), std::make_pair(int(KEY_MAX_SHUTTER), s32(18))));
    // Sent, not recorded.
    EXPECT_EQ(night, m_h->row(1));
    EXPECT_EQ(2, valueOf(m_h->row(1), KEY_DN_MODE));

    EXPECT_EQ(Sets(), pass());

    sensordll_sim::setLightLevel(0, kDayLight);
    EXPECT_TRUE(sentWhole(pass(), m_h->row(0)));
    EXPECT_EQ(0, current());
}

TEST_F(LprSchemes, EnteringAWindowSendsTheWholeRowThenNothing)
{
    setClock("22:00");
    sensordll_sim::setLightLevel(0, kNightLight);
    pass();
    ASSERT_EQ(1, current());

    setClock("13:00");
    const Records row2 = m_h->row(2);
    const Sets sets = pass();
    EXPECT_EQ(2, current());
    EXPECT_EQ(1, m_h->access().lastSchedule());
    EXPECT_TRUE(sentWhole(sets, row2));
    EXPECT_EQ(row2, m_h->row(2));
    EXPECT_EQ(Sets(), pass());
    EXPECT_EQ(Sets(), pass());

    // Leaving the window goes back to the day/night choice.
    setClock("20:00");
    pass();
    EXPECT_EQ(1, current());
    EXPECT_EQ(0, m_h->access().lastSchedule());
}

}  // namespace
