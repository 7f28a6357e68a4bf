#ifndef SENSORCTL_ONVIFSNAPSHOT_H
#define SENSORCTL_ONVIFSNAPSHOT_H

// The JPEG snapshot of each ONVIF media profile, at the address
// GetSnapshotUri hands out (kSnapshotPath/Profile_N.jpg), for the ONVIF
// users by HTTP Digest: video management systems fetch snapshots with a
// plain HTTP GET and the camera's user and password, and Digest is the
// authentication they send for it (docs/onvif.md says why not the others).

#include <chrono>
#include <functional>
#include <string>

#include "device/Device.h"
#include "device/Pictures.h"
#include "serve/DigestAuth.h"
#include "serve/HttpServer.h"

namespace sensorctl {

extern const char kOnvifSnapshotPath[];  // "/onvif/snapshot"

class OnvifSnapshots {
public:
    OnvifSnapshots(const Device& device, Pictures& pictures, const sensoronvif::OnvifUsers& users);
    void registerRoutes(HttpServer& server);
    // The width of a profile's snapshots ("Profile_1_JPEG"): its encoder's,
    // as the ONVIF device says; without it, or 0, the main stream's.
    void sizeBy(std::function<int(const std::string& profile)> widthOf) { m_widthOf = std::move(widthOf); }

private:
    void answer(const HttpRequest& req, HttpResponse& res);

    std::vector<int> m_places;  // by profile (Profile_1 first): the channel's place
    Pictures& m_pictures;
    DigestAuth m_auth;
    std::function<int(const std::string&)> m_widthOf;
};

}  // namespace sensorctl

#endif
