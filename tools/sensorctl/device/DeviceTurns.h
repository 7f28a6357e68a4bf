#ifndef SENSORCTL_DEVICETURNS_H
#define SENSORCTL_DEVICETURNS_H

// Requests take turns on the device: one at a time, in the order they came.
// A request that finds the device free runs its work at once on its own
// thread. Those that find it taken do not each wake in turn to run their
// own (a wake-up costs here about half a request's work, and the device
// would stand idle meanwhile): the thread that holds the device runs their
// work back to back, once its own answer is on its way.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>

namespace sensorctl {

class DeviceTurns {
public:
    // How long a request waits for its turn before it is told the device is busy.
    static constexpr std::chrono::seconds kWait{5};

    // Runs work with the device to itself and returns what it returns (or
    // throws what it throws), on this thread or on the one that holds the
    // device; HttpError 409 when the turn does not come within kWait, 503
    // once refuse() was called. A thread whose work ran on its own keeps the
    // device when others queued meanwhile, and runs their work in
    // serveOwed(), which every thread that calls take() calls once its own
    // answer is on its way (the server's workers do after every route);
    // until then a second take() on it runs at once.
    //
    // What the turns before left for after their answers (afterAnswer) runs
    // before the work, unless left is Left::Keep: work that adds to it (a
    // change told to the pages together with the ones before it) finds it
    // still to run.
    enum class Left { RunFirst, Keep };
    template <typename Work>
    auto take(Work&& work, Left left = Left::RunFirst) -> decltype(work())
    {
        Outcome<decltype(work())> outcome;
        auto run = [&] { outcome.run(work); };
        runAlone(Job{[](void* context) { (*static_cast<decltype(run)*>(context))(); }, &run, left == Left::Keep});
        return outcome.take();
    }
    // This thread's answer is on its way: the work of the requests that
    // queued meanwhile runs now (for at most kServing, then the device passes
    // to the oldest of them). Nothing when the thread holds no device.
    void serveOwed();
    // Inside a turn: work that needs the device as this turn left it but
    // not before the request's answer (telling the pages what the turn
    // changed). It runs in serveOwed(), before the device goes to anyone
    // else and before any turn but one taken with Left::Keep, and reports
    // its own failures: what it throws is dropped. Outside a turn it runs
    // at once.
    void afterAnswer(std::function<void()> work);
    // The device for a caller that does not wait (the watch): false when it
    // is taken; release() then frees it or hands it to the oldest waiter.
    bool tryTake();
    void release();
    // The server is stopping: waiting requests are told so at once, and
    // none is taken any more.
    void refuse();
    // How many turns were taken so far; inside a turn, that turn's number
    // (work that takes the device again within its turn is the same turn).
    unsigned long turn() const { return m_turn.load(); }

private:
    // One request's work, type-erased; it never throws (its Outcome keeps
    // what it threw for the request's own thread).
    struct Job {
        void (*call)(void*);
        void* context;
        bool keepsLeft;  // taken with Left::Keep
    };
    template <typename Result>
    struct Outcome {
        static constexpr bool kNothing = std::is_void<Result>::value;
        template <typename Work>
        void run(Work& work)
        {
            try {
                if constexpr (kNothing)
                    work();
                else
                    value.emplace(work());
            } catch (...) {
                failure = std::current_exception();
            }
        }
        Result take()
        {
            if (failure)
                std::rethrow_exception(failure);
            if constexpr (!kNothing)
                return std::move(*value);
        }
        std::optional<std::conditional_t<kNothing, bool, Result>> value;
        std::exception_ptr failure;
    };
    // A request waiting for its turn, woken alone when its work is done or
    // the device is handed to it, unless it looks for that without sleeping.
    struct Waiter {
        enum class State { Queued, Running, Done, Handed };
        std::condition_variable wake;
        std::atomic<State> state{State::Queued};  // set under m_gate; read without it while looking
        bool asleep = false;  // waits on wake (only a sleeper is woken)
        bool ahead = false;   // woken ahead of its turn: looks before it sleeps again
        bool looking = false; // looks now (m_gate let go)
        Job job{nullptr, nullptr, false};
    };

    void runAlone(Job job);
    // Runs what this thread's turns left for after their answers
    // (afterAnswer), the device still this thread's.
    void runAfterAnswer();
    // The same, m_gate held; let go meanwhile.
    void runAfterAnswer(std::unique_lock<std::mutex>& lock);
    // The device just taken by this thread (m_gate held; let go): its own
    // work runs, and the device is kept, handed on or freed.
    void runOwn(std::unique_lock<std::mutex>& lock, Job job);
    // After the holder's own work: the device is free when nobody waits,
    // goes to the oldest waiter when that one looks for its turn, and stays
    // the holder's for serveOwed() otherwise.
    void keepIfWaited();
    // A waiter that has its answer wakes the one whose work runs and the
    // next (m_gate held; let go).
    void wakeAhead(std::unique_lock<std::mutex>& lock);
    // Under m_gate: frees the device, or hands it to the oldest waiter.
    void handOn(std::unique_lock<std::mutex>& lock);

    // How long a holder goes on running waiters' work after its own: the
    // worker is no one else's meanwhile, and handing the device on costs the
    // next holder's wake-up, during which the device stands idle.
    static constexpr std::chrono::microseconds kServing{200};
    // How long a waiter woken ahead looks for its turn before it sleeps, and
    // whether waiters are woken ahead at all: not with fewer than four
    // processors, where looking would take one from the holder.
    static constexpr std::chrono::microseconds kLookAhead{100};
    static const bool s_lookAhead;

    std::mutex m_gate;  // guards all below and the waiters' state
    std::deque<Waiter*> m_waiting;  // oldest first
    Waiter* m_running = nullptr;    // whose work the holder runs now
    bool m_busy = false;
    bool m_refusing = false;
    std::atomic<unsigned long> m_turn{0};  // counted as each turn starts
};

}  // namespace sensorctl

#endif
