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
