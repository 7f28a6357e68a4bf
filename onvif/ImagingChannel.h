#ifndef SENSOR_ONVIF_IMAGINGCHANNEL_H
#define SENSOR_ONVIF_IMAGINGCHANNEL_H

// One channel as an ONVIF video source: its imaging settings and options
// through the mapping table (ImagingChannel.cpp), its focus lens
// (ImagingChannel_focus.cpp) and its schemes as presets
// (ImagingChannel_presets.cpp). It reaches the controller only through the
// public interface, as a camera application does.

#include <stddef.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ImagingMap.h"
#include "Soap.h"
#include "StyleOffers.h"
#include "sensorcontroller/onvif/OnvifTypes.h"

class ISensorController;
class TiXmlElement;

namespace sensoronvif {

class XmlWriter;

// An imaging preset: one user scheme.
struct SchemePreset {
    std::string token;  // "Scheme1" is scheme 0
    std::string name;   // its number, and what chooses it in the scheme mode
    std::string type;   // timg:ImagingPresetType
};

class ImagingChannel {
public:
    ImagingChannel(const OnvifChannel& p_channel, size_t p_nIndex);

    // Reads the fitted style again and works out what each field offers.
    void refresh();

    ISensorController& controller() const { return *m_channel.controller; }
    const OnvifChannel& channel() const { return m_channel; }
    // "VideoSource_1" for the first channel.
    const std::string& sourceToken() const { return m_sourceToken; }
    size_t number() const { return m_nIndex + 1; }
    // Read without the channel's lock: the capability listings answer while
    // an operation holds the channel.
    bool offersImageStabilization() const { return m_bStabilization; }
    // Serialises the operations on this channel.
    std::mutex& mutex() { return m_mutex; }

    // --- Settings and options (the children of timg:ImagingSettings / timg:ImagingOptions).
    // The settings as read now, in ONVIF's words: read under the channel's
    // lock, written after it (and after the host's lock) is let go.
    struct Offers;
    struct SettingsReading {
        std::shared_ptr<const Offers> offers;  // what the style offered when they were read
        std::vector<bool> read;                // by row of the mapping table: offered and read
        std::vector<s32> values;               // the key value of each row read
    };
    SettingsReading readSettings() const;
    static void writeSettings(const SettingsReading& p_reading, XmlWriter& p_out);
    void writeOptions(XmlWriter& p_out) const;
    // Applies a tt:ImagingSettings20 through one setParameters text: every
    // field is checked first, and a list the processor refuses part of is
    // undone, so a fault means nothing changed. p_bPersist saves the scheme.
    bool applySettings(const TiXmlElement& p_settings, bool p_bPersist, Fault& p_fault);

    // --- Focus lens.
    void writeMoveOptions(XmlWriter& p_out) const;
    bool move(const TiXmlElement& p_focus, Fault& p_fault);
    bool stop(Fault& p_fault);
    void writeStatus(XmlWriter& p_out) const;

    // --- Schemes as presets.
    std::vector<SchemePreset> presets() const;
    // The current scheme's preset; false while no user scheme is current.
    bool currentPreset(SchemePreset& p_preset) const;
    bool selectPreset(const std::string& p_token, Fault& p_fault);

    // What the fitted style offers, made whole by refresh and never changed
    // after: a reading keeps the one it was read under while the answer is
    // written without the channel's lock.
    struct Offers {
        StyleOffers style;
        std::vector<FieldOffer> fields;  // one per row of the mapping table (pointing into style)
    };

private:
    const FieldOffer& offer(size_t p_nField) const { return m_offers->fields[p_nField]; }
    bool offersKey(u32 p_nKey) const { return m_offers->style.has(p_nKey); }
    // The key's current value (the current scheme's), false if unreadable.
    bool currentValue(u32 p_nKey, s32& p_nValue) const;
    // Whether the lens is free to move (the zoom/focus lock holds it otherwise).
    bool lensFree() const;

    OnvifChannel m_channel;
    size_t m_nIndex;
    std::string m_sourceToken;
    std::shared_ptr<const Offers> m_offers;
    std::atomic<bool> m_bStabilization{false};
    std::mutex m_mutex;
};

}  // namespace sensoronvif

#endif
