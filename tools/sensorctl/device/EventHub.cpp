/*
 * Numbers events as they are published, keeps the newest kKeep and gives a reader those after the
 * id it already has. publish() and the readers share the deque under m_mutex. The listener runs
 * under a mutex of its own once m_mutex is free, so it may call after() at once.
 */
#include "device/EventHub.h"

#include <algorithm>

namespace sensorctl {

void EventHub::publish(const std::string& type, const json& data)
{
    std::shared_ptr<Event> event = std::make_shared<Event>();
    event->type = type;
    event->data = jsonText(data);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        event->id = m_lastId.load() + 1;
        m_events.push_back(std::move(event));
        while (m_events.size() > kKeep)
            m_events.pop_front();
        // Raised only once the event is kept: a reader that sees the id finds it.
        m_lastId.store(m_events.back()->id);
    }
    std::lock_guard<std::mutex> lock(m_listenerMutex);
    if (m_listener)
        m_listener();
}

void EventHub::setListener(std::function<void()> listener)
{
    // publish() holds this mutex while the listener runs, so this waits for a call under way; the
    // listener itself must call neither setListener() nor publish().
    std::lock_guard<std::mutex> lock(m_listenerMutex);
    m_listener = std::move(listener);
}

std::vector<std::shared_ptr<const Event>> EventHub::after(uint64_t after)
{
    std::vector<std::shared_ptr<const Event>> out;
    if (m_closed)
        return out;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_events.empty() || m_events.back()->id <= after)
        return out;
    // Ids are consecutive: the ones wanted are the last few.
    const size_t newer = static_cast<size_t>(std::min<uint64_t>(m_events.back()->id - after, m_events.size()));
    // With ids 45 to 300 kept, after = 297 starts at index 253 and gives 298 to 300; after = 10
    // gives min(290, 256), the whole deque.
    for (size_t i = m_events.size() - newer; i < m_events.size(); ++i)
        out.push_back(m_events[i]);
    return out;
}

uint64_t EventHub::oldestId()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events.empty() ? m_lastId.load() + 1 : m_events.front()->id;
}

}  // namespace sensorctl
