#ifndef SENSORCTL_LIVEDEVICE_H
#define SENSORCTL_LIVEDEVICE_H

// The device as `serve` keeps it: every channel's controller alive for the
// server's lifetime, one request at a time on it, and a watch on what
// changes by itself (automatic scheme switches, the day/night state), told
// to every open page through the event hub.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#include "cli/Output.h"
#include "device/EventHub.h"
#include "device/Session.h"
#include "device/SwitchHistory.h"

namespace sensorctl {

class LiveDevice {
public:
    // How long a request waits for the device before it is told it is busy.
    static constexpr std::chrono::seconds kWait{5};

    // Opens every channel of the session's device.
    LiveDevice(Session& session, EventHub& events);
    ~LiveDevice();
    LiveDevice(const LiveDevice&) = delete;
    LiveDevice& operator=(const LiveDevice&) = delete;

    // Runs work with the device to itself and returns what it returns (or
    // throws what it throws); HttpError 409 when the device stays busy for
    // kWait, 503 when the server is stopping. Requests that wait for the
    // device are not each woken to run their own work: the thread that holds
    // the device runs it, back to back, so that the device is not left idle
    // while each waiter wakes. It does so in serveOwed(), which every thread
    // that calls exclusive() calls once its own answer is on its way (the
    // server's workers do after every route), so that no answer waits for
    // other requests' work; until then the device stays this thread's, and
    // a second exclusive() on it runs at once.
    template <typename Work>
    auto exclusive(Work&& work) -> decltype(work())
    {
        Outcome<decltype(work())> outcome;
        auto run = [&] { outcome.run(work); };
        runAlone(Job{[](void* context) { (*static_cast<decltype(run)*>(context))(); }, &run});
        return outcome.take();
    }
    // This thread's answer is on its way: the work of the requests that
    // queued for the device meanwhile runs now (for at most kServing, then
    // the device passes to the oldest of them). Nothing when the thread
    // holds no device.
    void serveOwed();
    // The server is stopping: requests waiting for the device are told so
    // at once.
    void refuseRequests();

    Session& session() { return m_session; }
    EventHub& events() { return m_events; }

    // The channel with this number (0: the first) made the session's
    // chosen one; HttpError 404 for a channel the device lacks. Inside
    // exclusive() only, as everything below.
    Channel& select(int number);
    // The day/night state read now ("day", "night", or null when the
    // processor does not answer), the switches of the last hour and
    // whether the channel is hunting.
    json liveState(Channel& channel);
    // A request changed the scheme (or reset the channel): not counted as an
    // automatic switch.
    void schemeSetByRequest(Channel& channel);

    // While a channel is being reset to factory settings its processor goes
    // through every setting: a picture taken then would show a mixture, so
    // the picture's readers look here (without the request lock) and show
    // the last frame they had instead.
    struct Resetting {
        explicit Resetting(LiveDevice& device) : m_device(device) { ++m_device.m_resetting; }
        ~Resetting() { --m_device.m_resetting; }
        LiveDevice& m_device;
    };
    bool resetting() const { return m_resetting.load() > 0; }

    // The watch runs on a thread of its own until stop().
    void startWatching();
    void stop();

private:
    // One request's work, type-erased; it never throws (its Outcome keeps
    // what it threw for the request's own thread).
    struct Job {
        void (*call)(void*);
        void* context;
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
    // Runs the job with the device to itself (see exclusive()).
    void runAlone(Job job);
    // The watch's way: takes the device when it is free at once, and
    // release() frees it or hands it to the oldest waiter.
    bool tryTake();
    void release();
    // Under m_gate: frees the device, or hands it to the oldest waiter.
    void handOn(std::unique_lock<std::mutex>& lock);

    struct Live {
        int scheme = -1;
        int dayNight = -1;  // -1: not read yet or no answer
        SwitchHistory switches;
    };
    double now() const;
    void watch();
    void watchChannel(Channel& channel, bool dayNightToo);
    // Reads the day/night state and tells the pages when it changed.
    int updateDayNight(Channel& channel);

    Session& m_session;
    EventHub& m_events;
    // A request waiting for the device, woken alone when its work is done or
    // the device is handed to it.
    struct Waiter {
        enum class State { Queued, Running, Done, Handed };
        std::condition_variable wake;
        State state = State::Queued;
        Job job{nullptr, nullptr};
    };
    // How long a holder goes on running waiters' work after its own: the
    // worker is no one else's meanwhile, and handing the device on costs the
    // next holder's wake-up, during which the device stands idle.
    static constexpr std::chrono::microseconds kServing{200};
    std::mutex m_gate;  // guards m_busy, m_waiting, m_refusing and the waiters' state
    std::deque<Waiter*> m_waiting;  // oldest first
    bool m_busy = false;
    bool m_refusing = false;
    std::map<int, Live> m_live;  // by channel number
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_resetting{0};
    std::thread m_watcher;
};

}  // namespace sensorctl

#endif
