#ifndef SENSORCTL_SERVE_H
#define SENSORCTL_SERVE_H

// `sensorctl serve`: the camera's image-settings page and the JSON API
// behind it over HTTP, with every channel's controller alive until Ctrl-C or
// SIGTERM (then released: files whole). docs/http-api.md describes the API.

#include <string>

#include "commands/Command.h"
#include "device/CommandRunner.h"

namespace sensorctl {

struct ServeOptions : CommandOptions {
    std::string listen = "127.0.0.1:8080";
    std::string token, tokenFile;
    std::string onvifUsers;  // the ONVIF users file; empty: no ONVIF services
    int eventStreams = 64;   // event streams open at once
    int rtspPort = -1;       // -1: no RTSP streams; 0: any free port
    std::string discovery;   // the interface WS-Discovery answers on; empty: none
};
// The API answers with the tool's own commands, run through runner; the
// folder's socket runs the commands a command line sends through typed.
BoundCommand setupServe(CLI::App& sub, CommandRunner runner, CommandRunner typed);
Result runServe(Session& session, const ServeOptions& options, const CommandRunner& runner,
                const CommandRunner& typed);

}  // namespace sensorctl

#endif
