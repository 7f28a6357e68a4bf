#ifndef SENSORCTL_EVENTHUB_H
#define SENSORCTL_EVENTHUB_H

// What happened on the device, for every open page: numbered events kept for
// a while, so that a page whose stream broke picks up where it left off.

#include <stdint.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/Output.h"

namespace sensorctl {

struct Event {
    uint64_t id = 0;
    std::string type;  // "settings", "switch", "daynight", ...
    std::string data;  // the event's JSON, written once for every page
};

class EventHub {
public:
    enum : size_t { kKeep = 256 };

    // Safe from any thread; the listener runs on the publishing one.
    void publish(const std::string& type, const json& data);
    // The events after `after` kept now. Shared, not copied: every open page
    // reads the same ones.
    std::vector<std::shared_ptr<const Event>> after(uint64_t after);
    // Called after every publish (null: none), on the publishing thread;
    // once this returns, the one before is called no more.
    void setListener(std::function<void()> listener);
    // The newest id (0 before any event), and the oldest one still kept
    // (one past the newest when none is).
    uint64_t lastId() const { return m_lastId.load(); }
    uint64_t oldestId();
    // No events from now on: the server is stopping.
    void close() { m_closed = true; }
    bool closed() const { return m_closed.load(); }

private:
    std::mutex m_mutex;  // guards m_events
    std::deque<std::shared_ptr<const Event>> m_events;
    std::atomic<uint64_t> m_lastId{0};
    std::atomic<bool> m_closed{false};
    std::mutex m_listenerMutex;
    std::function<void()> m_listener;
};

}  // namespace sensorctl

#endif
