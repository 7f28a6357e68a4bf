#include "sensorstyle/FittedStyle.h"

#include <ctype.h>
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>

#include <tinyxml.h>

namespace sensorstyle {
namespace {

// A whole 32-bit decimal number, or false (the attribute counts as absent).
bool numberAttribute(const TiXmlElement& p_element, const char* p_szName, s32& p_nValue)
{
    const char* szText = p_element.Attribute(p_szName);
    if (!szText || !*szText)
        return false;
    char* pEnd = nullptr;
    errno = 0;
    const long long nValue = strtoll(szText, &pEnd, 10);
    if (errno != 0 || *pEnd != '\0' || isspace(static_cast<unsigned char>(szText[0])) || nValue < INT32_MIN ||
        nValue > INT32_MAX)
        return false;
    p_nValue = static_cast<s32>(nValue);
    return true;
}

std::string textAttribute(const TiXmlElement& p_element, const char* p_szName)
{
    const char* szText = p_element.Attribute(p_szName);
    return szText ? szText : "";
}

// Where an element sits: its tab, and the group (with the group's own
// condition, which its settings inherit).
struct Place {
    std::string tab, group, depends;
};

// "the setting "Brightness" (id="34")": an element with an id as a note names it.
std::string named(const TiXmlElement& p_element)
{
    return "the setting \"" + textAttribute(p_element, "label") + "\" (id=\"" + textAttribute(p_element, "id") +
           "\")";
}

// Why an element with an "id" is no setting.
std::string whyNoSetting(const TiXmlElement& p_element)
{
    s32 nNumber = 0;
    if (!numberAttribute(p_element, "id", nNumber) || nNumber < 0)
        return "its id is no whole number of 0 or more";
    if (!p_element.Attribute("value"))
        return "it has no value";
    return "its value \"" + textAttribute(p_element, "value") + "\" is no whole number";
}

void visit(const TiXmlElement& p_element, const Place& p_place, std::vector<StyleTab>& p_tabs,
           std::vector<StyleSetting>& p_settings, std::vector<std::string>& p_notes)
{
    Place inner = p_place;
    s32 nKey = 0, nValue = 0;
    if (p_element.Attribute("key") && !p_element.Attribute("id")) {
        inner = Place{textAttribute(p_element, "key"), "", ""};
        p_tabs.push_back({inner.tab, textAttribute(p_element, "label")});
    } else if (numberAttribute(p_element, "id", nKey) && nKey >= 0 && numberAttribute(p_element, "value", nValue)) {
        StyleSetting setting;
        setting.key = static_cast<u32>(nKey);
        setting.defaultValue = nValue;
        setting.type = textAttribute(p_element, "type");
        setting.label = textAttribute(p_element, "label");
        setting.tab = p_place.tab;
        setting.group = p_place.group;
        setting.depends = p_element.Attribute("depends") ? textAttribute(p_element, "depends") : p_place.depends;
        setting.enableList = textAttribute(p_element, "enable_list");
        setting.unit = textAttribute(p_element, "unit");
        setting.hasMin = numberAttribute(p_element, "min", setting.min);
        setting.hasMax = numberAttribute(p_element, "max", setting.max);
        setting.hasStep = numberAttribute(p_element, "step", setting.step);
        for (const StyleSetting& earlier : p_settings)
            if (earlier.key == setting.key) {
                p_notes.push_back(named(p_element) + " has the id of \"" + earlier.label +
                                  "\": the page shows both, and a change of either is a change of both");
                break;
            }
        for (const TiXmlElement* item = p_element.FirstChildElement(); item; item = item->NextSiblingElement()) {
            s32 nIndex = 0;
            if (numberAttribute(*item, "index", nIndex))
                setting.items.push_back({nIndex, textAttribute(*item, "label")});
        }
        p_settings.push_back(setting);
    } else if (p_element.Attribute("id")) {
        p_notes.push_back(named(p_element) + " is left off the page: " + whyNoSetting(p_element));
    } else if (p_element.Attribute("label") && !p_element.Attribute("index")) {
        inner.group = textAttribute(p_element, "label");  // a group of settings inside a tab
        if (p_element.Attribute("depends"))
            inner.depends = textAttribute(p_element, "depends");
    }
    for (const TiXmlElement* child = p_element.FirstChildElement(); child; child = child->NextSiblingElement())
        visit(*child, inner, p_tabs, p_settings, p_notes);
}

}  // namespace

const StyleItem* StyleSetting::findItem(s32 p_nValue) const
{
    for (const StyleItem& item : items)
        if (item.value == p_nValue)
            return &item;
    return nullptr;
}

// Element names do not matter to the controller, so none are relied on.
bool FittedStyle::parse(const std::string& p_text)
{
    m_tabs.clear();
    m_settings.clear();
    m_notes.clear();
    TiXmlDocument document;
    document.Parse(p_text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error() || !document.RootElement())
        return false;
    visit(*document.RootElement(), Place(), m_tabs, m_settings, m_notes);
    return true;
}

const StyleSetting* FittedStyle::find(u32 p_nKey) const
{
    for (const StyleSetting& setting : m_settings)
        if (setting.key == p_nKey)
            return &setting;
    return nullptr;
}

}  // namespace sensorstyle
