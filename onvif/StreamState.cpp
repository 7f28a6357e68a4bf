// The encoders each channel starts with and the options it allows, the
// device's scopes, and the names the profiles and configurations go by.
#include "StreamState.h"

namespace sensoronvif {

namespace {

// RTP carries a JPEG frame's size in units of 8 pixels in one byte each.
const int kMaxJpegSide = 2040;

// Even sizes only: the encoders take 4:2:0 pictures.
int even(int p_n)
{
    return p_n & ~1;
}

std::string scopeValue(const std::string& p_text)
{
    // A scope is a URI: anything but the unreserved characters is escaped.
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : p_text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out.empty() ? "unknown" : out;
}

}  // namespace

EncoderOptions encoderOptionsFor(const OnvifChannel& p_channel, OnvifVideoEncoder::Encoding p_encoding)
{
    EncoderOptions options;
    options.maxFrameRate = p_channel.frameRate > 0 ? p_channel.frameRate : 25;
    for (int divisor : {1, 2, 4}) {
        const int width = even(p_channel.width / divisor), height = even(p_channel.height / divisor);
        if (width < 16 || height < 16)
            continue;
        if (p_encoding == OnvifVideoEncoder::JPEG && (width > kMaxJpegSide || height > kMaxJpegSide))
            continue;
        options.resolutions.push_back(std::make_pair(width, height));
    }
    return options;
}

std::vector<std::string> scopesOf(const OnvifSetup& p_setup)
{
    const std::string base = "onvif://www.onvif.org/";
    const std::string model = p_setup.information.model.empty() ? "camera" : p_setup.information.model;
    return {base + "type/video_encoder",
            base + "type/Network_Video_Transmitter",
            base + "Profile/Streaming",
            base + "name/" + scopeValue(model),
            base + "hardware/" + scopeValue(model),
            base + "location/" + scopeValue(p_setup.location)};
}

std::string profileTokenOf(const OnvifVideoEncoder& p_encoder)
{
    return p_encoder.profile;
}

const char* encodingName(OnvifVideoEncoder::Encoding p_encoding)
{
    return p_encoding == OnvifVideoEncoder::JPEG ? "JPEG" : "H264";
}

}  // namespace sensoronvif
