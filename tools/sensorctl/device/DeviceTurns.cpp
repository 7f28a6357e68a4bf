#include "device/DeviceTurns.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "cli/Output.h"

namespace sensorctl {
namespace {

// The turns this thread holds after its request's work, until serveOwed().
thread_local DeviceTurns* t_holding = nullptr;
// What the turn this thread runs left for after its answer.
thread_local std::vector<std::function<void()>> t_afterAnswer;

}  // namespace

const bool DeviceTurns::s_lookAhead = std::thread::hardware_concurrency() >= 4;

void DeviceTurns::runAlone(Job job)
{
    using State = Waiter::State;
    if (t_holding == this) {
        if (!job.keepsLeft)
            runAfterAnswer();
        job.call(job.context);  // the device is still this thread's
        return;
    }
    std::unique_lock<std::mutex> lock(m_gate);
    if (m_refusing)
        throw HttpError(503, "the server is stopping");
    if (!m_busy) {
        m_busy = true;
        runOwn(lock, job);
        return;
    }
    // The thread's own: it outlives any wake-up sent to it after the lock
    // is let go (a late one only makes a later wait look again).
    static thread_local Waiter me;
    me.state.store(State::Queued);
    me.job = job;
    me.asleep = false;
    me.ahead = false;
    m_waiting.push_back(&me);
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    for (;;) {
        const State state = me.state.load();
        if (state == State::Done) {
            wakeAhead(lock);
            return;
        }
        if (state == State::Handed) {
            runOwn(lock, job);
            return;
        }
        if (me.ahead) {
            // Woken ahead of its turn: it looks for it without sleeping, so
            // that the holder need not wake it, for a while.
            me.ahead = false;
            me.looking = true;
            lock.unlock();
            const auto until = std::chrono::steady_clock::now() + kLookAhead;
            while (me.state.load() == State::Queued || me.state.load() == State::Running)
                if (std::chrono::steady_clock::now() >= until)
                    break;
            lock.lock();
            me.looking = false;
            continue;
        }
        if (state == State::Queued && (m_refusing || std::chrono::steady_clock::now() >= deadline)) {
            m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), &me));
            if (m_refusing)
                throw HttpError(503, "the server is stopping");
            throw HttpError(409, "the device is busy with another request; try again");
        }
        me.asleep = true;
        if (state == State::Running)
            me.wake.wait(lock);  // the holder runs it; it cannot be taken back
        else
            me.wake.wait_until(lock, deadline);
        me.asleep = false;
    }
}

void DeviceTurns::runOwn(std::unique_lock<std::mutex>& lock, Job job)
{
    ++m_turn;
    lock.unlock();
    t_holding = this;
    job.call(job.context);
    if (!t_afterAnswer.empty())
        return;  // kept for serveOwed(), whoever waits
    keepIfWaited();
}

void DeviceTurns::afterAnswer(std::function<void()> work)
{
    if (t_holding != this) {
        work();
        return;
    }
    t_afterAnswer.push_back(std::move(work));
}

void DeviceTurns::runAfterAnswer(std::unique_lock<std::mutex>& lock)
{
    if (t_afterAnswer.empty())
        return;
    lock.unlock();
    t_holding = this;
    runAfterAnswer();
    t_holding = nullptr;
    lock.lock();
}

void DeviceTurns::runAfterAnswer()
{
    while (!t_afterAnswer.empty()) {
        std::vector<std::function<void()>> work;
        work.swap(t_afterAnswer);
        for (std::function<void()>& step : work) {
            try {
                step();
            } catch (...) {
            }
        }
    }
}

void DeviceTurns::keepIfWaited()
{
    std::unique_lock<std::mutex> lock(m_gate);
    // Nobody waits (or the waiters are being refused): the device is free
    // at once, for whoever comes while this thread writes its answer.
    if (m_waiting.empty() || m_refusing) {
        m_busy = false;
        t_holding = nullptr;
        return;
    }
    // The oldest waiter looks for its turn: it takes the device now, without
    // a wake-up, and the one after it is woken to look in turn.
    Waiter* oldest = m_waiting.front();
    if (!oldest->looking)
        return;  // kept for serveOwed()
    m_waiting.pop_front();
    oldest->state.store(Waiter::State::Handed);
    t_holding = nullptr;
    Waiter* next = m_waiting.empty() ? nullptr : m_waiting.front();
    const bool wake = next && next->asleep;
    if (wake) {
        next->asleep = false;
        next->ahead = true;
    }
    lock.unlock();
    if (wake)
        next->wake.notify_one();
}

void DeviceTurns::wakeAhead(std::unique_lock<std::mutex>& lock)
{
    // The request whose work runs now, and the next one: woken by this
    // thread, which has its answer, not by the holder between two of them
    // (a wake-up costs here about half a request's work).
    Waiter* wake[2] = {m_running, m_waiting.empty() ? nullptr : m_waiting.front()};
    size_t count = 0;
    for (Waiter* waiter : wake) {
        if (s_lookAhead && waiter && waiter->asleep) {
            waiter->asleep = false;
            waiter->ahead = true;
            wake[count++] = waiter;
        }
    }
    lock.unlock();
    for (size_t i = 0; i < count; ++i)
        wake[i]->wake.notify_one();
}

void DeviceTurns::serveOwed()
{
    using State = Waiter::State;
    if (t_holding != this)
        return;
    t_holding = nullptr;
    const auto until = std::chrono::steady_clock::now() + kServing;
    std::unique_lock<std::mutex> lock(m_gate);
    while (!m_waiting.empty() && !m_refusing && std::chrono::steady_clock::now() < until) {
        Waiter* next = m_waiting.front();
        if (!next->job.keepsLeft && !t_afterAnswer.empty()) {
            runAfterAnswer(lock);  // the queue may have changed meanwhile
            continue;
        }
        m_waiting.pop_front();
        next->state.store(State::Running);
        m_running = next;
        ++m_turn;
        lock.unlock();
        t_holding = this;  // a take() inside that work runs at once, as on its own thread
        next->job.call(next->job.context);
        t_holding = nullptr;
        lock.lock();
        m_running = nullptr;
        next->state.store(State::Done);
        // Only a waiter that sleeps is woken; one that looks finds it done.
        // A waiter is the thread's own and outlives this: a wake-up that
        // reaches it in a later wait only makes that wait look again.
        if (next->asleep) {
            next->asleep = false;
            lock.unlock();
            next->wake.notify_one();
            lock.lock();
        }
    }
    runAfterAnswer(lock);
    handOn(lock);
}

bool DeviceTurns::tryTake()
{
    std::lock_guard<std::mutex> lock(m_gate);
    if (m_busy)
        return false;
    m_busy = true;
    ++m_turn;
    return true;
}

void DeviceTurns::release()
{
    std::unique_lock<std::mutex> lock(m_gate);
    handOn(lock);
}

void DeviceTurns::handOn(std::unique_lock<std::mutex>& lock)
{
    if (m_waiting.empty() || m_refusing) {
        m_busy = false;  // a refused waiter leaves on its own (refuse)
        return;
    }
    // Still taken, now by the oldest waiter: nobody can come before it.
    Waiter* next = m_waiting.front();
    m_waiting.pop_front();
    next->state.store(Waiter::State::Handed);
    const bool asleep = next->asleep;
    next->asleep = false;
    lock.unlock();
    if (asleep)
        next->wake.notify_one();
}

void DeviceTurns::refuse()
{
    std::lock_guard<std::mutex> lock(m_gate);
    m_refusing = true;
    for (Waiter* waiter : m_waiting)
        waiter->wake.notify_one();
}

}  // namespace sensorctl
