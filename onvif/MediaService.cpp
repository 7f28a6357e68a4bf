// The Media service: per channel one video source, one video source
// configuration and two profiles, H.264 and JPEG, each with its encoder
// configuration; the stream addresses of the host's RTSP server; the
// encoders changed within what the channel's main stream allows; the
// snapshot addresses, when the host serves snapshots (snapshotPath).
#include <initializer_list>

#include <tinyxml.h>

#include "Services.h"
#include "XsdValues.h"

namespace sensoronvif {

namespace {

std::string numbered(const char* p_szPrefix, size_t p_nNumber)
{
    return p_szPrefix + std::to_string(p_nNumber);
}

// Both the writer and the lookup in sourceConfigurationNamed build the token here, so what a
// client was given is what it can ask for. Number 1 gives VideoSourceConfiguration_1.
std::string sourceConfigurationToken(size_t p_nNumber)
{
    return numbered("VideoSourceConfiguration_", p_nNumber);
}

void writeSize(XmlWriter& p_out, const char* p_szName, int p_nWidth, int p_nHeight)
{
    p_out.start(p_szName)
        .leaf("tt:Width", std::to_string(p_nWidth))
        .leaf("tt:Height", std::to_string(p_nHeight))
        .end();
}

// Both ends are included. A setting that cannot be changed is written with equal ends, such as 0
// to 0.
void writeRange(XmlWriter& p_out, const char* p_szName, int p_nMin, int p_nMax)
{
    p_out.start(p_szName).leaf("tt:Min", std::to_string(p_nMin)).leaf("tt:Max", std::to_string(p_nMax)).end();
}

// The encoder's source is an index into the device's channels and is used unchecked, so each
// stored encoder must carry a valid one.
const ImagingChannel& sourceOf(const Exchange& p_exchange, const OnvifVideoEncoder& p_encoder)
{
    return *p_exchange.device.channels[p_encoder.source];
}

// The caller picks the element name, as the same content appears in a profile and in the
// configuration responses. It must come from the schema type, whose children have a fixed order.
void writeSourceConfiguration(XmlWriter& p_out, const char* p_szName, const ImagingChannel& p_source)
{
    const OnvifChannel& channel = p_source.channel();
    const size_t n = p_source.number();
    p_out.start(p_szName).attribute("token", sourceConfigurationToken(n));
    // Both profiles of the channel use it.
    p_out.leaf("tt:Name", numbered("Channel ", n)).leaf("tt:UseCount", "2").leaf("tt:SourceToken", p_source.sourceToken());
    // The bounds start at 0,0 and cover the channel's full size, the only placement
    // getVideoSourceConfigurationOptions allows.
    p_out.start("tt:Bounds").attribute("x", "0").attribute("y", "0")
        .attribute("width", std::to_string(channel.width)).attribute("height", std::to_string(channel.height)).end();
    p_out.end();
}

// The children follow the order of the ONVIF schema sequence, so a new one has to go in its proper
// place and not simply at the end. The token doubles as the name.
void writeEncoderConfiguration(XmlWriter& p_out, const char* p_szName, const OnvifVideoEncoder& p_encoder)
{
    p_out.start(p_szName).attribute("token", p_encoder.token);
    p_out.leaf("tt:Name", p_encoder.token).leaf("tt:UseCount", "1").leaf("tt:Encoding", encodingName(p_encoder.encoding));
    writeSize(p_out, "tt:Resolution", p_encoder.width, p_encoder.height);
    p_out.leaf("tt:Quality", std::to_string(p_encoder.quality));
    // A JPEG encoder reports a bit rate of 0 whatever is stored, which fits with
    // setVideoEncoderConfiguration ignoring the value a client sends back.
    p_out.start("tt:RateControl").leaf("tt:FrameRateLimit", std::to_string(p_encoder.frameRate))
        .leaf("tt:EncodingInterval", "1")
        .leaf("tt:BitrateLimit", std::to_string(p_encoder.encoding == OnvifVideoEncoder::H264 ? p_encoder.bitrateKbps : 0))
        .end();
    if (p_encoder.encoding == OnvifVideoEncoder::H264)
        p_out.start("tt:H264").leaf("tt:GovLength", std::to_string(p_encoder.govLength))
            .leaf("tt:H264Profile", "Baseline").end();
    // Multicast is written with a zero address and port and AutoStart false, since the device
    // streams unicast only. A client can therefore return the configuration as received and pass
    // the AutoStart check.
    p_out.start("tt:Multicast");
    p_out.start("tt:Address").leaf("tt:Type", "IPv4").leaf("tt:IPv4Address", "0.0.0.0").end();
    p_out.leaf("tt:Port", "0").leaf("tt:TTL", "0").leaf("tt:AutoStart", "false").end();
    p_out.leaf("tt:SessionTimeout", "PT60S");
    p_out.end();
}

// A profile is not stored anywhere: it is put together from an encoder and the channel that its
// source index points to. The fixed attribute tells clients that the profile cannot be deleted.
void writeProfile(const Exchange& p_exchange, XmlWriter& p_out, const char* p_szName, const OnvifVideoEncoder& p_encoder)
{
    const ImagingChannel& source = sourceOf(p_exchange, p_encoder);
    p_out.start(p_szName).attribute("token", profileTokenOf(p_encoder)).attribute("fixed", "true");
    p_out.leaf("tt:Name", numbered("Channel ", source.number()) + " " + encodingName(p_encoder.encoding));
    writeSourceConfiguration(p_out, "tt:VideoSourceConfiguration", source);
    writeEncoderConfiguration(p_out, "tt:VideoEncoderConfiguration", p_encoder);
    p_out.end();
}

// Returns a copy made under the lock, so callers can loop and write XML without holding it. The
// copy does not follow later changes; a change has to go back into the shared list, as
// setVideoEncoderConfiguration does.
std::vector<OnvifVideoEncoder> encodersOf(const Exchange& p_exchange)
{
    std::lock_guard<std::mutex> lock(p_exchange.device.streams.mutex);
    return p_exchange.device.streams.encoders;
}

// The encoder of the profile or configuration the request names (by the
// child element p_szChild); false with the fault when there is none.
bool encoderNamed(Exchange& p_exchange, const char* p_szChild, bool p_bProfile, OnvifVideoEncoder& p_encoder)
{
    const TiXmlElement* token = childNamed(p_exchange.request, p_szChild);
    if (!token)
        return p_exchange.fail(senderFault("ter:InvalidArgs", nullptr, std::string(p_szChild) + " is missing"));
    // The name is compared exactly. p_bProfile selects which of an encoder's two tokens it is held
    // against, because profiles and encoder configurations have separate ones.
    const std::string name = textOf(*token);
    for (const OnvifVideoEncoder& encoder : encodersOf(p_exchange)) {
        if ((p_bProfile ? profileTokenOf(encoder) : encoder.token) == name) {
            // Copied out, since the list being walked is a temporary that ends with the loop.
            p_encoder = encoder;
            return true;
        }
    }
    // The same miss gets a different subcode, NoProfile or NoConfig, depending on what the client
    // was naming.
    return p_exchange.fail(p_bProfile ? senderFault("ter:InvalidArgVal", "ter:NoProfile", "no profile " + name)
                                      : senderFault("ter:InvalidArgVal", "ter:NoConfig", "no configuration " + name));
}

// Returns a channel still owned by the device. A miss sets the fault here, so callers only have to
// return false.
const ImagingChannel* sourceConfigurationNamed(Exchange& p_exchange, const std::string& p_token)
{
    for (const auto& source : p_exchange.device.channels) {
        if (sourceConfigurationToken(source->number()) == p_token)
            return source.get();
    }
    p_exchange.fail(senderFault("ter:InvalidArgVal", "ter:NoConfig", "no configuration " + p_token));
    return nullptr;
}

// "[::1]:8080" -> "[::1]", "camera:80" -> "camera".
std::string hostWithoutPort(const std::string& p_base)
{
    // The base must contain "//"; the host is taken from just behind it.
    std::string host = p_base.substr(p_base.find("//") + 2);
    const size_t bracket = host.rfind(']');
    const size_t colon = host.rfind(':');
    // A colon counts as the start of a port only behind the closing bracket. In "[::1]" the last
    // colon is at 2 and the bracket at 4, so nothing is cut; in "[::1]:8080" the colon at 5 is cut
    // off with the rest.
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket))
        host.erase(colon);
    return host;
}

// An integer child of p_parent (a path of local names); false when it is
// absent or not an integer.
bool intAt(const TiXmlElement& p_parent, std::initializer_list<const char*> p_path, int& p_nValue)
{
    const TiXmlElement* at = &p_parent;
    for (const char* szName : p_path) {
        at = childNamed(*at, szName);
        if (!at)
            return false;
    }
    double value = 0;
    // The bounds are checked before the cast, because converting a double that does not fit an int
    // is undefined; one billion fits a 32-bit int.
    if (!parseXsdDecimal(textOf(*at), value) || value < -1e9 || value > 1e9)
        return false;
    p_nValue = static_cast<int>(value);
    // Turning the int back into a double reveals a fraction: 25.0 is accepted as 25, while 25.5 is
    // refused. p_nValue has been overwritten by then, so callers must not go on with it after
    // false.
    return static_cast<double>(p_nValue) == value;
}

}  // namespace

void writeMediaServiceCapabilities(const Exchange& p_exchange, XmlWriter& p_out)
{
    // A port of zero or below means that there is no RTSP server to stream from; getStreamUri
    // applies the same test.
    const bool bStreams = p_exchange.device.setup.rtspPort > 0;
    p_out.start("trt:Capabilities").attribute("SnapshotUri", p_exchange.device.setup.snapshotPath.empty() ? "false" : "true").attribute("Rotation", "false");
    // Two profiles per channel, one for each encoding.
    p_out.start("trt:ProfileCapabilities")
        .attribute("MaximumNumberOfProfiles", std::to_string(2 * p_exchange.device.channels.size()))
        .end();
    p_out.start("trt:StreamingCapabilities").attribute("RTPMulticast", "false").attribute("RTP_TCP", "false")
        .attribute("RTP_RTSP_TCP", bStreams ? "true" : "false").end();
    p_out.end();
}

bool getMediaServiceCapabilities(Exchange& p_exchange)
{
    p_exchange.body.start("trt:GetServiceCapabilitiesResponse");
    writeMediaServiceCapabilities(p_exchange, p_exchange.body);
    p_exchange.body.end();
    return true;
}

bool getSnapshotUri(Exchange& p_exchange)
{
    const std::string& path = p_exchange.device.setup.snapshotPath;
    // Tested before the profile, so a device without snapshots gives the same answer whatever
    // token is sent.
    if (path.empty())
        return p_exchange.fail(receiverFault("ter:ActionNotSupported", nullptr, "this device serves no snapshots"));
    // Each profile's snapshot at its encoder's size.
    OnvifVideoEncoder encoder;
    if (!encoderNamed(p_exchange, "ProfileToken", true, encoder))
        return false;
    XmlWriter& out = p_exchange.body;
    out.start("trt:GetSnapshotUriResponse").start("trt:MediaUri");
    // The path is appended directly to the base and so needs its own leading slash. The profile
    // token becomes the file name, which lets whatever serves the address tell the profiles apart.
    out.leaf("tt:Uri", p_exchange.base + path + "/" + profileTokenOf(encoder) + ".jpg");
    out.leaf("tt:InvalidAfterConnect", "false").leaf("tt:InvalidAfterReboot", "false").leaf("tt:Timeout", "PT0S");
    out.end().end();
    return true;
}

bool getProfiles(Exchange& p_exchange)
{
    XmlWriter& out = p_exchange.body;
    out.start("trt:GetProfilesResponse");
    // The list is copied once, so all profiles in the response come from the same moment even if
    // an encoder is changed meanwhile.
    for (const OnvifVideoEncoder& encoder : encodersOf(p_exchange))
        writeProfile(p_exchange, out, "trt:Profiles", encoder);
    out.end();
    return true;
}

bool getProfile(Exchange& p_exchange)
{
    OnvifVideoEncoder encoder;
    // The lookup comes before the first write, so a fault leaves the body empty.
    if (!encoderNamed(p_exchange, "ProfileToken", true, encoder))
        return false;
    p_exchange.body.start("trt:GetProfileResponse");
    writeProfile(p_exchange, p_exchange.body, "trt:Profile", encoder);
    p_exchange.body.end();
    return true;
}

bool getVideoSources(Exchange& p_exchange)
{
    XmlWriter& out = p_exchange.body;
    out.start("trt:GetVideoSourcesResponse");
    // Size and frame rate are those of the channel, not of an encoder, so they stay the same when
    // a client changes an encoder configuration.
    for (const auto& source : p_exchange.device.channels) {
        out.start("trt:VideoSources").attribute("token", source->sourceToken());
        out.leaf("tt:Framerate", std::to_string(source->channel().frameRate));
        writeSize(out, "tt:Resolution", source->channel().width, source->channel().height);
        out.end();
    }
    out.end();
    return true;
}

bool getVideoSourceConfigurations(Exchange& p_exchange)
{
    XmlWriter& out = p_exchange.body;
    out.start("trt:GetVideoSourceConfigurationsResponse");
    for (const auto& source : p_exchange.device.channels)
        writeSourceConfiguration(out, "trt:Configurations", *source);
    out.end();
    return true;
}

bool getVideoSourceConfiguration(Exchange& p_exchange)
{
    const TiXmlElement* token = childNamed(p_exchange.request, "ConfigurationToken");
    if (!token)
        return p_exchange.fail(senderFault("ter:InvalidArgs", nullptr, "ConfigurationToken is missing"));
    // The lookup has already set the fault when it returns null.
    const ImagingChannel* source = sourceConfigurationNamed(p_exchange, textOf(*token));
    if (!source)
        return false;
    p_exchange.body.start("trt:GetVideoSourceConfigurationResponse");
    writeSourceConfiguration(p_exchange.body, "trt:Configuration", *source);
    p_exchange.body.end();
    return true;
}

bool getVideoSourceConfigurationOptions(Exchange& p_exchange)
{
    // The source covers the whole sensor; its bounds are fixed.
    const TiXmlElement* token = childNamed(p_exchange.request, "ConfigurationToken");
    // Without a token the first channel answers for the device, and null stands for a device
    // without channels.
    const ImagingChannel* source = p_exchange.device.channels.empty() ? nullptr : p_exchange.device.channels[0].get();
    // The assignment inside the condition is intended: a token replaces the default channel, and
    // an unknown one ends the request with the fault already set.
    if (token && !(source = sourceConfigurationNamed(p_exchange, textOf(*token))))
        return false;
    if (!source)
        return p_exchange.fail(noSource());
    const OnvifChannel& channel = source->channel();
    XmlWriter& out = p_exchange.body;
    out.start("trt:GetVideoSourceConfigurationOptionsResponse").start("trt:Options");
    out.start("tt:BoundsRange");
    // Equal ends in all four ranges leave exactly one choice, the bounds that
    // writeSourceConfiguration reports.
    writeRange(out, "tt:XRange", 0, 0);
    writeRange(out, "tt:YRange", 0, 0);
    writeRange(out, "tt:WidthRange", channel.width, channel.width);
    writeRange(out, "tt:HeightRange", channel.height, channel.height);
    out.end();
    out.leaf("tt:VideoSourceTokensAvailable", source->sourceToken());
    out.end().end();
    return true;
}

bool getVideoEncoderConfigurations(Exchange& p_exchange)
{
    XmlWriter& out = p_exchange.body;
    out.start("trt:GetVideoEncoderConfigurationsResponse");
    for (const OnvifVideoEncoder& encoder : encodersOf(p_exchange))
        writeEncoderConfiguration(out, "trt:Configurations", encoder);
    out.end();
    return true;
}

bool getVideoEncoderConfiguration(Exchange& p_exchange)
{
    OnvifVideoEncoder encoder;
    // Passing false makes the lookup compare configuration tokens; a profile token would not be
    // tried.
    if (!encoderNamed(p_exchange, "ConfigurationToken", false, encoder))
        return false;
    p_exchange.body.start("trt:GetVideoEncoderConfigurationResponse");
    writeEncoderConfiguration(p_exchange.body, "trt:Configuration", encoder);
    p_exchange.body.end();
    return true;
}

bool getCompatibleVideoEncoderConfigurations(Exchange& p_exchange)
{
    // A profile's encoder is fixed to it: its own is the only one that fits.
    OnvifVideoEncoder encoder;
    if (!encoderNamed(p_exchange, "ProfileToken", true, encoder))
        return false;
    p_exchange.body.start("trt:GetCompatibleVideoEncoderConfigurationsResponse");
    writeEncoderConfiguration(p_exchange.body, "trt:Configurations", encoder);
    p_exchange.body.end();
    return true;
}

bool getVideoEncoderConfigurationOptions(Exchange& p_exchange)
{
    // By configuration, else by profile; neither: the first channel's H.264.
    OnvifVideoEncoder encoder;
    // The configuration token wins when both are present, and the profile token is then not looked
    // at.
    if (childNamed(p_exchange.request, "ConfigurationToken")) {
        if (!encoderNamed(p_exchange, "ConfigurationToken", false, encoder))
            return false;
    } else if (childNamed(p_exchange.request, "ProfileToken")) {
        if (!encoderNamed(p_exchange, "ProfileToken", true, encoder))
            return false;
    } else {
        const std::vector<OnvifVideoEncoder> encoders = encodersOf(p_exchange);
        // front on an empty vector is undefined, so a device without encoders is answered with a
        // fault first.
        if (encoders.empty())
            return p_exchange.fail(noSource());
        encoder = encoders.front();
    }
    // The limits depend on the channel and the encoding, not on the encoder's present settings.
    // setVideoEncoderConfiguration asks the same function, so what is listed here is what it
    // accepts.
    const EncoderOptions options = encoderOptionsFor(sourceOf(p_exchange, encoder).channel(), encoder.encoding);
    XmlWriter& out = p_exchange.body;
    out.start("trt:GetVideoEncoderConfigurationOptionsResponse").start("trt:Options");
    writeRange(out, "tt:QualityRange", options.minQuality, options.maxQuality);
    // Only the part for the encoder's own encoding is written, as the encoding of a profile cannot
    // be changed.
    out.start(encoder.encoding == OnvifVideoEncoder::H264 ? "tt:H264" : "tt:JPEG");
    for (const auto& size : options.resolutions)
        writeSize(out, "tt:ResolutionsAvailable", size.first, size.second);
    if (encoder.encoding == OnvifVideoEncoder::H264)
        writeRange(out, "tt:GovLengthRange", options.minGovLength, options.maxGovLength);
    // The lower end of 1 is repeated as a literal in the check of setVideoEncoderConfiguration;
    // both have to change together. The same goes for the encoding interval below.
    writeRange(out, "tt:FrameRateRange", 1, options.maxFrameRate);
    writeRange(out, "tt:EncodingIntervalRange", 1, 1);
    if (encoder.encoding == OnvifVideoEncoder::H264)
        out.leaf("tt:H264ProfilesSupported", "Baseline");
    out.end();
    // The schema's first H264 part has no place for a bit rate range. The extension repeats that
    // part and adds the range, so clients that know only the first part still get the rest. JPEG
    // has no bit rate to offer here.
    if (encoder.encoding == OnvifVideoEncoder::H264) {
        out.start("tt:Extension").start("tt:H264");
        for (const auto& size : options.resolutions)
            writeSize(out, "tt:ResolutionsAvailable", size.first, size.second);
        writeRange(out, "tt:GovLengthRange", options.minGovLength, options.maxGovLength);
        writeRange(out, "tt:FrameRateRange", 1, options.maxFrameRate);
        writeRange(out, "tt:EncodingIntervalRange", 1, 1);
        out.leaf("tt:H264ProfilesSupported", "Baseline");
        writeRange(out, "tt:BitrateRange", options.minBitrateKbps, options.maxBitrateKbps);
        out.end().end();
    }
    out.end().end();
    return true;
}

// Starts from the stored encoder, replaces what the request contains and checks each value against
// the options. The result is stored only after the last check, so a refused request changes
// nothing. Elements left out keep their present value.
bool setVideoEncoderConfiguration(Exchange& p_exchange)
{
    const TiXmlElement* configuration = childNamed(p_exchange.request, "Configuration");
    if (!configuration)
        return p_exchange.fail(senderFault("ter:InvalidArgs", nullptr, "Configuration is missing"));
    const char* szToken = configuration->Attribute("token");
    OnvifVideoEncoder encoder;
    bool bFound = false;
    for (const OnvifVideoEncoder& candidate : encodersOf(p_exchange)) {
        // Attribute returns null when the token is absent. That case must not reach the string
        // comparison; it ends as an unknown configuration with an empty name.
        if (szToken && candidate.token == szToken) {
            encoder = candidate;
            bFound = true;
        }
    }
    if (!bFound)
        return p_exchange.fail(
            senderFault("ter:InvalidArgVal", "ter:NoConfig", std::string("no configuration ") + (szToken ? szToken : "")));
    const EncoderOptions options = encoderOptionsFor(sourceOf(p_exchange, encoder).channel(), encoder.encoding);
    // Gives all refusals below the same fault code. It returns false, so a check can set the fault
    // and leave in one statement.
    auto refuse = [&](const std::string& p_why) {
        return p_exchange.fail(senderFault("ter:InvalidArgVal", "ter:ConfigModify", p_why));
    };

    // The encoding may be sent back but must be the one the encoder has.
    const TiXmlElement* encoding = childNamed(*configuration, "Encoding");
    if (encoding && textOf(*encoding) != encodingName(encoder.encoding))
        return refuse(std::string("this profile's encoding is ") + encodingName(encoder.encoding));
    int width = encoder.width, height = encoder.height;
    // Resolution is optional as a whole, but once present it needs both numbers; half of it is not
    // filled in from the stored size.
    if (childNamed(*configuration, "Resolution")) {
        if (!intAt(*configuration, {"Resolution", "Width"}, width) ||
            !intAt(*configuration, {"Resolution", "Height"}, height))
            return refuse("Resolution needs a Width and a Height");
        bool bOffered = false;
        // Width and height must match as a pair. If 1920x1080 and 1280x720 are offered, 1920x720
        // is refused although both numbers occur.
        for (const auto& size : options.resolutions)
            bOffered = bOffered || (size.first == width && size.second == height);
        if (!bOffered)
            return refuse(std::to_string(width) + "x" + std::to_string(height) + " is not among the resolutions offered");
    }
    int quality = encoder.quality;
    const TiXmlElement* qualityElement = childNamed(*configuration, "Quality");
    if (qualityElement) {
        // Quality may have a fraction, unlike the values read through intAt, so it is parsed as a
        // decimal and checked before rounding.
        double value = 0;
        if (!parseXsdDecimal(textOf(*qualityElement), value) || value < options.minQuality ||
            value > options.maxQuality)
            return refuse("Quality is " + std::to_string(options.minQuality) + " to " +
                          std::to_string(options.maxQuality));
        // Stored as a whole number: 3.5 becomes 4 and 3.4 becomes 3.
        quality = static_cast<int>(value + 0.5);
    }
    int frameRate = encoder.frameRate, interval = 1, bitrate = encoder.bitrateKbps;
    if (childNamed(*configuration, "RateControl")) {
        // Presence is tested first because intAt returns false both for a missing and for a
        // malformed value. Without the test, leaving FrameRateLimit out would be refused instead
        // of keeping the present rate.
        if (childNamed(*childNamed(*configuration, "RateControl"), "FrameRateLimit") &&
            (!intAt(*configuration, {"RateControl", "FrameRateLimit"}, frameRate) || frameRate < 1 ||
             frameRate > options.maxFrameRate))
            return refuse("FrameRateLimit is 1 to " + std::to_string(options.maxFrameRate));
        // The interval is read only to be checked: 1 is the one value accepted, so there is
        // nothing to store.
        if (childNamed(*childNamed(*configuration, "RateControl"), "EncodingInterval") &&
            (!intAt(*configuration, {"RateControl", "EncodingInterval"}, interval) || interval != 1))
            return refuse("EncodingInterval is 1");
        // JPEG has no bit rate of its own: its BitrateLimit is read as 0 and ignored.
        if (encoder.encoding == OnvifVideoEncoder::H264 &&
            childNamed(*childNamed(*configuration, "RateControl"), "BitrateLimit") &&
            (!intAt(*configuration, {"RateControl", "BitrateLimit"}, bitrate) || bitrate < options.minBitrateKbps ||
             bitrate > options.maxBitrateKbps))
            return refuse("BitrateLimit is " + std::to_string(options.minBitrateKbps) + " to " +
                          std::to_string(options.maxBitrateKbps) + " kbit/s");
    }
    // For JPEG the stored value passes through unchanged, as the block below applies to H.264
    // only.
    int govLength = encoder.govLength;
    if (encoder.encoding == OnvifVideoEncoder::H264 && childNamed(*configuration, "H264")) {
        const TiXmlElement* h264 = childNamed(*configuration, "H264");
        if (childNamed(*h264, "GovLength") &&
            (!intAt(*configuration, {"H264", "GovLength"}, govLength) || govLength < options.minGovLength ||
             govLength > options.maxGovLength))
            return refuse("GovLength is " + std::to_string(options.minGovLength) + " to " +
                          std::to_string(options.maxGovLength));
        const TiXmlElement* profile = childNamed(*h264, "H264Profile");
        // Baseline is the profile that writeEncoderConfiguration reports, so a configuration sent
        // back as received passes.
        if (profile && textOf(*profile) != "Baseline")
            return refuse("the H.264 profile offered is Baseline");
    } else if (encoder.encoding == OnvifVideoEncoder::JPEG && childNamed(*configuration, "H264")) {
        // Refused and not ignored, in contrast to a BitrateLimit sent for JPEG.
        return refuse("a JPEG configuration has no H264 part");
    }
    const TiXmlElement* multicast = childNamed(*configuration, "Multicast");
    const TiXmlElement* autoStart = multicast ? childNamed(*multicast, "AutoStart") : nullptr;
    bool bAutoStart = false;
    // Both unreadable text and true are refused. Address, port and TTL are not looked at, so a
    // client's values there have no effect.
    if (autoStart && (!parseXsdBoolean(textOf(*autoStart), bAutoStart) || bAutoStart))
        return refuse("the device streams unicast only: AutoStart is false");

    // Nothing below refuses the request. These assignments still go to the local copy; the shared
    // list changes under the lock further down.
    encoder.width = width;
    encoder.height = height;
    encoder.quality = quality;
    encoder.frameRate = frameRate;
    encoder.bitrateKbps = bitrate;
    encoder.govLength = govLength;
    // Copied under the lock and called after its release. A listener that itself needs the stream
    // mutex would otherwise block for ever, and other requests would have to wait for it.
    std::function<void(const OnvifVideoEncoder&)> listener;
    {
        StreamState& streams = p_exchange.device.streams;
        std::lock_guard<std::mutex> lock(streams.mutex);
        for (OnvifVideoEncoder& stored : streams.encoders) {
            // The entry is found again by its token, since the encoder here is a copy and holds no
            // link to the list.
            if (stored.token == encoder.token)
                stored = encoder;
        }
        listener = streams.listener;
    }
    // Calling an empty std::function throws, so a device without a listener skips the call. The
    // response is written only after the listener has returned.
    if (listener)
        listener(encoder);
    p_exchange.body.start("trt:SetVideoEncoderConfigurationResponse").end();
    return true;
}

bool getGuaranteedNumberOfVideoEncoderInstances(Exchange& p_exchange)
{
    // One encoder of each kind per channel, whatever its settings.
    const TiXmlElement* token = childNamed(p_exchange.request, "ConfigurationToken");
    if (!token)
        return p_exchange.fail(senderFault("ter:InvalidArgs", nullptr, "ConfigurationToken is missing"));
    // The token is checked although the numbers are the same for each channel, so an unknown
    // configuration is still answered with a fault. The channel itself is not needed.
    if (!sourceConfigurationNamed(p_exchange, textOf(*token)))
        return false;
    // The total has to stay the sum of the JPEG and H264 counts.
    p_exchange.body.start("trt:GetGuaranteedNumberOfVideoEncoderInstancesResponse")
        .leaf("trt:TotalNumber", "2").leaf("trt:JPEG", "1").leaf("trt:H264", "1").end();
    return true;
}

bool getStreamUri(Exchange& p_exchange)
{
    OnvifVideoEncoder encoder;
    if (!encoderNamed(p_exchange, "ProfileToken", true, encoder))
        return false;
    const int port = p_exchange.device.setup.rtspPort;
    // Checked after the profile and before the stream setup: an unknown profile is reported even
    // when nothing is being streamed, and a faulty setup only when something is.
    if (port <= 0)
        return p_exchange.fail(receiverFault("ter:Action", "ter:StreamConflict", "the device serves no streams now"));
    const TiXmlElement* setup = childNamed(p_exchange.request, "StreamSetup");
    // Each step passes a missing parent on as null, so one test below covers an absent
    // StreamSetup, Stream, Transport or Protocol.
    const TiXmlElement* stream = setup ? childNamed(*setup, "Stream") : nullptr;
    const TiXmlElement* transport = setup ? childNamed(*setup, "Transport") : nullptr;
    const TiXmlElement* protocol = transport ? childNamed(*transport, "Protocol") : nullptr;
    if (!stream || !protocol)
        return p_exchange.fail(senderFault("ter:InvalidArgs", nullptr, "StreamSetup needs a Stream and a Transport"));
    // The values are compared exactly, including upper and lower case.
    const std::string kind = textOf(*stream);
    const std::string over = textOf(*protocol);
    if (kind != "RTP-Unicast")
        return p_exchange.fail(senderFault("ter:InvalidArgVal", "ter:InvalidStreamSetup",
                                           "the device streams RTP-Unicast only"));
    // One address serves them all: the client picks UDP or the RTSP
    // connection in its SETUP.
    if (over != "UDP" && over != "TCP" && over != "RTSP")
        return p_exchange.fail(senderFault("ter:InvalidArgVal", "ter:InvalidStreamSetup",
                                           "the device streams over UDP, TCP or RTSP, not " + over));
    // The host is the one in the exchange's base address, with its port replaced by that of the
    // RTSP server. The encoder's path follows the port directly and so needs its own leading
    // slash.
    p_exchange.body.start("trt:GetStreamUriResponse").start("trt:MediaUri")
        .leaf("tt:Uri", "rtsp://" + hostWithoutPort(p_exchange.base) + ":" + std::to_string(port) + encoder.path)
        .leaf("tt:InvalidAfterConnect", "false").leaf("tt:InvalidAfterReboot", "false").leaf("tt:Timeout", "PT0S")
        .end().end();
    return true;
}

// A handler that always fails, for requests about audio. The receiver fault says that the device
// lacks the function, not that the request was malformed.
bool noAudio(Exchange& p_exchange)
{
    return p_exchange.fail(receiverFault("ter:ActionNotSupported", "ter:AudioNotSupported", "the device has no audio"));
}

}  // namespace sensoronvif
