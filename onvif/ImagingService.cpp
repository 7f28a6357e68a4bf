// The Imaging service: each operation finds its video source and lets the
// channel do the work under the channel's lock.
#include <tinyxml.h>

#include "Services.h"
#include "XsdValues.h"

namespace sensoronvif {

namespace {

// The channel a request names, or the fault that it names none.
ImagingChannel* sourceOf(Exchange& p_exchange)
{
    ImagingChannel* channel = imagingSourceOf(p_exchange.device, p_exchange.request);
    if (!channel && !childNamed(p_exchange.request, "VideoSourceToken"))
        p_exchange.fail(senderFault("ter:InvalidArgs", nullptr, "VideoSourceToken is missing"));
    else if (!channel)
        p_exchange.fail(noSource());
    return channel;
}

void writePreset(XmlWriter& p_out, const SchemePreset& p_preset)
{
    p_out.start("timg:Preset").attribute("token", p_preset.token).attribute("type", p_preset.type);
    p_out.leaf("timg:Name", p_preset.name).end();
}

// A reading: what the channel writes, in the response element (and the
// element inside it, if any).
template <typename Write>
bool answer(Exchange& p_exchange, const char* p_szResponse, const char* p_szInner, Write p_write)
{
    ImagingChannel* channel = sourceOf(p_exchange);
    if (!channel)
        return false;
    std::lock_guard<std::mutex> lock(channel->mutex());
    p_exchange.body.start(p_szResponse);
    if (p_szInner)
        p_exchange.body.start(p_szInner);
    p_write(*channel, p_exchange.body);
    if (p_szInner)
        p_exchange.body.end();
    p_exchange.body.end();
    return true;
}

// An action: done by the channel, answered by an empty response element.
template <typename Act>
bool act(Exchange& p_exchange, const char* p_szResponse, Act p_act)
{
    ImagingChannel* channel = sourceOf(p_exchange);
    if (!channel)
        return false;
    std::lock_guard<std::mutex> lock(channel->mutex());
    if (!p_act(*channel, p_exchange.fault))
        return false;
    p_exchange.body.start(p_szResponse).end();
    return true;
}

// A parameter an action cannot go without.
const TiXmlElement* required(Exchange& p_exchange, const char* p_szName)
{
    const TiXmlElement* element = childNamed(p_exchange.request, p_szName);
    if (!element)
        p_exchange.fail(senderFault("ter:InvalidArgs", nullptr, std::string(p_szName) + " is missing"));
    return element;
}

}  // namespace

ImagingChannel* imagingSourceOf(const DeviceContext& p_device, const TiXmlElement& p_request)
{
    const auto& channels = p_device.channels;
    const TiXmlElement* token = childNamed(p_request, "VideoSourceToken");
    if (!token)
        return channels.size() == 1 ? channels.front().get() : nullptr;
    const std::string name = textOf(*token);
    for (const auto& channel : channels) {
        if (channel->sourceToken() == name)
            return channel.get();
    }
    return nullptr;
}

void writeImagingServiceCapabilities(const Exchange& p_exchange, XmlWriter& p_out)
{
    bool bStabilization = false;
    for (const auto& channel : p_exchange.device.channels)
        bStabilization = bStabilization || channel->offersImageStabilization();
    p_out.start("timg:Capabilities")
        .attribute("ImageStabilization", bStabilization ? "true" : "false")
        .attribute("Presets", "true")
        .attribute("AdaptablePreset", "false")
        .end();
}

bool getImagingServiceCapabilities(Exchange& p_exchange)
{
    p_exchange.body.start("timg:GetServiceCapabilitiesResponse");
    writeImagingServiceCapabilities(p_exchange, p_exchange.body);
    p_exchange.body.end();
    return true;
}

bool getImagingSettings(Exchange& p_exchange)
{
    ImagingChannel* channel = sourceOf(p_exchange);
    if (!channel)
        return false;
    std::shared_ptr<ImagingChannel::SettingsReading> reading;
    {
        std::lock_guard<std::mutex> lock(channel->mutex());
        reading = std::make_shared<ImagingChannel::SettingsReading>(channel->readSettings());
    }
    p_exchange.writeLater = [reading](XmlWriter& p_out) {
        p_out.start("timg:GetImagingSettingsResponse").start("timg:ImagingSettings");
        ImagingChannel::writeSettings(*reading, p_out);
        p_out.end().end();
    };
    return true;
}

bool setImagingSettings(Exchange& p_exchange)
{
    const TiXmlElement* settings = required(p_exchange, "ImagingSettings");
    if (!settings)
        return false;
    // ONVIF treats settings as persistent unless the client says otherwise.
    bool bPersist = true;
    const TiXmlElement* persistence = childNamed(p_exchange.request, "ForcePersistence");
    if (persistence && !parseXsdBoolean(textOf(*persistence), bPersist))
        return p_exchange.fail(senderFault("ter:InvalidArgVal", nullptr, "ForcePersistence is true or false"));
    return act(p_exchange, "timg:SetImagingSettingsResponse", [&](ImagingChannel& p_channel, Fault& p_fault) {
        if (!p_channel.applySettings(*settings, bPersist, p_fault))
            return false;
        if (bPersist)
            p_exchange.savedChannel = p_channel.channel().channelId;
        return true;
    });
}

bool getImagingOptions(Exchange& p_exchange)
{
    return answer(p_exchange, "timg:GetOptionsResponse", "timg:ImagingOptions",
                  [](const ImagingChannel& p_channel, XmlWriter& p_out) { p_channel.writeOptions(p_out); });
}

bool getMoveOptions(Exchange& p_exchange)
{
    return answer(p_exchange, "timg:GetMoveOptionsResponse", "timg:MoveOptions",
                  [](const ImagingChannel& p_channel, XmlWriter& p_out) { p_channel.writeMoveOptions(p_out); });
}

bool moveFocus(Exchange& p_exchange)
{
    const TiXmlElement* focus = required(p_exchange, "Focus");
    if (!focus)
        return false;
    return act(p_exchange, "timg:MoveResponse",
               [&](ImagingChannel& p_channel, Fault& p_fault) { return p_channel.move(*focus, p_fault); });
}

bool stopFocus(Exchange& p_exchange)
{
    return act(p_exchange, "timg:StopResponse",
               [](ImagingChannel& p_channel, Fault& p_fault) { return p_channel.stop(p_fault); });
}

bool getImagingStatus(Exchange& p_exchange)
{
    return answer(p_exchange, "timg:GetStatusResponse", "timg:Status",
                  [](const ImagingChannel& p_channel, XmlWriter& p_out) { p_channel.writeStatus(p_out); });
}

bool getPresets(Exchange& p_exchange)
{
    return answer(p_exchange, "timg:GetPresetsResponse", nullptr, [](const ImagingChannel& p_channel, XmlWriter& p_out) {
        for (const SchemePreset& preset : p_channel.presets())
            writePreset(p_out, preset);
    });
}

bool getCurrentPreset(Exchange& p_exchange)
{
    return answer(p_exchange, "timg:GetCurrentPresetResponse", nullptr,
                  [](const ImagingChannel& p_channel, XmlWriter& p_out) {
                      SchemePreset preset;
                      if (p_channel.currentPreset(preset))
                          writePreset(p_out, preset);
                  });
}

bool setCurrentPreset(Exchange& p_exchange)
{
    const TiXmlElement* token = required(p_exchange, "PresetToken");
    if (!token)
        return false;
    return act(p_exchange, "timg:SetCurrentPresetResponse", [&](ImagingChannel& p_channel, Fault& p_fault) {
        return p_channel.selectPreset(textOf(*token), p_fault);
    });
}

}  // namespace sensoronvif
