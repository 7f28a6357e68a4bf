// The Imaging service: each operation finds its video source and lets the
// channel do the work under the channel's lock.
#include <tinyxml.h>

#include "Services.h"
#include "XsdValues.h"

namespace sensoronvif {

namespace {

// The channel a request names. A client that leaves the token out of a
// request to a one-source device means that source.
ImagingChannel* sourceOf(Exchange& p_exchange)
{
    const auto& channels = p_exchange.device.channels;
    const TiXmlElement* token = childNamed(p_exchange.request, "VideoSourceToken");
    if (!token) {
        if (channels.size() == 1)
            return channels.front().get();
        p_exchange.fail(senderFault("ter:InvalidArgs", nullptr, "VideoSourceToken is missing"));
        return nullptr;
    }
    const std::string name = textOf(*token);
    for (const auto& channel : channels) {
        if (channel->sourceToken() == name)
            return channel.get();
    }
    p_exchange.fail(noSource());
    return nullptr;
}

void writePreset(XmlWriter& p_out, const SchemePreset& p_preset)
{
    p_out.start("timg:Preset").attribute("token", p_preset.token).attribute("type", p_preset.type);
    p_out.leaf("timg:Name", p_preset.name).end();
}

}  // namespace

void writeImagingServiceCapabilities(const Exchange& p_exchange, XmlWriter& p_out)
{
    bool bStabilization = false;
    for (const auto& channel : p_exchange.device.channels) {
        std::lock_guard<std::mutex> lock(channel->mutex());
        bStabilization = bStabilization || channel->offersImageStabilization();
    }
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
    std::lock_guard<std::mutex> lock(channel->mutex());
    p_exchange.body.start("timg:GetImagingSettingsResponse").start("timg:ImagingSettings");
    channel->writeSettings(p_exchange.body);
    p_exchange.body.end().end();
    return true;
}

bool setImagingSettings(Exchange& p_exchange)
{
    ImagingChannel* channel = sourceOf(p_exchange);
    if (!channel)
        return false;
    const TiXmlElement* settings = childNamed(p_exchange.request, "ImagingSettings");
    if (!settings)
        return p_exchange.fail(senderFault("ter:InvalidArgs", nullptr, "ImagingSettings is missing"));
    // ONVIF treats settings as persistent unless the client says otherwise.
    bool bPersist = true;
    const TiXmlElement* persistence = childNamed(p_exchange.request, "ForcePersistence");
    if (persistence && !parseXsdBoolean(textOf(*persistence), bPersist))
        return p_exchange.fail(senderFault("ter:InvalidArgVal", nullptr, "ForcePersistence is true or false"));
    std::lock_guard<std::mutex> lock(channel->mutex());
    if (!channel->applySettings(*settings, bPersist, p_exchange.fault))
        return false;
    p_exchange.body.start("timg:SetImagingSettingsResponse").end();
    return true;
}

bool getImagingOptions(Exchange& p_exchange)
{
    ImagingChannel* channel = sourceOf(p_exchange);
    if (!channel)
        return false;
    std::lock_guard<std::mutex> lock(channel->mutex());
    p_exchange.body.start("timg:GetOptionsResponse").start("timg:ImagingOptions");
    channel->writeOptions(p_exchange.body);
    p_exchange.body.end().end();
    return true;
}

bool getMoveOptions(Exchange& p_exchange)
{
    ImagingChannel* channel = sourceOf(p_exchange);
    if (!channel)
        return false;
    std::lock_guard<std::mutex> lock(channel->mutex());
    p_exchange.body.start("timg:GetMoveOptionsResponse").start("timg:MoveOptions");
    channel->writeMoveOptions(p_exchange.body);
    p_exchange.body.end().end();
    return true;
}

bool moveFocus(Exchange& p_exchange)
{
    ImagingChannel* channel = sourceOf(p_exchange);
    if (!channel)
        return false;
    const TiXmlElement* focus = childNamed(p_exchange.request, "Focus");
    if (!focus)
        return p_exchange.fail(senderFault("ter:InvalidArgs", nullptr, "Focus is missing"));
    std::lock_guard<std::mutex> lock(channel->mutex());
    if (!channel->move(*focus, p_exchange.fault))
        return false;
    p_exchange.body.start("timg:MoveResponse").end();
    return true;
}

bool stopFocus(Exchange& p_exchange)
{
    ImagingChannel* channel = sourceOf(p_exchange);
    if (!channel)
        return false;
    std::lock_guard<std::mutex> lock(channel->mutex());
    if (!channel->stop(p_exchange.fault))
        return false;
    p_exchange.body.start("timg:StopResponse").end();
    return true;
}

bool getImagingStatus(Exchange& p_exchange)
{
    ImagingChannel* channel = sourceOf(p_exchange);
    if (!channel)
        return false;
    std::lock_guard<std::mutex> lock(channel->mutex());
    p_exchange.body.start("timg:GetStatusResponse").start("timg:Status");
    channel->writeStatus(p_exchange.body);
    p_exchange.body.end().end();
    return true;
}

bool getPresets(Exchange& p_exchange)
{
    ImagingChannel* channel = sourceOf(p_exchange);
    if (!channel)
        return false;
    std::lock_guard<std::mutex> lock(channel->mutex());
    p_exchange.body.start("timg:GetPresetsResponse");
    for (const SchemePreset& preset : channel->presets())
        writePreset(p_exchange.body, preset);
    p_exchange.body.end();
    return true;
}

bool getCurrentPreset(Exchange& p_exchange)
{
    ImagingChannel* channel = sourceOf(p_exchange);
    if (!channel)
        return false;
    std::lock_guard<std::mutex> lock(channel->mutex());
    p_exchange.body.start("timg:GetCurrentPresetResponse");
    SchemePreset preset;
    if (channel->currentPreset(preset))
        writePreset(p_exchange.body, preset);
    p_exchange.body.end();
    return true;
}

bool setCurrentPreset(Exchange& p_exchange)
{
    ImagingChannel* channel = sourceOf(p_exchange);
    if (!channel)
        return false;
    const TiXmlElement* token = childNamed(p_exchange.request, "PresetToken");
    if (!token)
        return p_exchange.fail(senderFault("ter:InvalidArgs", nullptr, "PresetToken is missing"));
    std::lock_guard<std::mutex> lock(channel->mutex());
    if (!channel->selectPreset(textOf(*token), p_exchange.fault))
        return false;
    p_exchange.body.start("timg:SetCurrentPresetResponse").end();
    return true;
}

}  // namespace sensoronvif
