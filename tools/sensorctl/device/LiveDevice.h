#ifndef SENSORCTL_LIVEDEVICE_H
#define SENSORCTL_LIVEDEVICE_H

// The device as `serve` keeps it: every channel's controller alive for the
// server's lifetime, one request at a time on it, and a watch on what
// changes by itself (automatic scheme switches, the day/night state), told
// to every open page through the event hub.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <utility>

#include "cli/Output.h"
#include "device/DeviceTurns.h"
#include "device/EventHub.h"
#include "device/Session.h"
#include "device/SwitchHistory.h"

namespace sensorctl {

class LiveDevice {
public:
    // Opens every channel of the session's device.
    LiveDevice(Session& session, EventHub& events);
    ~LiveDevice();
    LiveDevice(const LiveDevice&) = delete;
    LiveDevice& operator=(const LiveDevice&) = delete;

    // Runs work with the device to itself (DeviceTurns::take: the work may
    // run on the thread that holds the device, and every thread that calls
    // this calls serveOwed() once its answer is on its way).
    // left: DeviceTurns::take's.
    template <typename Work>
    auto exclusive(Work&& work, DeviceTurns::Left left = DeviceTurns::Left::RunFirst) -> decltype(work())
    {
        return m_turns.take(std::forward<Work>(work), left);
    }
    void serveOwed() { m_turns.serveOwed(); }
    // Inside exclusive(): work for once the answer is on its way, with the
    // device as this request left it (DeviceTurns::afterAnswer).
    void afterAnswer(std::function<void()> work) { m_turns.afterAnswer(std::move(work)); }
    // The turn under way (DeviceTurns::turn); inside exclusive() only.
    unsigned long turn() const { return m_turns.turn(); }
    // The server is stopping: requests waiting for the device are told so
    // at once.
    void refuseRequests() { m_turns.refuse(); }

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
    DeviceTurns m_turns;
    std::map<int, Live> m_live;  // by channel number
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_resetting{0};
    std::thread m_watcher;
};

}  // namespace sensorctl

#endif
