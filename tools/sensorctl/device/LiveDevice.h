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
#include <map>
#include <mutex>
#include <thread>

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

    // Runs work with the device to itself; HttpError 409 when it stays busy.
    template <typename Work>
    auto exclusive(Work&& work) -> decltype(work())
    {
        Hold hold(*this);
        return work();
    }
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
    // The device taken for one request: waiters sleep, each on a condition
    // of its own, and are woken in the order they came (no polling, which
    // queued requests behind a sleep; no timed mutex, which ThreadSanitizer
    // cannot follow).
    struct Hold {
        explicit Hold(LiveDevice& device);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        LiveDevice& m_device;
    };
    // Takes the device when it is free at once (the watch's way).
    bool tryTake();
    void giveBack();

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
    // A request waiting for the device, woken alone when it is its turn.
    struct Waiter {
        std::condition_variable wake;
        bool granted = false;
        std::chrono::steady_clock::time_point since;
    };
    // How long a waiting request lets later ones take a free device before
    // it is handed the device directly.
    static constexpr std::chrono::milliseconds kHandOver{1};
    std::mutex m_gate;  // guards m_busy, m_waiting and m_refusing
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
