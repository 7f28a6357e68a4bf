#ifndef SENSORCTL_RTSPSERVER_H
#define SENSORCTL_RTSPSERVER_H

// The RTSP streams of `sensorctl serve --rtsp-port PORT`: GStreamer's RTSP
// server, one mount per video encoder configuration of the ONVIF device
// (rtsp://HOST:PORT/channel/N/h264 and .../jpeg), each fed its channel's
// pictures through an appsrc and encoded by openh264enc or jpegenc. RTP
// goes over UDP or interleaved in the RTSP connection, as the client's
// SETUP asks; every request needs digest authentication as one of the ONVIF
// users. Clients of one mount share one encoder. The server runs its own
// main loop on a thread of its own: a client that stalls or leaves touches
// neither the HTTP server nor the controllers.

#include <memory>
#include <string>

#include "serve/media/FrameSource.h"
#include "sensorcontroller/onvif/OnvifDevice.h"

namespace sensorctl {

class RtspServer {
public:
    // Sessions at most, all mounts together: enough for a recorder and a
    // room of viewers, few enough that no client can take every encoder.
    static const int kMaxSessions = 32;

    // host: the address to listen on; port 0: any free one.
    RtspServer(FrameSource& frames, const std::string& host, int port);
    ~RtspServer();
    RtspServer(const RtspServer&) = delete;
    RtspServer& operator=(const RtspServer&) = delete;

    void addUser(const std::string& name, const std::string& password);
    // Mounts the encoder's stream at its path, replacing what was there:
    // clients that come later get the new settings, those playing keep theirs.
    // channel: the channel's number in the profile, for the frame source.
    void mount(const sensoronvif::OnvifVideoEncoder& encoder, int channel);
    // Binds and starts serving; false with the reason when the port is taken.
    bool start(std::string& error);
    int port() const;
    // Ends every session and the main loop. Idempotent.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace sensorctl

#endif
