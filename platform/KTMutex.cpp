#include "sensorcontroller/platform/KTMutex.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

// A wait measured on the monotonic clock survives the camera setting its
// date. ThreadSanitizer does not know pthread_mutex_clocklock, so its builds
// wait on the realtime clock, which it does know.
#if defined(__SANITIZE_THREAD__)
#define SENSOR_MUTEX_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SENSOR_MUTEX_TSAN 1
#endif
#endif
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 30)) && !defined(SENSOR_MUTEX_TSAN)
#define SENSOR_MUTEX_MONOTONIC 1
#endif

namespace {

// Only an error-checking mutex answers these: the calling thread holds the
// mutex already (EDEADLK), or unlocks one it does not hold (EPERM). Both are
// the caller's fault, and going on would hang or break the lock, so the
// caller is named and the process stops.
void stopOnMisuse(int p_nResult, const char* p_szFile, int p_nLine)
{
    if (EDEADLK == p_nResult)
        fprintf(stderr, "KTMutex: %s:%d locks a mutex its thread holds already (a call back into a locked "
                        "operation?)\n", p_szFile, p_nLine);
    else if (EPERM == p_nResult)
        fprintf(stderr, "KTMutex: %s:%d unlocks a mutex its thread does not hold\n", p_szFile, p_nLine);
    else
        return;
    abort();
}

struct timespec deadlineAfter(clockid_t p_clock, long p_nMicroseconds)
{
    struct timespec deadline;
    clock_gettime(p_clock, &deadline);
    const long long nanos = static_cast<long long>(deadline.tv_nsec) + (p_nMicroseconds % 1000000L) * 1000LL;
    deadline.tv_sec += static_cast<time_t>(p_nMicroseconds / 1000000L + nanos / 1000000000LL);
    deadline.tv_nsec = static_cast<long>(nanos % 1000000000LL);
    return deadline;
}

}  // namespace

KTMutex::KTMutex()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // The controller never re-enters its own lock, so a plain mutex suffices;
    // checked builds make a re-entry a report instead of a silent deadlock.
#if defined(SENSOR_CHECKED_MUTEX)
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
#else
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_NORMAL);
#endif
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

KTMutex::~KTMutex()
{
    pthread_mutex_destroy(&m_mutex);
}

void KTMutex::Lock(const char* p_szFile, int p_nLine)
{
    stopOnMisuse(pthread_mutex_lock(&m_mutex), p_szFile, p_nLine);
}

void KTMutex::Unlock(const char* p_szFile, int p_nLine)
{
    stopOnMisuse(pthread_mutex_unlock(&m_mutex), p_szFile, p_nLine);
}

bool KTMutex::TryLock(const char* p_szFile, int p_nLine)
{
    (void)p_szFile;
    (void)p_nLine;
    return pthread_mutex_trylock(&m_mutex) == 0;
}

bool KTMutex::TimedLock(long p_nMicroseconds, const char* p_szFile, int p_nLine)
{
    if (p_nMicroseconds <= 0)
        return TryLock(p_szFile, p_nLine);
#if defined(SENSOR_MUTEX_MONOTONIC)
    const struct timespec deadline = deadlineAfter(CLOCK_MONOTONIC, p_nMicroseconds);
    const int nResult = pthread_mutex_clocklock(&m_mutex, CLOCK_MONOTONIC, &deadline);
#else
    const struct timespec deadline = deadlineAfter(CLOCK_REALTIME, p_nMicroseconds);
    const int nResult = pthread_mutex_timedlock(&m_mutex, &deadline);
#endif
    stopOnMisuse(nResult, p_szFile, p_nLine);
    return nResult == 0;
}

KTMutexManager::KTMutexManager(KTMutex& p_objMutex, const char* p_szFile, int p_nLine)
    : m_objMutex(p_objMutex), m_szFile(p_szFile), m_nLine(p_nLine)
{
    m_objMutex.Lock(m_szFile, m_nLine);
}

KTMutexManager::~KTMutexManager()
{
    m_objMutex.Unlock(m_szFile, m_nLine);
}
