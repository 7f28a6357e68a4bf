#ifndef SENSORCTL_SERVE_H
#define SENSORCTL_SERVE_H

// `sensorctl serve`: the camera's image-settings page and the JSON API
// behind it over HTTP, with every channel's controller alive until Ctrl-C or
// SIGTERM (then released: files whole). docs/http-api.md describes the API.

#include "commands/Commands.h"

namespace sensorctl {

Result runServe(Session& session, const CommandArgs& args);

}  // namespace sensorctl

#endif
