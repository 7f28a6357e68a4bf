#include "device/EventHub.h"

namespace sensorctl {

void EventHub::publish(const std::string& type, json data)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back({++m_lastId, type, std::move(data)});
        while (m_events.size() > kKeep)
            m_events.pop_front();
    }
    m_changed.notify_all();
    std::lock_guard<std::mutex> lock(m_listenerMutex);
    if (m_listener)
        m_listener();
}

void EventHub::setListener(std::function<void()> listener)
{
    std::lock_guard<std::mutex> lock(m_listenerMutex);
    m_listener = std::move(listener);
}

std::vector<Event> EventHub::after(uint64_t after)
{
    return waitAfter(after, std::chrono::milliseconds(0));
}

std::vector<Event> EventHub::waitAfter(uint64_t after, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, timeout, [&] { return m_closed || m_lastId > after; });
    std::vector<Event> out;
    if (m_closed)
        return out;
    for (const Event& event : m_events)
        if (event.id > after)
            out.push_back(event);
    return out;
}

uint64_t EventHub::lastId()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastId;
}

uint64_t EventHub::oldestId()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events.empty() ? m_lastId + 1 : m_events.front().id;
}

void EventHub::close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
    }
    m_changed.notify_all();
}

bool EventHub::closed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closed;
}

}  // namespace sensorctl
