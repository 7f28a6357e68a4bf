#ifndef SENSORCTL_NAMES_H
#define SENSORCTL_NAMES_H

// Settings by name: the key names of the library's catalogue ("brightness", "dn_mode", also with
// "KEY_" and in any case), the settings page's labels ("Exposure mode" or
// exposure_mode), or the key number. Values by number or by item label
// ("manual"), checked against the fitted style before anything is sent.

#include <string>
#include <vector>

#include "cli/StyleModel.h"
#include "sensorcontroller/SensorKeyCatalogue.h"

namespace sensorctl {

struct SettingRef {
    u32 key = 0;
    const SensorKeyInfo* map = nullptr;   // null: a key the library's catalogue does not have
    const StyleSetting* style = nullptr;  // null: not on this channel's page

    // "brightness", or the number for a key without a name.
    std::string name() const;
    std::string label() const { return style ? style->label : ""; }
    // "brightness (34)"
    std::string title() const;
    // The processor command a set of it is sent as on a channel (the
    // controller's camera number): the catalogue's command, or the key
    // itself where that channel's route passes the map by, or a key the
    // catalogue does not have. 0 when the key is kept only in the store.
    u32 commandOn(int channel) const;
};

class Names {
public:
    // The style is read at every call: it may be refetched between calls.
    explicit Names(const StyleModel& style) : m_style(style) {}

    // Throws UsageError with the closest names when nothing matches.
    SettingRef resolve(const std::string& text) const;
    // A setting that can be set on this channel (on its page); UsageError otherwise.
    SettingRef resolveSettable(const std::string& text) const;
    // A decimal 32-bit number or an item label; UsageError otherwise.
    s32 parseValue(const SettingRef& setting, const std::string& text) const;
    // UsageError naming what is allowed when the fitted style does not allow the value.
    void checkValue(const SettingRef& setting, s32 value) const;

    // The item label of a value ("Manual"), or empty.
    std::string itemLabel(const SettingRef& setting, s32 value) const;
    // What the page allows: "0..100", "0 Auto | 1 Manual", or empty.
    static std::string styleRange(const StyleSetting& setting);

    // Every name a user may type, for completion: key names and page labels.
    std::vector<std::string> completions() const;

    // Lower case, runs of anything but letters and digits as one "_", a
    // leading "key_" dropped: "Exposure mode" -> "exposure_mode".
    static std::string normalise(const std::string& text);

private:
    std::string suggest(const std::string& wanted) const;

    const StyleModel& m_style;
};

// The name people type for a key of the library's catalogue: its constant
// in lower case without "KEY_" ("brightness", "dn_mode";
// "ia_cmd_ui_shutter_reset").
std::string shortName(const SensorKeyInfo& key);

// "; did you mean brightness?" with up to three of the names closest to
// what was typed, or empty when none is close.
std::string didYouMean(const std::string& wanted, const std::vector<std::string>& names);

}  // namespace sensorctl

#endif
