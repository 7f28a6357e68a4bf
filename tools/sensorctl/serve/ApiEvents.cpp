#include "serve/ApiEvents.h"

#include <stdlib.h>

#include "serve/ApiInput.h"

namespace sensorctl {
namespace {

class EventStream : public HttpStream {
public:
    EventStream(EventHub& hub, uint64_t after, bool reload) : m_hub(hub), m_position(after), m_reload(reload) {}

    bool next(std::string& text, bool quiet) override
    {
        if (m_first) {
            m_first = false;
            text += "retry: 2000\n: connected\n\n";
            if (m_reload)
                text += "event: reload\ndata: {\"reason\":\"missed events\"}\n\n";
        }
        if (m_hub.closed())
            return false;
        // A comment every 2 s finds out whether the client is still there;
        // it goes before the events, so that an event the stream was not
        // woken for shows as late (after a comment) rather than on time.
        if (quiet)
            text += ":\n\n";
        for (const auto& event : m_hub.after(m_position)) {
            text += "id: " + std::to_string(event->id) + "\nevent: " + event->type + "\ndata: " + event->data + "\n\n";
            m_position = event->id;
        }
        return true;
    }

    bool waiting() const override { return !m_hub.closed() && m_hub.lastId() <= m_position; }

private:
    EventHub& m_hub;
    uint64_t m_position;
    bool m_reload;
    bool m_first = true;
};

}  // namespace

std::unique_ptr<HttpStream> eventStream(EventHub& hub, const std::string& lastEventId)
{
    uint64_t after = hub.lastId();
    bool reload = false;
    if (isDigits(lastEventId)) {
        uint64_t asked = static_cast<uint64_t>(atoll(lastEventId.c_str()));
        // Missed: an event after the one asked for that the hub no longer keeps.
        reload = asked < after && hub.oldestId() > asked + 1;
        after = std::min(asked, after);
    }
    return std::unique_ptr<HttpStream>(new EventStream(hub, after, reload));
}

}  // namespace sensorctl
