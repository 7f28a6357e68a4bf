// Everything at once, for a bounded time: host threads making random calls
// of every kind, a host that saves, mirrors and resets, and a conductor that
// changes the light, the scheme rows and the scheme mode while the worker
// switches by day/night state and by time window. Afterwards the saved files
// are exactly what the last save wrote, and no thread waited past a bound.
// Built also with -DSENSOR_TSAN=ON (the concurrency label).
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "HostHarness.h"
#include "sensorcontroller/sim/SensorDllSim.h"

using namespace sensortest;
using Clock = std::chrono::steady_clock;

namespace {

const auto kChaos = std::chrono::milliseconds(4000);
// Far above any locked operation, a reset under ThreadSanitizer included:
// a call that waits this long has starved.
const auto kStarved = std::chrono::seconds(10);
const int kHosts = 3;
const int kSchemes = 4;  // the sample box module's max_scheme

// Settings whose values every processor range allows.
const int kKeys[] = {KEY_BRIGHTNESS, KEY_SATURATION, KEY_CONTRAST, KEY_SHARPNESS, KEY_WDR_STRG};

std::string pair(int key, int value)
{
    return "(" + std::to_string(key) + "," + std::to_string(value) + ")";
}

std::string window(int startHour, int endHour)
{
    return pair(KEY_SCHEME_START_HOUR, startHour) + pair(KEY_SCHEME_START_MIN, 0) + pair(KEY_SCHEME_END_HOUR, endHour) +
           pair(KEY_SCHEME_END_MIN, 0);
}

// The longest single call a thread made, and how many it made.
struct Progress {
    Clock::duration longest = Clock::duration::zero();
    int calls = 0;
    int failures = 0;

    void time(const std::function<bool()>& call)
    {
        const Clock::time_point start = Clock::now();
        if (!call())
            ++failures;
        longest = std::max(longest, Clock::now() - start);
        ++calls;
    }
};

class Stress : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_h.reset(new HostHarness(HostSetup().withSampleModule().workerRunning().createOnly()));
        // Set before the worker reads it: the clock stays 13:05 throughout.
        setClock("13:05");
        ASSERT_TRUE(m_h->start());
        ASSERT_EQ(u32(kSchemes), m_h->schemeSum());
        m_files.push_back("/mnt/mtd/code/config_file/ktsversion.cfg");
        for (int s = 0; s < kSchemes; ++s)
            m_files.push_back(m_h->schemeFile(s));
    }

    void TearDown() override { m_h.reset(); }

    ISensorController& c() { return m_h->controller(); }

    // Every saved file as it is now; the caller holds m_filesMutex.
    std::map<std::string, std::string> snapshot() const
    {
        std::map<std::string, std::string> files;
        for (const std::string& file : m_files)
            files[file] = m_h->root().exists(file) ? m_h->root().read(file) : std::string("(missing)");
        return files;
    }

    // A save, a mirror change (which saves) or a reset, then what the files hold.
    bool write(const std::function<bool()>& call)
    {
        std::lock_guard<std::mutex> lock(m_filesMutex);
        const bool ok = call();
        m_lastWritten = snapshot();
        // A reset derives the rows afresh, with the show-WDR flag of that moment.
        m_rowBytes = m_h->access().keyValSum() * sizeof(KeyVal);
        return ok;
    }

    // Made before the harness: the hosts' polls of a busy scheme wait as on
    // the camera while the worker switches.
    const WholeHostWaits m_wholeWaits;
    std::unique_ptr<HostHarness> m_h;
    std::vector<std::string> m_files;
    std::mutex m_filesMutex;  // one writer at a time, so the files after it are what it wrote
    std::map<std::string, std::string> m_lastWritten;
    size_t m_rowBytes = 0;  // a whole row as the last writer found it
};

TEST_F(Stress, RandomHostsResetsAndTheWorkerAtOnce)
{
    write([] { return true; });
    ASSERT_GT(m_rowBytes, 0u);
    std::atomic<bool> settled(false);  // the chaos is over: no more scheme, mode or file changes
    std::atomic<bool> done(false);
    std::vector<Progress> progress(kHosts + 2);
    std::vector<std::thread> threads;

    for (int t = 0; t < kHosts; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(1000 + t);
            auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
            const int keyCount = static_cast<int>(sizeof(kKeys) / sizeof(kKeys[0]));
            // Calls that must succeed in every state of the controller.
            const std::vector<std::function<bool()>> calls = {
                [&] { return 0 == c().setParameter(kKeys[pick(keyCount)], pick(101), true); },
                [&] { return 0 == c().setParameters(pair(kKeys[pick(keyCount)], pick(101)) + pair(KEY_WDR_MODE, pick(3)), 0 == pick(2)); },
                [&] { int v = 0; return c().getParameter(kKeys[pick(keyCount)], v); },
                [&] { std::string out; return c().getParameters("(34,2337,2368,1536)", out); },
                [&] { std::string out; return c().getAllParameters(out); },
                [&] { return 0 == c().restore(kKeys[pick(keyCount)]); },
                [&] { return !c().getUIStyleFile().empty(); },
                [&] { c().setShowWDRFalg(0 == pick(2)); return true; },
                [&] {
                    SensorZoomFocusParam param;
                    param.setLockZoomFocusEnable(0 == pick(2));
                    return 0 == c().setSensorZoomFocusParam(param);
                },
                [&] { return c().focusFar() && c().setFocusMode(pick(3)); },
                [&] { int scheme = -1; return c().getParamScheme(scheme) && scheme >= 0 && scheme <= kSchemes; },
                // Only while the chaos lasts:
                [&] { return settled || c().setParamScheme(pick(kSchemes + 1)); },
                [&] { return settled || c().setParamMode(1); },
                [&] { return settled || c().resetToLastParameters(); },
            };
            while (!done)
                progress[t].time(calls[static_cast<size_t>(pick(static_cast<int>(calls.size())))]);
        });
    }

    // The host that saves: flushes, mirror changes, and now and then a reset.
    std::atomic<bool> writerDone(false);
    threads.emplace_back([&] {
        Progress& mine = progress[kHosts];
        for (int i = 0; !settled; ++i) {
            if (0 == i % 15)
                mine.time([&] { return write([&] { return c().resetParameters(); }); });
            else if (0 == i % 3)
                mine.time([&] { return write([&] { return c().setMirrorMode(i % 4); }); });
            else
                mine.time([&] { return write([&] { return 0 == c().flush(); }); });
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        writerDone = true;
    });

    // The conductor: the light, the rows of the night scheme and of scheme 2's
    // window, and the scheme mode, by day/night state or by time window.
    bool followedNight = false;
    bool followedDay = false;
    threads.emplace_back([&] {
        Progress& mine = progress[kHosts + 1];
        const Clock::time_point end = Clock::now() + kChaos;
        for (int i = 0; Clock::now() < end; ++i) {
            sensordll_sim::setLightLevel(0, 0 == i % 2 ? kNightLight : kDayLight);
            if (0 == i % 3) {
                mine.time([&] { return c().setParamScheme(1) && 0 == c().setParameters("(34,80)(2337,20)", true); });
                mine.time([&] { return c().setParamScheme(2) && 0 == c().setParameters(window(12, 20), true); });
                mine.time([&] { return c().setParamScheme(0) && 0 == c().setParameter(KEY_SCHEME_MODE, 1 + i % 2, true); });
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        settled = true;
        // A reset still running would bring the factory mode back.
        while (!writerDone)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // With hosts still busy, the worker follows the light within its bound.
        mine.time([&] {
            return c().setParamMode(0) && c().setParamScheme(0) && 0 == c().setParameter(KEY_SCHEME_MODE, 2, true) &&
                   c().setParamMode(1);
        });
        sensordll_sim::setLightLevel(0, kNightLight);
        followedNight = 1 == m_h->waitForScheme(1);
        sensordll_sim::setLightLevel(0, kDayLight);
        followedDay = 0 == m_h->waitForScheme(0);
        done = true;
    });

    for (std::thread& thread : threads)
        thread.join();
    c().uinit();

    EXPECT_TRUE(followedNight);
    EXPECT_TRUE(followedDay);
    for (size_t t = 0; t < progress.size(); ++t) {
        SCOPED_TRACE(t);
        EXPECT_GT(progress[t].calls, 0);
        EXPECT_EQ(0, progress[t].failures);
        EXPECT_LT(progress[t].longest, kStarved);
    }
    std::lock_guard<std::mutex> lock(m_filesMutex);
    EXPECT_EQ(m_lastWritten, snapshot());
    for (int s = 0; s < kSchemes; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(m_rowBytes, m_lastWritten[m_h->schemeFile(s)].size());
    }
}

}  // namespace
