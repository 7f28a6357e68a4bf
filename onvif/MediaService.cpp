// The Media service's minimum: one video source and one profile per
// channel, so that a client finds the video source tokens the Imaging
// service takes. The stream belongs to the camera's encoder, which this
// library does not drive: the profile describes the channel's main stream
// from its module parameters, and no stream address is handed out. A
// snapshot address is, when the host serves snapshots (snapshotPath).
#include "Services.h"

namespace sensoronvif {

namespace {

std::string numbered(const char* p_szPrefix, size_t p_nNumber)
{
    return p_szPrefix + std::to_string(p_nNumber);
}

void writeResolution(XmlWriter& p_out, const char* p_szName, const OnvifChannel& p_channel)
{
    p_out.start(p_szName)
        .leaf("tt:Width", std::to_string(p_channel.width))
        .leaf("tt:Height", std::to_string(p_channel.height))
        .end();
}

}  // namespace

bool getSnapshotUri(Exchange& p_exchange)
{
    const std::string& path = p_exchange.device.setup.snapshotPath;
    if (path.empty())
        return p_exchange.fail(receiverFault("ter:ActionNotSupported", nullptr, "this device serves no snapshots"));
    const TiXmlElement* token = childNamed(p_exchange.request, "ProfileToken");
    if (!token)
        return p_exchange.fail(senderFault("ter:InvalidArgs", nullptr, "ProfileToken is missing"));
    const std::string name = textOf(*token);
    for (const auto& source : p_exchange.device.channels) {
        const std::string profile = numbered("Profile_", source->number());
        if (profile != name)
            continue;
        XmlWriter& out = p_exchange.body;
        out.start("trt:GetSnapshotUriResponse").start("trt:MediaUri");
        out.leaf("tt:Uri", p_exchange.base + path + "/" + profile + ".jpg");
        out.leaf("tt:InvalidAfterConnect", "false").leaf("tt:InvalidAfterReboot", "false").leaf("tt:Timeout", "PT0S");
        out.end().end();
        return true;
    }
    return p_exchange.fail(senderFault("ter:InvalidArgVal", "ter:NoProfile", "no profile " + name.substr(0, 64)));
}

bool getProfiles(Exchange& p_exchange)
{
    XmlWriter& out = p_exchange.body;
    out.start("trt:GetProfilesResponse");
    for (const auto& source : p_exchange.device.channels) {
        const OnvifChannel& channel = source->channel();
        const size_t n = source->number();
        out.start("trt:Profiles").attribute("token", numbered("Profile_", n)).attribute("fixed", "true");
        out.leaf("tt:Name", numbered("Channel ", n));
        out.start("tt:VideoSourceConfiguration").attribute("token", numbered("VideoSourceConfiguration_", n));
        out.leaf("tt:Name", numbered("Channel ", n)).leaf("tt:UseCount", "1").leaf("tt:SourceToken", source->sourceToken());
        out.start("tt:Bounds").attribute("x", "0").attribute("y", "0")
            .attribute("width", std::to_string(channel.width)).attribute("height", std::to_string(channel.height)).end();
        out.end();
        out.start("tt:VideoEncoderConfiguration").attribute("token", numbered("VideoEncoderConfiguration_", n));
        out.leaf("tt:Name", numbered("Channel ", n)).leaf("tt:UseCount", "1").leaf("tt:Encoding", "H264");
        writeResolution(out, "tt:Resolution", channel);
        out.leaf("tt:Quality", "5");
        out.start("tt:RateControl").leaf("tt:FrameRateLimit", std::to_string(channel.frameRate))
            .leaf("tt:EncodingInterval", "1").leaf("tt:BitrateLimit", "0").end();
        out.start("tt:H264").leaf("tt:GovLength", std::to_string(channel.frameRate))
            .leaf("tt:H264Profile", "Main").end();
        out.start("tt:Multicast");
        out.start("tt:Address").leaf("tt:Type", "IPv4").leaf("tt:IPv4Address", "0.0.0.0").end();
        out.leaf("tt:Port", "0").leaf("tt:TTL", "0").leaf("tt:AutoStart", "false").end();
        out.leaf("tt:SessionTimeout", "PT60S");
        out.end();
        out.end();
    }
    out.end();
    return true;
}

bool getVideoSources(Exchange& p_exchange)
{
    XmlWriter& out = p_exchange.body;
    out.start("trt:GetVideoSourcesResponse");
    for (const auto& source : p_exchange.device.channels) {
        out.start("trt:VideoSources").attribute("token", source->sourceToken());
        out.leaf("tt:Framerate", std::to_string(source->channel().frameRate));
        writeResolution(out, "tt:Resolution", source->channel());
        out.end();
    }
    out.end();
    return true;
}

}  // namespace sensoronvif
