#ifndef SENSORCONTROLLER_ONVIF_ONVIFDEVICE_H
#define SENSORCONTROLLER_ONVIF_ONVIFDEVICE_H

// The ONVIF face of a camera: the Imaging service over the sensor
// controllers of its channels, with the minimum of the Device and Media
// services a client needs to reach it. No HTTP here: the camera's own web
// server hands each POST body to OnvifDevice::handle and sends back the
// status and body it returns.
//
//   sensoronvif::OnvifSetup setup;
//   setup.channels.push_back(sensoronvif::channelFromModule(controller, 1, module));
//   setup.information.manufacturer = "...";
//   setup.users.loadFile("/etc/onvif-users", error);
//   sensoronvif::OnvifDevice device(setup);          // after every controller's init
//   sensoronvif::OnvifResponse reply =
//       device.handle({"/onvif/imaging_service", body, secondsSinceEpochUtc, hostHeader});
//
// Usable from C++14. Thread-safe: handle may run on several server threads.

#include <stddef.h>

#include <memory>
#include <string>
#include <vector>

#include "sensorcontroller/onvif/OnvifUsers.h"

class ISensorController;
class MachineInfo;
class ModuleConfigure;

namespace sensoronvif {

// One sensor channel: one ONVIF video source and one media profile.
struct OnvifChannel {
    ISensorController* controller = nullptr;  // initialised, not owned, outlives the device
    // The channel number the controller runs as, which its parameter files
    // are named after: what the host gave setChannelID, except on a
    // double-sensor thermal device, whose controllers all run as channel 2.
    int channelId = 1;
    unsigned schemeCount = 4;                 // the channel's user schemes (its module's max_scheme)
    // The channel's main stream as the media profile describes it.
    int width = 0;
    int height = 0;
    int frameRate = 0;
};

// A channel described from its module configuration: the scheme count from
// the detail field "max_scheme" (4 when absent, as the controller counts),
// the stream from the parameters "width=..;height=..;fps=..".
SENSOR_ONVIF_API OnvifChannel channelFromModule(ISensorController& controller, int channelId,
                                                const ModuleConfigure& module);

// What GetDeviceInformation answers.
struct OnvifDeviceInformation {
    std::string manufacturer;
    std::string model;
    std::string firmwareVersion;
    std::string serialNumber;
    std::string hardwareId;
};

// Model and hardware id from the machine information (hardware model and
// code); manufacturer, firmware version and serial number are the host's.
SENSOR_ONVIF_API OnvifDeviceInformation informationFromMachine(const MachineInfo& machine);

struct OnvifLimits {
    size_t maxRequestBytes = 64 * 1024;  // larger bodies get a fault unread
    size_t maxDepth = 32;                // element nesting of a request
    long long freshnessSeconds = 300;    // how far a token's Created may lie from the device's time
    size_t nonceCapacity = 8192;         // nonces remembered for the replay check
};

struct OnvifSetup {
    std::vector<OnvifChannel> channels;
    OnvifDeviceInformation information;
    OnvifUsers users;
    // host[:port] of the service addresses the device hands out, used when
    // a request's Host is empty or not a plain host name or address.
    std::string defaultHost = "127.0.0.1";
    OnvifLimits limits;
};

struct OnvifRequest {
    std::string path;          // "/onvif/device_service", "/onvif/media_service" or "/onvif/imaging_service"
    std::string body;          // the SOAP envelope as received
    long long now = 0;         // the device's time, seconds since 1970-01-01 UTC
    std::string host;          // the request's Host header, for the service addresses
};

struct OnvifResponse {
    int status = 200;                                              // HTTP status to send
    std::string body;                                              // SOAP envelope
    std::string contentType = "application/soap+xml; charset=utf-8";
    // One line for the host's log when the request was refused (what and
    // why; a user name at most, never a password or digest). Empty otherwise.
    std::string note;
    // The channelId of the channel whose current scheme the request saved
    // (SetImagingSettings with persistence), 0 when it saved none: a host
    // that shows whether there are unsaved changes (its settings page) can
    // say there are none.
    int savedChannel = 0;
};

class SENSOR_ONVIF_API OnvifDevice {
public:
    static const char* const kDeviceServicePath;   // "/onvif/device_service"
    static const char* const kMediaServicePath;    // "/onvif/media_service"
    static const char* const kImagingServicePath;  // "/onvif/imaging_service"

    // Reads what each channel's fitted UI style offers (getUIStyleFile):
    // only settings and values the style offers are offered to clients.
    explicit OnvifDevice(const OnvifSetup& setup);
    ~OnvifDevice();
    OnvifDevice(const OnvifDevice&) = delete;
    OnvifDevice& operator=(const OnvifDevice&) = delete;

    // Answers one request; never throws. Faults come back as SOAP faults
    // with status 400 (the client's fault) or 500 (the device's).
    OnvifResponse handle(const OnvifRequest& request);

    // Whether handle would reach a channel's controller for this request:
    // true for the Imaging service's operations on a video source, false
    // for the time, the service and capability listings, the device
    // information, the media profiles and sources, and for anything
    // answered by a fault before an operation runs. Judged by the operation
    // alone (the token is handle's to check). A host whose own requests use
    // the controllers too holds its lock for these only, so that a client
    // still learns the device's time (for its token) and where the services
    // are while a slow command holds the controllers. Never throws.
    bool touchesControllers(const OnvifRequest& request) const;

    // Reads the fitted styles again, for when the processor's ranges or the
    // show flags have changed since construction.
    void refreshStyles();

    // The answer for a request the host cannot hand to the device now (a
    // lock of its own stayed busy): env:Receiver ter:Action, "busy".
    static OnvifResponse busyResponse();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace sensoronvif

#endif
