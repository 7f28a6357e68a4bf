#include "sensorcontroller/platform/GThread.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

struct GThreadState {
    GThreadState(const function<int>& p_body, const std::string& p_strName,
                 const function<int>& p_onStart, const function<int>& p_onStop)
        : body(p_body), onStart(p_onStart), onStop(p_onStop), name(p_strName)
    {
    }

    function<int> body;
    function<int> onStart;
    function<int> onStop;
    std::string name;

    // Serialises start() and stop() of different callers; never taken by the
    // worker itself, so a join under it cannot wait for it.
    std::mutex lifecycle;

    // Guards the fields below; the worker sleeps on the condition.
    std::mutex mtx;
    std::condition_variable cv;
    bool joinable = false;       // a pthread exists that nobody has joined yet
    bool stopRequested = false;
    bool finished = true;        // the worker has run its onStop
    pthread_t thread;
};

namespace {

// The state of the GThread whose worker is the calling thread, if any.
thread_local GThreadState* t_pCurrent = nullptr;

bool stopRequested(GThreadState* p_pState)
{
    std::lock_guard<std::mutex> lock(p_pState->mtx);
    return p_pState->stopRequested;
}

void* threadMain(void* p_pArg)
{
    GThreadState* state = static_cast<GThreadState*>(p_pArg);
    t_pCurrent = state;
    // The kernel keeps 15 characters and the terminator.
    const std::string shortName = state->name.substr(0, 15);
    pthread_setname_np(pthread_self(), shortName.c_str());

    state->onStart();
    while (!stopRequested(state))
        state->body();
    state->onStop();

    {
        std::lock_guard<std::mutex> lock(state->mtx);
        state->finished = true;
    }
    state->cv.notify_all();
    t_pCurrent = nullptr;
    return nullptr;
}

void requestStop(GThreadState* p_pState)
{
    {
        std::lock_guard<std::mutex> lock(p_pState->mtx);
        p_pState->stopRequested = true;
    }
    p_pState->cv.notify_all();
}

// Caller holds the lifecycle lock and is not the worker.
void joinWorker(GThreadState* p_pState)
{
    pthread_t thread;
    {
        std::lock_guard<std::mutex> lock(p_pState->mtx);
        if (!p_pState->joinable)
            return;
        thread = p_pState->thread;
    }
    pthread_join(thread, nullptr);
    std::lock_guard<std::mutex> lock(p_pState->mtx);
    p_pState->joinable = false;
}

}  // namespace

namespace sensorplatform_detail {

// Sleeps up to p_nMicroseconds on the calling GThread's condition so that its
// stop() wakes it. false when the caller is not a GThread's worker.
bool waitOnCurrentGThread(long long p_nMicroseconds)
{
    GThreadState* state = t_pCurrent;
    if (!state)
        return false;
    std::unique_lock<std::mutex> lock(state->mtx);
    state->cv.wait_for(lock, std::chrono::microseconds(p_nMicroseconds),
                       [state] { return state->stopRequested; });
    return true;
}

}  // namespace sensorplatform_detail

GThread::GThread(const function<int>& p_body, const std::string& p_strName,
                 const function<int>& p_onStart, const function<int>& p_onStop)
    : m_pState(new GThreadState(p_body, p_strName, p_onStart, p_onStop))
{
}

GThread::~GThread()
{
    if (t_pCurrent == m_pState) {
        // Destroyed from its own body: the worker still runs on this state, so
        // let it end by itself and leave the state to it.
        requestStop(m_pState);
        pthread_detach(m_pState->thread);
        return;
    }
    stop();
    delete m_pState;
}

bool GThread::start()
{
    if (t_pCurrent == m_pState)
        return false;
    std::lock_guard<std::mutex> lifecycle(m_pState->lifecycle);
    {
        std::lock_guard<std::mutex> lock(m_pState->mtx);
        if (m_pState->joinable && !m_pState->stopRequested)
            return false;
    }
    // A worker told to stop from its own body may still be finishing.
    joinWorker(m_pState);

    std::lock_guard<std::mutex> lock(m_pState->mtx);
    m_pState->stopRequested = false;
    m_pState->finished = false;
    if (pthread_create(&m_pState->thread, nullptr, threadMain, m_pState) != 0) {
        m_pState->finished = true;
        return false;
    }
    m_pState->joinable = true;
    return true;
}

bool GThread::stop()
{
    if (t_pCurrent == m_pState) {
        // The loop ends after this pass; a later stop() or start() joins.
        requestStop(m_pState);
        return false;
    }
    std::lock_guard<std::mutex> lifecycle(m_pState->lifecycle);
    requestStop(m_pState);
    joinWorker(m_pState);
    return true;
}

bool GThread::isRunning() const
{
    std::lock_guard<std::mutex> lock(m_pState->mtx);
    return m_pState->joinable && !m_pState->finished;
}

const std::string& GThread::getName() const
{
    return m_pState->name;
}

int GThread::emptyFun()
{
    return 0;
}
