#include "StyleOffers.h"

#include "sensorstyle/FittedStyle.h"

namespace sensoronvif {

// The style's one reader gives the settings; an offer is what ONVIF needs of
// each key's first setting, in the model's own meaning of range and step.
bool StyleOffers::read(const std::string& p_style)
{
    m_offers.clear();
    sensorstyle::FittedStyle style;
    if (!style.parse(p_style))
        return false;
    for (const sensorstyle::StyleSetting& setting : style.settings()) {
        if (m_offers.count(setting.key))
            continue;
        KeyOffer offer;
        for (const sensorstyle::StyleItem& item : setting.items)
            offer.items.push_back(item.value);
        offer.hasRange = setting.hasRange();
        offer.min = setting.min;
        offer.max = setting.max;
        offer.step = setting.stepOrOne();
        offer.factoryValue = setting.defaultValue;
        m_offers[setting.key] = offer;
    }
    return true;
}

const KeyOffer* StyleOffers::find(u32 p_nKey) const
{
    auto it = m_offers.find(p_nKey);
    return it == m_offers.end() ? nullptr : &it->second;
}

}  // namespace sensoronvif
