#ifndef SENSOR_ONVIF_STYLEOFFERS_H
#define SENSOR_ONVIF_STYLEOFFERS_H

// What a channel's fitted UI style offers for each key: the choices of a
// combo box or switch, or the range of a slider or number field, and the
// factory value. Read through the style's one reader (sensorstyle), the
// same model the settings page and the tool are drawn from, so ONVIF
// clients see the numbers the page shows.

#include <map>
#include <string>
#include <vector>

#include "sensorcontroller/platform/PlatformTypes.h"

namespace sensoronvif {

struct KeyOffer {
    std::vector<s32> items;  // choices ("index" of the setting's children), in the style's order
    bool hasRange = false;   // "min" and "max" given, min <= max
    s32 min = 0;
    s32 max = 0;
    s32 step = 1;
    s32 factoryValue = 0;    // the style's "value"
};

class StyleOffers {
public:
    // The first setting of each key; false when the text does not parse.
    bool read(const std::string& p_style);
    // Null when the style does not have the key.
    const KeyOffer* find(u32 p_nKey) const;
    bool has(u32 p_nKey) const { return find(p_nKey) != nullptr; }

private:
    std::map<u32, KeyOffer> m_offers;
};

}  // namespace sensoronvif

#endif
