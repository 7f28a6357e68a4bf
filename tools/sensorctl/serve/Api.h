#ifndef SENSORCTL_API_H
#define SENSORCTL_API_H

// The JSON API of `sensorctl serve` (docs/http-api.md): each route checks
// what it was sent (ApiInput.h), then runs the tool's own command for it
// (set, show, scheme, flush, ...) on the live device, so that the page,
// `sensorctl --json` and the shell share one meaning and one answer for
// everything. Changes are told to every page through the event stream
// (ApiEvents.h). The routes themselves are one table (ApiRoutes.cpp).

#include <string>

#include "serve/HttpServer.h"
#include "device/CommandRunner.h"
#include "device/LiveDevice.h"

namespace sensorctl {

class Api {
public:
    // run: the tool's commands by name, handed in by the dispatch table.
    Api(LiveDevice& device, CommandRunner run);
    void registerRoutes(HttpServer& server);
    // The one route of the server's socket (never of its TCP address):
    // POST /api/run runs a command of the tool as its command line gave it,
    // through typed (which parses the command's own options too), on the
    // live device, and tells the pages what it changed.
    void registerCommandRoute(HttpServer& socket, CommandRunner typed);

private:
    // Route bodies: each runs with the device to itself.
    json device();
    json status(Channel& channel);
    json style(Channel& channel);
    json setSettings(Channel& channel, const json& body, const std::string& origin);
    json press(Channel& channel, const SettingRef& setting);
    json changed(Channel& channel, const char* event, json data, const std::string& origin);
    json simulator();
    json setSimulator(const json& body, const std::string& origin);
    json fault(Channel& channel, const json& body);
    json calls(const HttpRequest& req);
    json runCommand(const json& body, const CommandRunner& typed);

    LiveDevice& m_device;
    CommandRunner m_run;
    int m_light = 100;  // the simulated light level, as the simulator starts
};

}  // namespace sensorctl

#endif
