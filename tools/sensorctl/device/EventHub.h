#ifndef SENSORCTL_EVENTHUB_H
#define SENSORCTL_EVENTHUB_H

// What happened on the device, for every open page: numbered events kept for
// a while, so that a page whose stream broke picks up where it left off.

#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cli/Output.h"

namespace sensorctl {

struct Event {
    uint64_t id = 0;
    std::string type;  // "settings", "switch", "daynight", ...
    json data;
};

class EventHub {
public:
    enum : size_t { kKeep = 256 };

    void publish(const std::string& type, json data);
    // The events after `after`, waiting up to `timeout` for the first one;
    // empty after a timeout or once closed.
    std::vector<Event> waitAfter(uint64_t after, std::chrono::milliseconds timeout);
    // The events after `after` kept now, without waiting.
    std::vector<Event> after(uint64_t after);
    // Called after every publish (null: none), on the publishing thread;
    // once this returns, the one before is called no more.
    void setListener(std::function<void()> listener);
    // The newest id (0 before any event), and the oldest one still kept
    // (one past the newest when none is).
    uint64_t lastId();
    uint64_t oldestId();
    // Wakes every waiter for good: the server is stopping.
    void close();
    bool closed();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Event> m_events;
    uint64_t m_lastId = 0;
    bool m_closed = false;
    std::mutex m_listenerMutex;
    std::function<void()> m_listener;
};

}  // namespace sensorctl

#endif
