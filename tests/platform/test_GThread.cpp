#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "PlatformTestRoot.h"
#include "sensorcontroller/platform/GThread.h"
#include "sensorcontroller/platform/QuorelTime.h"

namespace {

template <typename Pred>
bool eventually(Pred pred)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A worker whose body, start and stop hooks record what ran, on which thread.
struct Recorder {
    std::mutex mtx;
    std::vector<std::string> events;
    std::vector<std::thread::id> threads;
    std::atomic<int> passes{0};
    std::atomic<int> stopAfter{-1};  // the body stops its own thread after this many passes
    std::atomic<int> selfStopResult{-1};
    std::string threadName;
    GThread* thread = nullptr;

    void note(const char* what)
    {
        std::lock_guard<std::mutex> lock(mtx);
        if (events.empty() || events.back() != what)
            events.push_back(what);
        threads.push_back(std::this_thread::get_id());
    }
    int onStart()
    {
        note("start");
        char name[16] = {};  // the kernel's limit, terminator included
        pthread_getname_np(pthread_self(), name, sizeof(name));
        std::lock_guard<std::mutex> lock(mtx);
        threadName = name;
        return 0;
    }
    int body()
    {
        note("body");
        const int n = ++passes;
        if (n == stopAfter.load())
            selfStopResult = thread->stop() ? 1 : 0;
        QuorelTime::wait(QuorelTime(0, 1000));
        return 0;
    }
    int onStop()
    {
        note("stop");
        return 0;
    }
    std::vector<std::string> snapshot()
    {
        std::lock_guard<std::mutex> lock(mtx);
        return events;
    }
};

struct GThreadTest : ::testing::Test {
    platformtest::Root root;
    Recorder rec;
    GThread thread{function<int>(&rec, &Recorder::body), "SensorThreadWithALongName",
                   function<int>(&rec, &Recorder::onStart), function<int>(&rec, &Recorder::onStop)};
    GThreadTest() { rec.thread = &thread; }
};

}  // namespace

TEST_F(GThreadTest, HooksRunOnTheWorkerAroundThePasses)
{
    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(eventually([&] { return rec.passes >= 3; }));
    ASSERT_TRUE(thread.stop());
    const int passesAtStop = rec.passes;

    EXPECT_EQ((std::vector<std::string>{"start", "body", "stop"}), rec.snapshot());
    for (const std::thread::id& id : rec.threads)
        EXPECT_EQ(rec.threads.front(), id);
    EXPECT_NE(std::this_thread::get_id(), rec.threads.front());
    EXPECT_EQ("SensorThreadWit", rec.threadName);
    EXPECT_EQ("SensorThreadWithALongName", thread.getName());

    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(passesAtStop, rec.passes) << "a pass ran after stop() returned";
}

TEST_F(GThreadTest, StartsAndStopsAgainOnTheSameObject)
{
    EXPECT_TRUE(thread.stop()) << "stopping a thread that never ran";
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const int before = rec.passes;
        ASSERT_TRUE(thread.start());
        EXPECT_TRUE(thread.isRunning());
        EXPECT_FALSE(thread.start()) << "already running";
        ASSERT_TRUE(eventually([&] { return rec.passes > before; }));
        EXPECT_TRUE(thread.stop());
        EXPECT_FALSE(thread.isRunning());
    }
    EXPECT_TRUE(thread.stop());
    EXPECT_EQ((std::vector<std::string>{"start", "body", "stop", "start", "body", "stop", "start",
                                        "body", "stop"}),
              rec.snapshot());
}

TEST_F(GThreadTest, StopFromTheBodyEndsTheLoopWithoutJoining)
{
    rec.stopAfter = 2;
    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(eventually([&] { return !thread.isRunning(); }));
    EXPECT_EQ(0, rec.selfStopResult.load());
    EXPECT_EQ(2, rec.passes.load());
    EXPECT_EQ("stop", rec.snapshot().back());

    // The ended worker is joined by the next start, which runs normally.
    rec.stopAfter = -1;
    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(eventually([&] { return rec.passes > 2; }));
    EXPECT_TRUE(thread.stop());
}

TEST(GThread, DestructorStopsARunningThread)
{
    platformtest::Root root;
    Recorder rec;
    {
        GThread thread(function<int>(&rec, &Recorder::body), "Doomed",
                       function<int>(&rec, &Recorder::onStart),
                       function<int>(&rec, &Recorder::onStop));
        rec.thread = &thread;
        ASSERT_TRUE(thread.start());
        ASSERT_TRUE(eventually([&] { return rec.passes > 0; }));
    }
    EXPECT_EQ("stop", rec.snapshot().back());
}

namespace {
std::atomic<bool> g_inLongWait{false};
int sleepLong()
{
    g_inLongWait = true;
    QuorelTime::wait(QuorelTime(60, 0));
    return 0;
}
}  // namespace

TEST(GThread, StopCutsShortAWaitOnTheWorker)
{
    platformtest::Root root;
    GThread thread(function<int>(&sleepLong), "Sleeper");
    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(eventually([] { return g_inLongWait.load(); }));
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(thread.stop());
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
}

TEST(QuorelTime, WaitOffAWorkerSleepsTheWholeDuration)
{
    platformtest::Root root;
    const auto began = std::chrono::steady_clock::now();
    QuorelTime::wait(QuorelTime(0, 50000));
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(50));
    QuorelTime::wait(QuorelTime(-1, 0));  // nothing to wait for
}

namespace {
std::atomic<int> g_longPasses{0};
int countAndSleepLong()
{
    ++g_longPasses;
    QuorelTime::wait(QuorelTime(60, 0));
    return 0;
}
}  // namespace

// The test hook cuts an hour's sleep on this thread to nothing (else the test
// runs into its time-out) and leaves a worker's sleep whole: one pass only.
TEST(QuorelTime, HostWaitHookCutsTheHostsSleepsButNotAWorkers)
{
    platformtest::Root root;
    setenv("SENSOR_HOST_WAIT_US", "0", 1);
    QuorelTime::wait(QuorelTime(3600, 0));

    GThread thread(function<int>(&countAndSleepLong), "LongSleeper");
    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(eventually([] { return g_longPasses.load() > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(1, g_longPasses.load());
    EXPECT_TRUE(thread.stop());
    unsetenv("SENSOR_HOST_WAIT_US");
}
