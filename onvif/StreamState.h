#ifndef SENSOR_ONVIF_STREAMSTATE_H
#define SENSOR_ONVIF_STREAMSTATE_H

// What the Media service's stream operations and the discovery answers
// share: the encoders as clients configured them, the discovery mode and
// the device's scopes. Every member is read and written under the mutex.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sensorcontroller/onvif/OnvifTypes.h"

namespace sensoronvif {

// What the channel's main stream allows an encoder.
struct EncoderOptions {
    std::vector<std::pair<int, int> > resolutions;  // width, height; largest first
    int maxFrameRate = 1;
    int minQuality = 1, maxQuality = 10;
    int minBitrateKbps = 64, maxBitrateKbps = 16384;
    int minGovLength = 1, maxGovLength = 300;
};

EncoderOptions encoderOptionsFor(const OnvifChannel& p_channel, OnvifVideoEncoder::Encoding p_encoding);

struct StreamState {
    mutable std::mutex mutex;
    std::vector<OnvifVideoEncoder> encoders;
    std::function<void(const OnvifVideoEncoder&)> listener;
    bool discoverable = true;
};

// The device's scopes: "onvif://www.onvif.org/type/video_encoder", ...
std::vector<std::string> scopesOf(const OnvifSetup& p_setup);

// The media profile of an encoder: "Profile_1", "Profile_1_JPEG".
std::string profileTokenOf(const OnvifVideoEncoder& p_encoder);
const char* encodingName(OnvifVideoEncoder::Encoding p_encoding);  // "H264", "JPEG"

}  // namespace sensoronvif

#endif
