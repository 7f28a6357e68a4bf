#include "sensorcontroller/platform/KTMutex.h"

KTMutex::KTMutex()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // The controller never re-enters its own lock, so a plain mutex suffices.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_NORMAL);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

KTMutex::~KTMutex()
{
    pthread_mutex_destroy(&m_mutex);
}

void KTMutex::Lock(const char* p_szFile, int p_nLine)
{
    (void)p_szFile;
    (void)p_nLine;
    pthread_mutex_lock(&m_mutex);
}

void KTMutex::Unlock(const char* p_szFile, int p_nLine)
{
    (void)p_szFile;
    (void)p_nLine;
    pthread_mutex_unlock(&m_mutex);
}

bool KTMutex::TryLock(const char* p_szFile, int p_nLine)
{
    (void)p_szFile;
    (void)p_nLine;
    return pthread_mutex_trylock(&m_mutex) == 0;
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
