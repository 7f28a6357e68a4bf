// One request from body to answer: the checks a body passes before TinyXML
// sees it, the SOAP envelope, the security token, and the operation table
// of the three services.
#include "sensorcontroller/onvif/OnvifDevice.h"

#include <stdlib.h>

#include <tinyxml.h>

#include "ImagingChannel.h"
#include "Services.h"
#include "Soap.h"
#include "WsSecurity.h"
#include "Discovery.h"
#include "sensorcontroller/ISensorController.h"

namespace sensoronvif {

const char* const OnvifDevice::kDeviceServicePath = "/onvif/device_service";
const char* const OnvifDevice::kMediaServicePath = "/onvif/media_service";
const char* const OnvifDevice::kImagingServicePath = "/onvif/imaging_service";

namespace {

// The most user schemes a channel may have, as the controller bounds them.
const unsigned kMaxSchemes = 64;
const unsigned kDefaultSchemes = 4;

struct OperationRow {
    const char* path;       // the service's path
    const char* uri;        // the operation's namespace
    const char* name;       // its local name
    bool preAuthentication; // answered without a token (the standard's PRE_AUTH class)
    bool controllers;       // reaches a channel's controller (OnvifDevice::touchesControllers)
    bool changes;           // may change a controller's state (OnvifControllerGate::run)
    Operation run;
};

// clang-format off
const OperationRow s_operations[] = {
    {OnvifDevice::kDeviceServicePath,  ns::kDevice,  "GetSystemDateAndTime",   true,  false, false, getSystemDateAndTime},
    {OnvifDevice::kDeviceServicePath,  ns::kDevice,  "GetCapabilities",        true,  false, false, getCapabilities},
    {OnvifDevice::kDeviceServicePath,  ns::kDevice,  "GetServices",            true,  false, false, getServices},
    {OnvifDevice::kDeviceServicePath,  ns::kDevice,  "GetDeviceInformation",   false, false, false, getDeviceInformation},
    {OnvifDevice::kDeviceServicePath,  ns::kDevice,  "GetScopes",              false, false, false, getScopes},
    {OnvifDevice::kDeviceServicePath,  ns::kDevice,  "GetDiscoveryMode",       false, false, false, getDiscoveryMode},
    {OnvifDevice::kDeviceServicePath,  ns::kDevice,  "SetDiscoveryMode",       false, false, false, setDiscoveryMode},
    {OnvifDevice::kMediaServicePath,   ns::kMedia,   "GetServiceCapabilities", true,  false, false, getMediaServiceCapabilities},
    {OnvifDevice::kMediaServicePath,   ns::kMedia,   "GetProfiles",            false, false, false, getProfiles},
    {OnvifDevice::kMediaServicePath,   ns::kMedia,   "GetProfile",             false, false, false, getProfile},
    {OnvifDevice::kMediaServicePath,   ns::kMedia,   "GetVideoSources",        false, false, false, getVideoSources},
    {OnvifDevice::kMediaServicePath,   ns::kMedia,   "GetSnapshotUri",         false, false, false, getSnapshotUri},
    {OnvifDevice::kMediaServicePath,   ns::kMedia,   "GetVideoSourceConfigurations", false, false, false, getVideoSourceConfigurations},
    {OnvifDevice::kMediaServicePath,   ns::kMedia,   "GetVideoSourceConfiguration",  false, false, false, getVideoSourceConfiguration},
    {OnvifDevice::kMediaServicePath,   ns::kMedia,   "GetVideoSourceConfigurationOptions", false, false, false, getVideoSourceConfigurationOptions},
    {OnvifDevice::kMediaServicePath,   ns::kMedia,   "GetVideoEncoderConfigurations", false, false, false, getVideoEncoderConfigurations},
    {OnvifDevice::kMediaServicePath,   ns::kMedia,   "GetVideoEncoderConfiguration",  false, false, false, getVideoEncoderConfiguration},
    {OnvifDevice::kMediaServicePath,   ns::kMedia,   "GetCompatibleVideoEncoderConfigurations", false, false, false, getCompatibleVideoEncoderConfigurations},
    {OnvifDevice::kMediaServicePath,   ns::kMedia,   "GetVideoEncoderConfigurationOptions", false, false, false, getVideoEncoderConfigurationOptions},
    {OnvifDevice::kMediaServicePath,   ns::kMedia,   "SetVideoEncoderConfiguration",  false, false, false, setVideoEncoderConfiguration},
    {OnvifDevice::kMediaServicePath,   ns::kMedia,   "GetGuaranteedNumberOfVideoEncoderInstances", false, false, false, getGuaranteedNumberOfVideoEncoderInstances},
    {OnvifDevice::kMediaServicePath,   ns::kMedia,   "GetStreamUri",           false, false, false, getStreamUri},
    {OnvifDevice::kMediaServicePath,   ns::kMedia,   "GetAudioSources",        false, false, false, noAudio},
    {OnvifDevice::kMediaServicePath,   ns::kMedia,   "GetAudioSourceConfigurations", false, false, false, noAudio},
    {OnvifDevice::kMediaServicePath,   ns::kMedia,   "GetAudioEncoderConfigurations", false, false, false, noAudio},
    {OnvifDevice::kMediaServicePath,   ns::kMedia,   "GetAudioOutputs",        false, false, false, noAudio},
    {OnvifDevice::kImagingServicePath, ns::kImaging, "GetServiceCapabilities", true,  false, false, getImagingServiceCapabilities},
    {OnvifDevice::kImagingServicePath, ns::kImaging, "GetImagingSettings",     false, true,  false, getImagingSettings},
    {OnvifDevice::kImagingServicePath, ns::kImaging, "SetImagingSettings",     false, true,  true,  setImagingSettings},
    {OnvifDevice::kImagingServicePath, ns::kImaging, "GetOptions",             false, true,  false, getImagingOptions},
    {OnvifDevice::kImagingServicePath, ns::kImaging, "GetMoveOptions",         false, true,  false, getMoveOptions},
    {OnvifDevice::kImagingServicePath, ns::kImaging, "Move",                   false, true,  true,  moveFocus},
    {OnvifDevice::kImagingServicePath, ns::kImaging, "Stop",                   false, true,  true,  stopFocus},
    {OnvifDevice::kImagingServicePath, ns::kImaging, "GetStatus",              false, true,  false, getImagingStatus},
    {OnvifDevice::kImagingServicePath, ns::kImaging, "GetPresets",             false, true,  false, getPresets},
    {OnvifDevice::kImagingServicePath, ns::kImaging, "GetCurrentPreset",       false, true,  false, getCurrentPreset},
    {OnvifDevice::kImagingServicePath, ns::kImaging, "SetCurrentPreset",       false, true,  true,  setCurrentPreset},
};
// clang-format on

// Header blocks whose meaning the device knows: the token, and addressing
// it may ignore.
bool isUnderstood(const TiXmlElement& p_block)
{
    std::string uri;
    if (!namespaceOf(p_block, uri))
        return false;
    return uri == ns::kWsse || uri == ns::kWsa || uri == ns::kWsa2004;
}

bool mustBeUnderstood(const TiXmlElement& p_block)
{
    std::string value;
    return qualifiedAttribute(p_block, ns::kSoap, "mustUnderstand", value) && (value == "true" || value == "1");
}

// A Host header fit to stand in an address: a name, an IPv4 or bracketed
// IPv6 address, an optional port.
bool isPlainHost(const std::string& p_host)
{
    if (p_host.empty() || p_host.size() > 255)
        return false;
    for (char c : p_host) {
        bool bOk = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                   c == '-' || c == ':' || c == '[' || c == ']';
        if (!bOk)
            return false;
    }
    return true;
}

OnvifResponse faultResponse(const Fault& p_fault, int p_nStatus = 0)
{
    OnvifResponse response;
    response.status = p_nStatus ? p_nStatus : httpStatusOf(p_fault);
    response.body = faultEnvelope(p_fault);
    response.note = p_fault.reason;
    return response;
}

// "key=value" of a module's "a=1;b=2" parameters; false when absent or not a number.
bool parameterNumber(const std::string& p_parameters, const char* p_szName, int& p_nValue)
{
    const std::string name = std::string(p_szName) + "=";
    size_t at = 0;
    while (at < p_parameters.size()) {
        size_t end = p_parameters.find(';', at);
        if (end == std::string::npos)
            end = p_parameters.size();
        if (p_parameters.compare(at, name.size(), name) == 0) {
            const std::string value = p_parameters.substr(at + name.size(), end - at - name.size());
            if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos)
                return false;
            p_nValue = atoi(value.c_str());
            return true;
        }
        at = end + 1;
    }
    return false;
}

// A token not accepted: a correctly signed request is never told it is not
// authorised for what the device could not check (a new token will pass).
OnvifResponse tokenRefusal(TokenVerdict p_verdict, const std::string& p_why)
{
    if (p_verdict == TokenVerdict::Unsure) {
        OnvifResponse busy = OnvifDevice::busyResponse();
        busy.note = "not checked: " + p_why;
        return busy;
    }
    OnvifResponse refused = faultResponse(notAuthorized());
    refused.note = "refused: " + p_why;
    return refused;
}

}  // namespace

// A well-formed request taken apart: its header, its operation and that
// operation's row of the table.
struct ParsedRequest {
    TiXmlDocument document;
    const TiXmlElement* header = nullptr;
    const TiXmlElement* operation = nullptr;
    const OperationRow* row = nullptr;  // null: no operation of the service by that name
};

struct OnvifDevice::Impl {
    explicit Impl(const OnvifSetup& p_setup)
        : setup(p_setup),
          tokens(setup.users, setup.limits.freshnessSeconds, setup.limits.nonceCapacity),
          context{setup, channels, streams}
    {
        for (size_t i = 0; i < setup.channels.size(); ++i) {
            if (setup.channels[i].controller)
                channels.emplace_back(new ImagingChannel(setup.channels[i], channels.size()));
        }
        streams.encoders = defaultVideoEncoders(setup.channels);
    }

    // How the operations that reach a controller are run: (channelId,
    // changes, operation, reply) as OnvifChannelGate::runOn.
    typedef std::function<bool(int, bool, const std::function<OnvifResponse()>&, OnvifResponse&)> GateRunner;

    // False with the fault to answer in p_refusal.
    bool parse(const OnvifRequest& p_request, ParsedRequest& p_parsed, OnvifResponse& p_refusal) const;
    OnvifResponse handle(const OnvifRequest& p_request, const GateRunner* p_gate);

    OnvifSetup setup;
    std::vector<std::unique_ptr<ImagingChannel> > channels;
    UsernameTokenCheck tokens;
    StreamState streams;
    DeviceContext context;
};

bool OnvifDevice::Impl::parse(const OnvifRequest& p_request, ParsedRequest& p_parsed, OnvifResponse& p_refusal) const
{
    auto refuse = [&](const OnvifResponse& p_response) {
        p_refusal = p_response;
        return false;
    };
    const char* szService = nullptr;
    for (const char* szPath : {kDeviceServicePath, kMediaServicePath, kImagingServicePath}) {
        if (p_request.path == szPath)
            szService = szPath;
    }
    if (!szService)
        return refuse(faultResponse(actionNotSupported("no ONVIF service at this path"), 404));
    if (p_request.body.size() > setup.limits.maxRequestBytes)
        return refuse(faultResponse(senderFault("ter:InvalidArgs", nullptr,
                                                "a request is at most " +
                                                    std::to_string(setup.limits.maxRequestBytes) + " bytes"),
                                    413));
    std::string problem;
    if (!prescanXml(p_request.body, setup.limits.maxDepth, problem))
        return refuse(faultResponse(senderFault("ter:WellFormed", nullptr, "the request holds " + problem)));

    TiXmlDocument& document = p_parsed.document;
    document.Parse(p_request.body.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error() || !document.RootElement())
        return refuse(faultResponse(senderFault("ter:WellFormed", nullptr,
                                                std::string("the request is not well-formed XML: ") +
                                                    document.ErrorDesc())));
    const TiXmlElement& root = *document.RootElement();
    if (!isNamed(root, ns::kSoap, "Envelope"))
        return refuse(faultResponse(Fault{Fault::VersionMismatch, "", "", "a SOAP 1.2 envelope is expected"}));

    const TiXmlElement* header = nullptr;
    const TiXmlElement* body = nullptr;
    for (const TiXmlElement* part = root.FirstChildElement(); part; part = part->NextSiblingElement()) {
        if (!header && !body && isNamed(*part, ns::kSoap, "Header"))
            header = part;
        else if (!body && isNamed(*part, ns::kSoap, "Body"))
            body = part;
        else
            return refuse(
                faultResponse(senderFault("ter:InvalidArgs", nullptr, "an envelope holds a Header and a Body")));
    }
    if (!body)
        return refuse(faultResponse(senderFault("ter:InvalidArgs", nullptr, "the envelope has no Body")));
    for (const TiXmlElement* block = header ? header->FirstChildElement() : nullptr; block;
         block = block->NextSiblingElement()) {
        if (mustBeUnderstood(*block) && !isUnderstood(*block))
            return refuse(faultResponse(Fault{Fault::MustUnderstand, "", "",
                                              "header block " + localName(*block) + " is not understood"}));
    }
    const TiXmlElement* operation = body->FirstChildElement();
    if (!operation || operation->NextSiblingElement())
        return refuse(faultResponse(senderFault("ter:InvalidArgs", nullptr, "the Body holds one operation")));

    std::string uri;
    if (namespaceOf(*operation, uri)) {
        const std::string name = localName(*operation);
        for (const OperationRow& candidate : s_operations) {
            if (candidate.path == szService && uri == candidate.uri && name == candidate.name)
                p_parsed.row = &candidate;
        }
    }
    p_parsed.header = header;
    p_parsed.operation = operation;
    return true;
}

OnvifResponse OnvifDevice::Impl::handle(const OnvifRequest& p_request, const GateRunner* p_gate)
{
    ParsedRequest parsed;
    OnvifResponse refusal;
    if (!parse(p_request, parsed, refusal))
        return refusal;
    const OperationRow* row = parsed.row;
    const bool bSigned = !row || !row->preAuthentication;
    // The token's form, digest and freshness before any lock: computation only.
    UsernameTokenCheck::Signed token;
    if (bSigned) {
        std::string why;
        TokenVerdict verdict = tokens.check(parsed.header, p_request.now, token, why);
        if (verdict != TokenVerdict::Accepted)
            return tokenRefusal(verdict, why);
    }
    if (!row)
        return faultResponse(actionNotSupported(localName(*parsed.operation) + " is not offered by this service"));

    const std::string base = "http://" + (isPlainHost(p_request.host) ? p_request.host : setup.defaultHost);
    Exchange exchange(context, *parsed.operation, p_request.now, base);
    // The nonce is remembered only once the operation may run, so that a
    // client told the device is busy may send the same signed request again
    // (its nonce is not spent on an answer it never got).
    bool bRan = false, bRefused = false;
    auto operation = [&]() -> OnvifResponse {
        OnvifResponse found;
        if (bSigned) {
            std::string why;
            TokenVerdict verdict = tokens.remember(token, p_request.now, why);
            if (verdict != TokenVerdict::Accepted) {
                refusal = tokenRefusal(verdict, why);
                bRefused = true;
                return found;
            }
        }
        bRan = row->run(exchange);
        found.savedChannel = exchange.savedChannel;
        return found;
    };
    if (!p_gate || !row->controllers) {
        operation();
    } else {
        const ImagingChannel* channel = imagingSourceOf(context, *parsed.operation);
        OnvifResponse found;
        if (!(*p_gate)(channel ? channel->channel().channelId : 0, row->changes, operation, found))
            return OnvifDevice::busyResponse();
    }
    if (bRefused)
        return refusal;
    if (!bRan)
        return faultResponse(exchange.fault);
    // Written with the controllers let go, from what the operation gathered.
    if (exchange.writeLater)
        exchange.writeLater(exchange.body);
    OnvifResponse response;
    response.body = envelope(exchange.body.finish());
    response.savedChannel = exchange.savedChannel;
    return response;
}

namespace {

// Whatever the request meets (out of memory, most likely), the client gets
// a fault and the host its thread back.
template <typename Work>
OnvifResponse guarded(Work work)
{
    try {
        return work();
    } catch (...) {
        try {
            return faultResponse(receiverFault("ter:Action", nullptr, "the device could not answer"));
        } catch (...) {
            OnvifResponse response;
            response.status = 500;
            response.body.clear();
            return response;
        }
    }
}

}  // namespace

OnvifDevice::OnvifDevice(const OnvifSetup& setup) : m_impl(new Impl(setup)) {}

OnvifDevice::~OnvifDevice() = default;

OnvifControllerGate::~OnvifControllerGate() = default;

OnvifChannelGate::~OnvifChannelGate() = default;

bool OnvifChannelGate::run(bool changes, const std::function<OnvifResponse()>& operation, OnvifResponse& reply)
{
    return runOn(0, changes, operation, reply);
}

OnvifResponse OnvifDevice::handle(const OnvifRequest& request)
{
    return guarded([&] { return m_impl->handle(request, nullptr); });
}

OnvifResponse OnvifDevice::handle(const OnvifRequest& request, OnvifControllerGate& gate)
{
    return guarded([&] {
        const Impl::GateRunner runner = [&gate](int, bool changes, const std::function<OnvifResponse()>& operation,
                                                OnvifResponse& reply) { return gate.run(changes, operation, reply); };
        return m_impl->handle(request, &runner);
    });
}

OnvifResponse OnvifDevice::handle(const OnvifRequest& request, OnvifChannelGate& gate)
{
    return guarded([&] {
        const Impl::GateRunner runner = [&gate](int channelId, bool changes,
                                                const std::function<OnvifResponse()>& operation, OnvifResponse& reply) {
            return gate.runOn(channelId, changes, operation, reply);
        };
        return m_impl->handle(request, &runner);
    });
}

bool OnvifDevice::touchesControllers(const OnvifRequest& request) const
{
    try {
        ParsedRequest parsed;
        OnvifResponse refusal;
        return m_impl->parse(request, parsed, refusal) && parsed.row && parsed.row->controllers;
    } catch (...) {
        return true;  // unsure: the host's lock costs a wait, never a race
    }
}

void OnvifDevice::refreshStyles()
{
    for (auto& channel : m_impl->channels) {
        std::lock_guard<std::mutex> lock(channel->mutex());
        channel->refresh();
    }
}

std::vector<OnvifVideoEncoder> OnvifDevice::videoEncoders() const
{
    std::lock_guard<std::mutex> lock(m_impl->streams.mutex);
    return m_impl->streams.encoders;
}

void OnvifDevice::onEncoderChange(std::function<void(const OnvifVideoEncoder&)> listener)
{
    std::lock_guard<std::mutex> lock(m_impl->streams.mutex);
    m_impl->streams.listener = std::move(listener);
}

bool OnvifDevice::discoverable() const
{
    std::lock_guard<std::mutex> lock(m_impl->streams.mutex);
    return m_impl->streams.discoverable;
}

std::string OnvifDevice::discoveryReply(const std::string& datagram, const std::string& xaddrs)
{
    try {
        if (!discoverable())
            return std::string();
        return answerDiscovery(datagram, discoveryIdentity(m_impl->setup, xaddrs));
    } catch (...) {
        return std::string();
    }
}

std::string OnvifDevice::discoveryHello(const std::string& xaddrs)
{
    try {
        return discoverable() ? helloMessage(discoveryIdentity(m_impl->setup, xaddrs)) : std::string();
    } catch (...) {
        return std::string();
    }
}

std::string OnvifDevice::discoveryBye()
{
    try {
        return discoverable() ? byeMessage(discoveryIdentity(m_impl->setup, std::string())) : std::string();
    } catch (...) {
        return std::string();
    }
}

OnvifResponse OnvifDevice::busyResponse()
{
    try {
        return faultResponse(receiverFault("ter:Action", nullptr, "the device is busy with another request; try again"));
    } catch (...) {
        OnvifResponse response;
        response.status = 500;
        return response;
    }
}

OnvifChannel channelFromModule(ISensorController& controller, int channelId, const ModuleConfigure& module)
{
    OnvifChannel channel;
    channel.controller = &controller;
    channel.channelId = channelId;
    u32 schemes = kDefaultSchemes;
    const std::string detail = module.getDetail();
    if (0 == getDetailFieldTou32(detail.c_str(), "max_scheme", &schemes))
        channel.schemeCount = schemes > kMaxSchemes ? kMaxSchemes : schemes;
    else
        channel.schemeCount = kDefaultSchemes;
    const std::string parameters = module.getParameters();
    parameterNumber(parameters, "width", channel.width);
    parameterNumber(parameters, "height", channel.height);
    parameterNumber(parameters, "fps", channel.frameRate);
    return channel;
}

OnvifDeviceInformation informationFromMachine(const MachineInfo& machine)
{
    OnvifDeviceInformation information;
    information.model = machine.getHardwareModel();
    information.hardwareId = machine.getHardwareCode();
    return information;
}

std::vector<OnvifVideoEncoder> defaultVideoEncoders(const std::vector<OnvifChannel>& channels)
{
    std::vector<OnvifVideoEncoder> encoders;
    size_t source = 0;
    for (const OnvifChannel& channel : channels) {
        if (!channel.controller)
            continue;
        const size_t n = ++source;
        for (OnvifVideoEncoder::Encoding encoding : {OnvifVideoEncoder::H264, OnvifVideoEncoder::JPEG}) {
            const EncoderOptions options = encoderOptionsFor(channel, encoding);
            if (options.resolutions.empty())
                continue;
            OnvifVideoEncoder encoder;
            const bool bH264 = encoding == OnvifVideoEncoder::H264;
            encoder.token = "VideoEncoderConfiguration_" + std::to_string(n) + (bH264 ? "" : "_JPEG");
            encoder.profile = "Profile_" + std::to_string(n) + (bH264 ? "" : "_JPEG");
            encoder.path = "/channel/" + std::to_string(n) + (bH264 ? "/h264" : "/jpeg");
            encoder.channelId = channel.channelId;
            encoder.source = n - 1;
            encoder.encoding = encoding;
            encoder.width = options.resolutions.front().first;
            encoder.height = options.resolutions.front().second;
            encoder.frameRate = options.maxFrameRate;
            encoder.govLength = options.maxFrameRate;  // a key frame a second
            encoders.push_back(encoder);
        }
    }
    return encoders;
}

}  // namespace sensoronvif
