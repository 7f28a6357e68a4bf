#ifndef SENSORCTL_APIEVENTS_H
#define SENSORCTL_APIEVENTS_H

// GET /api/events: what happens on the device as a stream of server-sent
// events, one stream per open page, none of them holding a thread while it
// waits (the server asks for more when the hub has news).

#include <memory>
#include <string>

#include "device/EventHub.h"
#include "serve/HttpServer.h"

namespace sensorctl {

// A stream from now on; lastEventId (the Last-Event-ID of a page whose
// stream broke) picks up after that event, or asks the page to load
// everything again when the hub no longer keeps all it missed.
std::unique_ptr<HttpStream> eventStream(EventHub& hub, const std::string& lastEventId);

}  // namespace sensorctl

#endif
