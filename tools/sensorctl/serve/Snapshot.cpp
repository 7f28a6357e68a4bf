/*
 * Serves a channel's picture as JPEG under /api, at the width the query asks for. The channel is
 * looked up before the width is read, since its format sets the widest picture allowed; a channel
 * with no picture to give is answered 503 with Retry-After.
 */
#include "serve/Snapshot.h"

#include <stdlib.h>

#include <algorithm>

namespace sensorctl {

namespace {

bool isNumber(const std::string& text)
{
    // Six digits at most keep atoi within int; signs, spaces and empty text fail here.
    return !text.empty() && text.size() <= 6 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

int requestedWidth(const HttpRequest& req, const sensorpicture::Format& format)
{
    if (!req.hasParam("width"))
        return 0;
    const std::string text = req.param("width");
    // Text that is no number becomes -1 and fails the range check below, so "width=" is a 400,
    // while a missing width has already returned 0.
    const int width = isNumber(text) ? atoi(text.c_str()) : -1;
    if (width < sensorpicture::kMinWidth || width > format.width)
        throw HttpError(400, "width must be a number from " + std::to_string(sensorpicture::kMinWidth) + " to " +
                                 std::to_string(format.width) + ", not '" + text.substr(0, 20) + "'");
    return width;
}

void registerSnapshot(HttpServer& server, LiveDevice& device, Pictures& pictures)
{
    server.route("GET", "/api/channels/([0-9]{1,9})/snapshot\\.jpg",
                 [&device, &pictures](const HttpRequest& req, HttpResponse& res) {
                     const int number = atoi(req.matches[1].c_str());
                     // Nine digits fit an int, and channel 0 goes to the 404 without asking
                     // pictures.
                     const sensorpicture::Format* format = number > 0 ? pictures.format(number) : nullptr;
                     if (!format)
                         throw HttpError(404, "no channel " + req.matches[1]);
                     const int width = requestedWidth(req, *format);
                     Snapshot shot;
                     std::string error;
                     // While the channel resets, the last whole frame, or
                     // nothing: never one drawn from half the settings.
                     bool ok = device.resetting() ? pictures.lastSnapshot(number, width, shot)
                                                  : pictures.snapshot(number, width, shot, error);
                     // lastSnapshot hands back no reason, so a failure during a reset is answered
                     // with the fixed text.
                     if (!ok) {
                         res.setHeader("Retry-After", "1");
                         HttpServer::sendError(res, 503,
                                               error.empty() ? "the channel is resetting; try again" : error);
                         return;
                     }
                     res.setHeader("X-Frame", std::to_string(shot.frame));
                     res.setContent(std::string(reinterpret_cast<const char*>(shot.jpeg.data()), shot.jpeg.size()), "image/jpeg");
                 });
}

}  // namespace sensorctl
