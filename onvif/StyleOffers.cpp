#include "StyleOffers.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>

#include <tinyxml.h>

namespace sensoronvif {

namespace {

bool readInteger(const char* p_szText, s32& p_nValue)
{
    if (!p_szText || !*p_szText)
        return false;
    char* end = nullptr;
    errno = 0;
    long value = strtol(p_szText, &end, 10);
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return false;
    p_nValue = static_cast<s32>(value);
    return true;
}

void collect(const TiXmlElement& p_element, std::map<u32, KeyOffer>& p_offers)
{
    s32 key = 0;
    // A setting's children are its choices; the first element of a key counts.
    if (readInteger(p_element.Attribute("id"), key) && key >= 0 && !p_offers.count(static_cast<u32>(key))) {
        KeyOffer offer;
        readInteger(p_element.Attribute("value"), offer.factoryValue);
        offer.hasRange = readInteger(p_element.Attribute("min"), offer.min) &&
                         readInteger(p_element.Attribute("max"), offer.max) && offer.min <= offer.max;
        if (!readInteger(p_element.Attribute("step"), offer.step) || offer.step <= 0)
            offer.step = 1;
        for (const TiXmlElement* item = p_element.FirstChildElement(); item; item = item->NextSiblingElement()) {
            s32 value = 0;
            if (readInteger(item->Attribute("index"), value))
                offer.items.push_back(value);
        }
        p_offers[static_cast<u32>(key)] = offer;
    }
    for (const TiXmlElement* child = p_element.FirstChildElement(); child; child = child->NextSiblingElement())
        collect(*child, p_offers);
}

}  // namespace

bool StyleOffers::read(const std::string& p_style)
{
    m_offers.clear();
    TiXmlDocument document;
    document.Parse(p_style.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error() || !document.RootElement())
        return false;
    collect(*document.RootElement(), m_offers);
    return true;
}

const KeyOffer* StyleOffers::find(u32 p_nKey) const
{
    auto it = m_offers.find(p_nKey);
    return it == m_offers.end() ? nullptr : &it->second;
}

}  // namespace sensoronvif
