#ifndef SENSORCONTROLLER_ONVIF_ONVIFTYPES_H
#define SENSORCONTROLLER_ONVIF_ONVIFTYPES_H

/// \file
/// The plain records of the ONVIF face: a channel, the device information,
/// a video encoder configuration, the limits, the setup that holds them, and
/// one request and its response.
/// OnvifDevice.h declares the device that takes and gives them; this header
/// alone is what a file needs that only passes the records on. Usable from
/// C++14.

#include <stddef.h>

#include <string>
#include <vector>

#include "sensorcontroller/onvif/OnvifUsers.h"

class ISensorController;

namespace sensoronvif {

/// One sensor channel: one ONVIF video source and one media profile.
struct OnvifChannel {
    ISensorController* controller = nullptr;  ///< initialised, not owned, outlives the device
    /// The channel number the controller runs as, which its parameter files
    /// are named after: what the host gave setChannelID, except on a
    /// double-sensor thermal device, whose controllers all run as channel 2.
    int channelId = 1;
    unsigned schemeCount = 4;                 ///< the channel's user schemes (its module's max_scheme)
    // The channel's main stream as the media profile describes it.
    int width = 0;      ///< the main stream's width in pixels
    int height = 0;     ///< the main stream's height in pixels
    int frameRate = 0;  ///< the main stream's frames per second
};

/// What GetDeviceInformation answers.
struct OnvifDeviceInformation {
    std::string manufacturer;     ///< the host's
    std::string model;            ///< the machine's hardware model (informationFromMachine)
    std::string firmwareVersion;  ///< the host's
    std::string serialNumber;     ///< the host's
    std::string hardwareId;       ///< the machine's hardware code (informationFromMachine)
};

/// One video encoder configuration of a channel: what the RTSP stream at
/// `path` carries. Each channel has two, one per encoding, each in a media
/// profile of its own ("Profile_1" H.264, "Profile_1_JPEG" JPEG); clients
/// change them with SetVideoEncoderConfiguration, within the options the
/// channel's main stream allows.
struct OnvifVideoEncoder {
    /// What an encoder makes: H.264 (Baseline) or JPEG pictures.
    enum Encoding { H264, JPEG };
    std::string token;       ///< "VideoEncoderConfiguration_1", "VideoEncoderConfiguration_1_JPEG"
    std::string profile;     ///< its media profile: "Profile_1", "Profile_1_JPEG"
    std::string path;        ///< the RTSP path: "/channel/1/h264", "/channel/1/jpeg"
    int channelId = 1;       ///< the channel's channelId
    size_t source = 0;       ///< its place among OnvifSetup::channels
    Encoding encoding = H264;  ///< what the stream carries
    int width = 0;           ///< the picture's width in pixels
    int height = 0;          ///< the picture's height in pixels
    int frameRate = 0;       ///< frames a second
    int quality = 5;         ///< 1 (smallest) to 10 (best)
    int bitrateKbps = 4096;  ///< H.264 only: the target bit rate
    int govLength = 0;       ///< H.264 only: frames from one key frame to the next
};

/// The bounds the device holds every request to.
struct OnvifLimits {
    size_t maxRequestBytes = 64 * 1024;  ///< larger bodies get a fault unread
    size_t maxDepth = 32;                ///< element nesting of a request
    long long freshnessSeconds = 300;    ///< how far a token's Created may lie from the device's time
    size_t nonceCapacity = 4096;         ///< nonces remembered for the replay check, per user (about 80 bytes each)
};

/// What an OnvifDevice is made from; the device keeps a copy.
struct OnvifSetup {
    std::vector<OnvifChannel> channels;  ///< one video source and media profile each, in this order
    OnvifDeviceInformation information;  ///< what GetDeviceInformation answers
    OnvifUsers users;                    ///< who may authenticate
    /// host[:port] of the service addresses the device hands out, used when
    /// a request's Host is empty or not a plain host name or address.
    std::string defaultHost = "127.0.0.1";
    /// Where the host serves each media profile's JPEG snapshot, with the
    /// same users as the services: "/onvif/snapshot" hands out
    /// "http://host:port/onvif/snapshot/Profile_1.jpg" for Profile_1. Empty:
    /// the device has no snapshots, and GetSnapshotUri answers
    /// ter:ActionNotSupported.
    std::string snapshotPath;
    OnvifLimits limits;  ///< the bounds of a request
    /// Where the host serves the encoders' RTSP streams (GetStreamUri hands
    /// out rtsp://HOST:PORT/PATH, HOST as the request reached the device);
    /// 0: no streams, GetStreamUri answers with a fault.
    int rtspPort = 0;
    /// Whether the host answers WS-Discovery (what the Device service's
    /// capabilities say).
    bool discovery = false;
    std::string location = "unknown";  ///< the location scope the device is named by
    /// What tells this device from others of its model on the network (a
    /// serial number, a folder): its WS-Discovery address is a name-based
    /// UUID of it and the device information, the same every run.
    std::string identity;
};

/// One POST to a service, as the host's web server received it.
struct OnvifRequest {
    std::string path;          ///< "/onvif/device_service", "/onvif/media_service" or "/onvif/imaging_service"
    std::string body;          ///< the SOAP envelope as received
    long long now = 0;         ///< the device's time, seconds since 1970-01-01 UTC
    std::string host;          ///< the request's Host header, for the service addresses
};

/// What the host's web server sends back for a request.
struct OnvifResponse {
    int status = 200;                                              ///< HTTP status to send
    std::string body;                                              ///< SOAP envelope
    std::string contentType = "application/soap+xml; charset=utf-8";  ///< the Content-Type to send
    /// One line for the host's log when the request was refused (what and
    /// why; a user name at most, never a password or digest). Empty otherwise.
    std::string note;
    /// The channelId of the channel whose current scheme the request saved
    /// (SetImagingSettings with persistence), 0 when it saved none: a host
    /// that shows whether there are unsaved changes (its settings page) can
    /// say there are none.
    int savedChannel = 0;
};

}  // namespace sensoronvif

#endif
