#include <future>

#include <gtest/gtest.h>

#include "PlatformTestRoot.h"
#include "sensorcontroller/platform/KTMutex.h"

static bool tryLockElsewhere(KTMutex& mutex)
{
    return std::async(std::launch::async, [&mutex] {
               const bool taken = mutex.TryLock(__FILE__, __LINE__);
               if (taken)
                   mutex.Unlock(__FILE__, __LINE__);
               return taken;
           })
        .get();
}

TEST(KTMutex, GuardHoldsTheLockForItsScope)
{
    platformtest::Root root;
    KTMutex mutex;
    {
        KTMutexManager guard(mutex, __FILE__, __LINE__);
        EXPECT_FALSE(tryLockElsewhere(mutex));
    }
    EXPECT_TRUE(tryLockElsewhere(mutex));

    ASSERT_TRUE(mutex.TryLock());
    EXPECT_FALSE(tryLockElsewhere(mutex));
    mutex.Unlock();
    EXPECT_TRUE(tryLockElsewhere(mutex));
}

TEST(KTMutex, TimedLockWaitsForARelease)
{
    platformtest::Root root;
    KTMutex mutex;
    mutex.Lock();
    // Held throughout: the wait ends without the lock.
    EXPECT_FALSE(std::async(std::launch::async, [&mutex] { return mutex.TimedLock(20000); }).get());

    std::promise<void> waiting;
    std::future<bool> taken = std::async(std::launch::async, [&] {
        waiting.set_value();
        const bool bTaken = mutex.TimedLock(60 * 1000000L);
        if (bTaken)
            mutex.Unlock();
        return bTaken;
    });
    waiting.get_future().wait();
    mutex.Unlock();
    EXPECT_TRUE(taken.get());
    EXPECT_TRUE(mutex.TimedLock(0));
    mutex.Unlock();
}

// A thread that takes the mutex it holds is a caller's fault (a callback into
// a locked operation): checked builds name the caller instead of hanging.
TEST(KTMutexDeathTest, ARelockOnTheSameThreadIsReported)
{
#if defined(SENSOR_CHECKED_MUTEX)
    // Each case takes the lock inside the dying child: a forked child is
    // another thread to the mutex.
    KTMutex mutex;
    EXPECT_DEATH(
        {
            mutex.Lock("first.cpp", 1);
            mutex.Lock("again.cpp", 2);
        },
        "again.cpp:2 locks a mutex its thread holds already");
    EXPECT_DEATH(
        {
            KTMutexManager guard(mutex, "guard.cpp", 3);
            mutex.TimedLock(1000, "timed.cpp", 4);
        },
        "timed.cpp:4 locks a mutex its thread holds already");
    EXPECT_DEATH(mutex.Unlock("free.cpp", 5), "free.cpp:5 unlocks a mutex its thread does not hold");
    // The parent's mutex was never taken.
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
#else
    GTEST_SKIP() << "plain mutex in this build";
#endif
}
