// Host threads against the worker's scheme switches and a reset. Built also
// with -DSENSOR_TSAN=ON (scripts/test runs it there).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "HostHarness.h"
#include "sensorcontroller/sim/SensorDllSim.h"

using namespace sensortest;

namespace {

// Day and night rows differ in brightness and saturation, which come in this
// order in every row: a whole switch sends brightness and then saturation.
const char* const kNightSettings = "(34,80)(2337,20)";
const char* const kDayPair = "(34,50)(2337,50)";
const char* const kNightPair = "(34,80)(2337,20)";

// A host's preview value: sent, never recorded, and in no row.
const int kMarkerKey = KEY_SHARPNESS;
const s32 kMarkerValue = 77;

const int kLightChanges = 6;
const int kResetAfterChanges[] = {2, 4};
const int kHostIterationCap = 100000;

// A day/night controller whose worker runs; the scheme rows differ as above.
void setUpDayNight(ISensorController& c)
{
    ASSERT_TRUE(c.setParamScheme(1));
    ASSERT_EQ(0, c.setParameters(kNightSettings, true));
    ASSERT_TRUE(c.setParamScheme(0));
    ASSERT_EQ(0, c.setParameter(KEY_SCHEME_MODE, 2, true));
}

// The brightness and saturation pairs of a whole-row text, in the form of kDayPair.
std::string pairOf(const std::string& row)
{
    std::string pair;
    for (const char* start : {"(34,", "(2337,"}) {
        const size_t at = row.find(start);
        const size_t end = std::string::npos == at ? at : row.find(')', at);
        if (std::string::npos != end)
            pair += row.substr(at, end - at + 1);
    }
    return pair;
}

// Counts host markers that a snapshot of the call log shows inside a switch,
// between a brightness set and the saturation set that follows it.
int markersInsideSwitches(const std::vector<sensordll_sim::CallRecord>& log)
{
    int found = 0;
    bool inside = false;
    for (const sensordll_sim::CallRecord& call : log) {
        if (0 != call.channel || IA_CMD_OPT_SET != call.option || !call.hasValue)
            continue;
        if (KEY_BRIGHTNESS == call.cmd)
            inside = true;
        else if (KEY_SATURATION == call.cmd)
            inside = false;
        else if (inside && kMarkerKey == call.cmd && kMarkerValue == call.value)
            ++found;
    }
    return found;
}

TEST(Concurrency, HostCallsNeverMeetAHalfAppliedSwitchOrReset)
{
    // The light's passes wait their second like the worker's, so that both
    // switch while the hosts call.
    const WholeHostWaits passesPaced;
    HostHarness h(HostSetup().withSampleModule().workerRunning().createOnly());
    ASSERT_TRUE(h.start());
    ISensorController& c = h.controller();
    setUpDayNight(c);
    if (HasFatalFailure())
        return;

    std::atomic<bool> done(false);
    std::atomic<int> lightChanges(0);
    std::atomic<int> mixedPairs(0);
    std::atomic<int> markerViolations(0);
    std::atomic<int> emptyStyles(0);
    std::atomic<int> failedCalls(0);

    std::vector<std::thread> threads;
    // The light changes; this thread runs passes of its own besides the worker's.
    threads.emplace_back([&] {
        for (int i = 0; i < kLightChanges; ++i) {
            sensordll_sim::setLightLevel(0, 0 == i % 2 ? kNightLight : kDayLight);
            c.sensorThread();
            c.sensorThread();
            lightChanges = i + 1;
        }
        done = true;
    });
    // A host returns to factory settings twice and sets the schemes up again.
    threads.emplace_back([&] {
        for (int after : kResetAfterChanges) {
            while (lightChanges < after && !done)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!c.resetParameters())
                ++failedCalls;
            setUpDayNight(c);
        }
    });
    // Hosts preview, record and read settings; every read sees one whole row.
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kHostIterationCap && !done; ++i) {
                if (0 != c.setParameter(kMarkerKey, kMarkerValue, false))
                    ++failedCalls;
                if (0 != c.setParameters("(2353,60)", true))
                    ++failedCalls;
                std::string pair;
                if (!c.getParameters("(34,2337)", pair))
                    ++failedCalls;
                // getParameters locks once per key, so its pairs may straddle a
                // switch; the whole-row text is read under one lock.
                std::string row;
                if (!c.getAllParameters(row))
                    ++failedCalls;
                else if (pairOf(row) != kDayPair && pairOf(row) != kNightPair)
                    ++mixedPairs;
                int value = 0;
                if (!c.getParameter(KEY_BRIGHTNESS, value))
                    ++failedCalls;
                if (0 == i % 16 && !c.setParamMode(1))
                    ++failedCalls;
            }
        });
    }
    // The web interface fetches the page.
    threads.emplace_back([&] {
        for (int i = 0; i < kHostIterationCap && !done; ++i) {
            if (c.getUIStyleFile().empty())
                ++emptyStyles;
        }
    });
    // Snapshots of the processor's log: no host call inside a switch.
    threads.emplace_back([&] {
        for (int i = 0; i < kHostIterationCap && !done; ++i) {
            markerViolations += markersInsideSwitches(sensordll_sim::callLog());
            sensordll_sim::clearCallLog();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(0, mixedPairs.load());
    EXPECT_EQ(0, markerViolations.load());
    EXPECT_EQ(0, emptyStyles.load());
    EXPECT_EQ(0, failedCalls.load());
    EXPECT_EQ(1, c.getSensorStatus());
    EXPECT_TRUE(h.access().threadRunning());
    EXPECT_EQ(0u, h.access().flags() & (resetting_flag | restoring_flag | switching_flag));

    // Still a working day/night controller: the last light was day.
    sensordll_sim::setLightLevel(0, kNightLight);
    EXPECT_EQ(1, h.waitForScheme(1));
}

// A settings page polls from several threads, so the controller's lock is
// hardly ever free; the worker's pass must still get its turn.
TEST(Concurrency, DayNightSwitchHappensWhileHostsPoll)
{
    HostHarness h(HostSetup().withSampleModule().workerRunning().createOnly());
    ASSERT_TRUE(h.start());
    ISensorController& c = h.controller();
    setUpDayNight(c);
    if (HasFatalFailure())
        return;

    const int kPollers = 4;
    std::atomic<bool> done(false);
    std::atomic<int> failedCalls(0);
    std::vector<std::thread> pollers;
    for (int t = 0; t < kPollers; ++t) {
        pollers.emplace_back([&] {
            while (!done) {
                std::string row;
                int value = 0;
                if (!c.getAllParameters(row) || !c.getParameter(KEY_BRIGHTNESS, value))
                    ++failedCalls;
            }
        });
    }
    sensordll_sim::setLightLevel(0, kNightLight);
    const int nightScheme = h.waitForScheme(1);
    sensordll_sim::setLightLevel(0, kDayLight);
    const int dayScheme = h.waitForScheme(0);
    done = true;
    for (std::thread& thread : pollers)
        thread.join();
    EXPECT_EQ(1, nightScheme);
    EXPECT_EQ(0, dayScheme);
    EXPECT_EQ(0, failedCalls.load());
}

// The show-WDR flag and the lens lock are host switches that the apply path
// and the direct lens controls read while other host threads flip them.
TEST(Concurrency, ShowFlagsAndLensLockChangeWhileSettingsApply)
{
    HostHarness h(HostSetup().withSampleModule());
    ISensorController& c = h.controller();
    const int kRounds = 300;
    std::atomic<int> failedCalls(0);
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            c.setShowWDRFalg(0 == i % 2);
            SensorZoomFocusParam param;
            param.setLockZoomFocusEnable(0 == i % 3);
            c.setSensorZoomFocusParam(param);
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            const std::string text = "(2368," + std::to_string(i % 2) + ")(1536," + std::to_string(i % 2) + ")";
            if (0 != c.setParameters(text, true))
                ++failedCalls;
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            int value = 0;
            bool shown = false;
            SensorZoomFocusParam param;
            if (!c.focusFar() || !c.getFocusValue(value) || !c.getShowWDRFalg(shown) ||
                KTS_SUCCESS != c.getSensorZoomFocusParam(param))
                ++failedCalls;
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failedCalls.load());
}

}  // namespace
