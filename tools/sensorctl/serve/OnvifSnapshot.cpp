/*
 * Serves each ONVIF profile's JPEG over GET, outside /api, so the HTTP Digest check made here is
 * what stands between a client and a picture. A request passes that check first, then its profile
 * number picks a place noted at construction, the place gives the channel's number, and Pictures
 * supplies the shot at the width that sizeBy's function names.
 */
#include "serve/OnvifSnapshot.h"

#include <stdlib.h>


namespace sensorctl {

const char kOnvifSnapshotPath[] = "/onvif/snapshot";

namespace {

// The nonces' clock: the machine's own, which a simulated clock does not move.
long long secondsNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

OnvifSnapshots::OnvifSnapshots(const Device& device, Pictures& pictures, const sensoronvif::OnvifUsers& users)
    : m_pictures(pictures), m_auth(users, "sensorctl")
{
    for (const ChannelInfo& info : device.channels())
        m_places.push_back(info.requested);
}

void OnvifSnapshots::registerRoutes(HttpServer& server)
{
    // The handler keeps this, so the object must outlive the server's routes. Three digits at most
    // keep atoi in range.
    server.route("GET", std::string(kOnvifSnapshotPath) + "/Profile_([0-9]{1,3})(_JPEG)?\\.jpg",
                 [this](const HttpRequest& req, HttpResponse& res) { answer(req, res); });
}

void OnvifSnapshots::answer(const HttpRequest& req, HttpResponse& res)
{
    const long long now = secondsNow();
    bool stale = false;
    // The uri a client signs is the request's target, query and all.
    std::string target = req.target.empty() ? req.path : req.target;
    if (m_auth.check("GET", target, req.header("Authorization"), now, stale).empty()) {
        res.setHeader("WWW-Authenticate", m_auth.challenge(now, stale));
        HttpServer::sendError(res, 401, "a snapshot needs an ONVIF user's name and password (HTTP Digest)");
        return;
    }
    // Profile_0 and numbers past the last channel end as 404 before the index is used: with two
    // channels, Profile_2 reads m_places[1] and Profile_3 is refused.
    const size_t profile = static_cast<size_t>(atoi(req.matches[1].c_str()));
    if (profile < 1 || profile > m_places.size())
        throw HttpError(404, "no profile Profile_" + req.matches[1]);
    const int number = m_pictures.numberOfPlace(m_places[profile - 1]);
    Snapshot shot;
    std::string error;
    const std::string suffix = req.matches.size() > 2 ? req.matches[2] : std::string();
    const int width = m_widthOf ? m_widthOf("Profile_" + req.matches[1] + suffix) : 0;
    if (!m_pictures.snapshot(number, width, shot, error)) {
        res.setHeader("Retry-After", "1");
        HttpServer::sendError(res, 503, error);
        return;
    }
    res.setContent(std::string(reinterpret_cast<const char*>(shot.jpeg.data()), shot.jpeg.size()), "image/jpeg");
}

}  // namespace sensorctl
