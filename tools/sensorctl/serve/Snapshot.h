#ifndef SENSORCTL_SNAPSHOT_H
#define SENSORCTL_SNAPSHOT_H

// GET /api/channels/N/snapshot.jpg[?width=W]: the channel's picture now, as
// JPEG (docs/http-api.md). Under /api, so the API's token rule holds.

#include "device/LiveDevice.h"
#include "device/Pictures.h"
#include "serve/HttpServer.h"

namespace sensorctl {

// The width a request asks for: 0 when it names none; HttpError 400 for one
// that is not a number from kMinWidth to the main stream's width.
int requestedWidth(const HttpRequest& req, const sensorpicture::Format& format);

void registerSnapshot(HttpServer& server, LiveDevice& device, Pictures& pictures);

}  // namespace sensorctl

#endif
