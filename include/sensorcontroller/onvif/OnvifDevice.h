#ifndef SENSORCONTROLLER_ONVIF_ONVIFDEVICE_H
#define SENSORCONTROLLER_ONVIF_ONVIFDEVICE_H

/// \file
/// The ONVIF face of a camera: the Imaging service over the sensor
/// controllers of its channels, the Device service, the Media service's
/// profiles and stream addresses for the host's RTSP streams, and the
/// WS-Discovery messages (the host owns the sockets). No HTTP here: the camera's own web
/// server hands each POST body to OnvifDevice::handle and sends back the
/// status and body it returns.
///
///   sensoronvif::OnvifSetup setup;
///   setup.channels.push_back(sensoronvif::channelFromModule(controller, 1, module));
///   setup.information.manufacturer = "...";
///   setup.users.loadFile("/etc/onvif-users", error);
///   sensoronvif::OnvifDevice device(setup);          // after every controller's init
///   sensoronvif::OnvifResponse reply =
///       device.handle({"/onvif/imaging_service", body, secondsSinceEpochUtc, hostHeader});
///
/// Usable from C++14. Thread-safe: handle may run on several server threads.

#include <functional>
#include <memory>

#include "sensorcontroller/onvif/OnvifTypes.h"

class MachineInfo;
class ModuleConfigure;

namespace sensoronvif {

/// A channel described from its module configuration: the scheme count from
/// the detail field "max_scheme" (4 when absent, as the controller counts),
/// the stream from the parameters "width=..;height=..;fps=..".
SENSOR_ONVIF_API OnvifChannel channelFromModule(ISensorController& controller, int channelId,
                                                const ModuleConfigure& module);

/// Model and hardware id from the machine information (hardware model and
/// code); manufacturer, firmware version and serial number are the host's.
SENSOR_ONVIF_API OnvifDeviceInformation informationFromMachine(const MachineInfo& machine);

/// How a host whose own requests use the controllers too runs the ONVIF
/// operations that reach them: under its own lock, one at a time, as the
/// controllers' other users are. Handed to OnvifDevice::handle.
class SENSOR_ONVIF_API OnvifControllerGate {
public:
    virtual ~OnvifControllerGate();
    /// Runs operation once with the controllers to it and stores what it
    /// returns in reply (what it found, savedChannel: the device writes the
    /// answer itself once the gate is left); false, without running it, when
    /// they stay busy (the busy fault is answered). May throw: the device
    /// answers a fault.
    /// \param changes whether the operation may change a controller's state
    ///        (false for the Get operations, which only read).
    virtual bool run(bool changes, const std::function<OnvifResponse()>& operation, OnvifResponse& reply) = 0;
};

/// A gate told which channel each operation addresses, so that a host that
/// looks at a channel around a change looks at that one alone. The device
/// takes the token's digest and freshness before the gate (computation
/// only) and remembers its nonce inside it (a client told the device is
/// busy may send the same request again), and writes the answer after it:
/// inside, only the controller calls. Handed to OnvifDevice::handle.
class SENSOR_ONVIF_API OnvifChannelGate : public OnvifControllerGate {
public:
    ~OnvifChannelGate() override;
    /// As run, for the operation on the channel with this channelId (the
    /// OnvifChannel's); 0 when the request names no channel of the device
    /// (the operation then answers a fault). reply holds what the
    /// operation found (savedChannel), not yet the answer's body.
    virtual bool runOn(int channelId, bool changes, const std::function<OnvifResponse()>& operation,
                       OnvifResponse& reply) = 0;
    /// runOn with channelId 0.
    bool run(bool changes, const std::function<OnvifResponse()>& operation, OnvifResponse& reply) override;
};

/// The encoders a device over these channels starts with: each channel's
/// main stream in H.264, and in JPEG at the largest size RTP can carry JPEG
/// in (2040 pixels a side).
SENSOR_ONVIF_API std::vector<OnvifVideoEncoder> defaultVideoEncoders(const std::vector<OnvifChannel>& channels);

/// The ONVIF services of a camera over its channels' controllers.
class SENSOR_ONVIF_API OnvifDevice {
public:
    static const char* const kDeviceServicePath;   ///< "/onvif/device_service"
    static const char* const kMediaServicePath;    ///< "/onvif/media_service"
    static const char* const kImagingServicePath;  ///< "/onvif/imaging_service"

    /// Reads what each channel's fitted UI style offers (getUIStyleFile):
    /// only settings and values the style offers are offered to clients.
    explicit OnvifDevice(const OnvifSetup& setup);
    ~OnvifDevice();
    OnvifDevice(const OnvifDevice&) = delete;
    OnvifDevice& operator=(const OnvifDevice&) = delete;

    /// Answers one request; never throws.
    /// \return the answer to send; faults come back as SOAP faults with
    ///         status 400 (the client's fault) or 500 (the device's).
    OnvifResponse handle(const OnvifRequest& request);

    /// As handle(request), with the envelope parsed once and, for an
    /// operation that reaches a channel's controller, the token check and
    /// the operation run through the host's gate (in place of asking
    /// touchesControllers first and parsing again): a client still learns
    /// the time and where the services are while a slow command holds the
    /// controllers, and one told the device is busy may send the same
    /// signed request again. Never throws.
    OnvifResponse handle(const OnvifRequest& request, OnvifControllerGate& gate);
    /// As handle(request, gate), through a gate told the channel. Never throws.
    OnvifResponse handle(const OnvifRequest& request, OnvifChannelGate& gate);

    /// Whether handle would reach a channel's controller for this request:
    /// true for the Imaging service's operations on a video source, false
    /// for the time, the service and capability listings, the device
    /// information, the media profiles and sources, and for anything
    /// answered by a fault before an operation runs. Judged by the operation
    /// alone (the token is handle's to check). A host whose own requests use
    /// the controllers too holds its lock for these only, so that a client
    /// still learns the device's time (for its token) and where the services
    /// are while a slow command holds the controllers. Never throws.
    /// \return true when handle would reach a controller.
    bool touchesControllers(const OnvifRequest& request) const;

    /// Reads the fitted styles again, for when the processor's ranges or the
    /// show flags have changed since construction.
    void refreshStyles();

    /// The encoders as clients last configured them.
    std::vector<OnvifVideoEncoder> videoEncoders() const;
    /// Called (on the thread of handle) after SetVideoEncoderConfiguration
    /// changed an encoder, so the host's stream follows.
    void onEncoderChange(std::function<void(const OnvifVideoEncoder&)> listener);

    /// WS-Discovery: the answer to one datagram received on the discovery
    /// port. Never throws.
    /// \return a ProbeMatches or ResolveMatches envelope naming the device
    ///   at xaddrs ("http://192.0.2.7:80/onvif/device_service"), or empty
    ///   when the datagram is malformed, too large, asks for other types or
    ///   scopes, would be answered by a message much larger than itself, or
    ///   the device is NonDiscoverable.
    std::string discoveryReply(const std::string& datagram, const std::string& xaddrs);
    /// The Hello announcement (at start); empty when NonDiscoverable.
    std::string discoveryHello(const std::string& xaddrs);
    /// The Bye announcement (at stop); empty when NonDiscoverable.
    std::string discoveryBye();
    /// Whether the discovery mode is Discoverable (SetDiscoveryMode).
    bool discoverable() const;

    /// The answer for a request the host cannot hand to the device now (a
    /// lock of its own stayed busy).
    /// \return env:Receiver ter:Action, "busy".
    static OnvifResponse busyResponse();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace sensoronvif

#endif
