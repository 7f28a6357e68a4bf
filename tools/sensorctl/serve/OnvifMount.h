#ifndef SENSORCTL_ONVIFMOUNT_H
#define SENSORCTL_ONVIFMOUNT_H

// The ONVIF Device, Media and Imaging services of `sensorctl serve`
// (--onvif-users FILE): the ONVIF library over the live device's channels,
// one video source each, mounted beside the page. The services bring their
// own authentication (WS-Security), so the API's token is not asked for;
// the server's host rule still holds. A change a client makes reaches every
// open page through the event stream, as any other client's does.

#include <map>
#include <memory>
#include <string>

#include "serve/HttpServer.h"
#include "device/LiveDevice.h"
#include "sensorcontroller/onvif/OnvifDevice.h"

namespace sensorctl {

// What the device says of the host's other faces.
struct OnvifStreaming {
    int rtspPort = 0;        // where the RTSP streams are; 0: none
    bool discovery = false;  // whether WS-Discovery answers
};

class OnvifMount {
public:
    // The users file, checked as the library checks it (private, owned by
    // this user); UsageError saying why it is refused.
    static sensoronvif::OnvifUsers loadUsers(const std::string& path);

    // The services over every channel of the live device; host is where
    // the server listens ("127.0.0.1:8080"), for the addresses it hands out.
    // fixedHost: those addresses always name where the server listens (or,
    // listening on every address, the one the client reached), never the
    // request's Host: with a token the server answers any Host.
    OnvifMount(LiveDevice& live, const sensoronvif::OnvifUsers& users, const std::string& host, bool fixedHost,
               const OnvifStreaming& streaming = OnvifStreaming());
    void registerRoutes(HttpServer& server);
    // The library's device: its encoders and discovery answers.
    sensoronvif::OnvifDevice& device() { return *m_device; }

private:
    // What the pages know of a channel, to tell them what a request changed.
    struct Seen {
        int scheme = -1;
        std::map<u32, s32> values;
        unsigned long turn = 0;  // the device's turn it was read in
    };
    // The library's operations that reach a controller run here, with the
    // device to themselves; the envelope and the token's digest are checked
    // before, the answer written after.
    class Gate : public sensoronvif::OnvifChannelGate {
    public:
        explicit Gate(OnvifMount& mount) : m_mount(mount) {}
        bool runOn(int channelId, bool changes, const std::function<sensoronvif::OnvifResponse()>& operation,
                   sensoronvif::OnvifResponse& reply) override;

    private:
        OnvifMount& m_mount;
    };
    void answer(const HttpRequest& req, HttpResponse& res);
    // The library reads the fitted styles again whenever the tool's view of
    // one changed (a factory reset, new processor ranges).
    void followStyles();
    Seen seen(Channel& channel);
    // The channel as a change finds it: what the last change left, when
    // nothing else has had the device since and the scheme is the same (the
    // library's row changes in no other way), or read again.
    Seen before(Channel& channel);
    // Tells the pages what the request changed on the channel (saved: it
    // saved the channel's scheme too), and keeps what it left.
    void tellPages(Channel& channel, const Seen& before, bool saved);
    // Tells the pages of the changes m_untold holds (LiveDevice::afterAnswer).
    void tellUntold();

    LiveDevice& m_live;
    std::string m_host;
    bool m_fixedHost;
    std::unique_ptr<sensoronvif::OnvifDevice> m_device;
    Gate m_gate{*this};
    std::map<int, unsigned> m_styles;  // by channel number: the style generation the library last read
    std::map<int, Seen> m_left;        // by channel number: what the last change left
    // Changes the pages are not told of yet, by channel number: the channel
    // before the first of them, and whether one saved it. ONVIF changes one
    // after the other with nobody else in between (clients moving sliders)
    // are told together, the row read once after the last.
    struct Untold {
        Seen before;
        bool saved = false;
    };
    std::map<int, Untold> m_untold;
};

}  // namespace sensorctl

#endif
