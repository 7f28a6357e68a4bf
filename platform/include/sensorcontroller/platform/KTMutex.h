#ifndef SENSORCONTROLLER_PLATFORM_KTMUTEX_H
#define SENSORCONTROLLER_PLATFORM_KTMUTEX_H

/// \file
/// The platform's mutex and its scoped guard.

#include <pthread.h>

#include "sensorcontroller/platform/PlatformTypes.h"

/// A plain (non-recursive) mutex. The file and line name the caller in
/// reports. Builds with SENSOR_CHECKED_MUTEX (debug builds and builds with the
/// tests) check the owner: a thread that locks the mutex it holds, or unlocks
/// one it does not hold, is named on standard error and the process aborts,
/// where a plain mutex would hang or break.
class SENSOR_PLATFORM_API KTMutex {
public:
    KTMutex();
    ~KTMutex();
    KTMutex(const KTMutex&) = delete;
    KTMutex& operator=(const KTMutex&) = delete;

    void Lock(const char* p_szFile = "", int p_nLine = 0);    ///< waits for the lock and takes it
    void Unlock(const char* p_szFile = "", int p_nLine = 0);  ///< gives the lock back
    /// Takes the lock if it is free.
    /// \return true when the lock was taken without waiting.
    bool TryLock(const char* p_szFile = "", int p_nLine = 0);
    /// Takes the lock, waiting at most p_nMicroseconds (0 or less: TryLock).
    /// \return true when the lock was taken in time.
    /// The time runs on a clock that a change of the date does not move,
    /// wherever the C library can wait on one.
    bool TimedLock(long p_nMicroseconds, const char* p_szFile = "", int p_nLine = 0);

private:
    pthread_mutex_t m_mutex;
};

/// Scoped guard: locks when made, unlocks when destroyed.
class SENSOR_PLATFORM_API KTMutexManager {
public:
    /// Locks p_objMutex, naming the caller's file and line.
    explicit KTMutexManager(KTMutex& p_objMutex, const char* p_szFile = "", int p_nLine = 0);
    ~KTMutexManager();
    KTMutexManager(const KTMutexManager&) = delete;
    KTMutexManager& operator=(const KTMutexManager&) = delete;

private:
    KTMutex& m_objMutex;
    const char* m_szFile;
    int m_nLine;
};

#endif
