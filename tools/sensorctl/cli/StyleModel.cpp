#include "cli/StyleModel.h"

#include <stdlib.h>
#include <strings.h>

#include <tinyxml.h>

#include "cli/Names.h"

namespace sensorctl {
namespace {

bool intAttribute(const TiXmlElement& element, const char* name, int& out)
{
    const char* text = element.Attribute(name);
    if (!text)
        return false;
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    if (end == text)
        return false;
    out = static_cast<int>(value);
    return true;
}

std::string textAttribute(const TiXmlElement& element, const char* name)
{
    const char* text = element.Attribute(name);
    return text ? text : "";
}

}  // namespace

const StyleItem* StyleSetting::findItem(int value) const
{
    for (const StyleItem& item : items)
        if (item.value == value)
            return &item;
    return nullptr;
}

// Element names do not matter to the controller, so none are relied on
// here: a tab carries "key", a setting "id" and "value", an item "index".
bool StyleModel::parse(const std::string& xml)
{
    m_tabs.clear();
    m_settings.clear();
    TiXmlDocument doc;
    doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error() || !doc.RootElement())
        return false;

    // Where an element sits: its tab, and the group (with the group's own
    // condition, which its settings inherit).
    struct Place {
        std::string tab, group, depends;
    };
    struct Walker {
        StyleModel& model;
        void visit(const TiXmlElement& element, const Place& place)
        {
            Place inner = place;
            int id = 0, value = 0;
            if (element.Attribute("key") && !element.Attribute("id")) {
                inner = Place{textAttribute(element, "key"), "", ""};
                model.m_tabs.push_back({inner.tab, textAttribute(element, "label")});
            } else if (intAttribute(element, "id", id) && intAttribute(element, "value", value)) {
                StyleSetting setting;
                setting.key = static_cast<u32>(id);
                setting.defaultValue = value;
                setting.type = textAttribute(element, "type");
                setting.label = textAttribute(element, "label");
                setting.tab = place.tab;
                setting.group = place.group;
                setting.depends = element.Attribute("depends") ? textAttribute(element, "depends") : place.depends;
                setting.enableList = textAttribute(element, "enable_list");
                setting.hasMin = intAttribute(element, "min", setting.min);
                setting.hasMax = intAttribute(element, "max", setting.max);
                setting.hasStep = intAttribute(element, "step", setting.step);
                for (const TiXmlElement* item = element.FirstChildElement(); item;
                     item = item->NextSiblingElement()) {
                    int index = 0;
                    if (intAttribute(*item, "index", index))
                        setting.items.push_back({index, textAttribute(*item, "label")});
                }
                model.m_settings.push_back(setting);
            } else if (element.Attribute("label") && !element.Attribute("index")) {
                inner.group = textAttribute(element, "label");  // a group of settings inside a tab
                if (element.Attribute("depends"))
                    inner.depends = textAttribute(element, "depends");
            }
            for (const TiXmlElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement())
                visit(*child, inner);
        }
    };
    Walker{*this}.visit(*doc.RootElement(), Place());
    return true;
}

const StyleSetting* StyleModel::find(u32 key) const
{
    for (const StyleSetting& setting : m_settings)
        if (setting.key == key)
            return &setting;
    return nullptr;
}

const StyleTab* StyleModel::findTab(const std::string& name) const
{
    for (const StyleTab& tab : m_tabs)
        if (strcasecmp(tab.key.c_str(), name.c_str()) == 0 || strcasecmp(tab.label.c_str(), name.c_str()) == 0)
            return &tab;
    return nullptr;
}

json settingStyleJson(const StyleSetting& style)
{
    json out;
    out["type"] = style.type;
    out["default"] = style.defaultValue;
    if (style.hasMin)
        out["min"] = style.min;
    if (style.hasMax)
        out["max"] = style.max;
    if (style.hasStep)
        out["step"] = style.step;
    if (!style.group.empty())
        out["group"] = style.group;
    if (!style.depends.empty())
        out["depends"] = style.depends;
    if (!style.enableList.empty())
        out["enable_list"] = style.enableList;
    if (style.hasItems()) {
        out["items"] = json::array();
        for (const StyleItem& item : style.items)
            out["items"].push_back({{"value", item.value}, {"label", item.label}});
    }
    return out;
}

json styleJson(const StyleModel& model)
{
    json tabs = json::array();
    for (const StyleTab& tab : model.tabs()) {
        json settings = json::array();
        for (const StyleSetting& setting : model.settings()) {
            if (setting.tab != tab.key)
                continue;
            const SensorKeyInfo* key = findSensorKey(setting.key);
            json entry = {{"key", setting.key},
                          {"name", key ? json(shortName(*key)) : json(nullptr)},
                          {"label", setting.label}};
            entry.update(settingStyleJson(setting));
            settings.push_back(entry);
        }
        tabs.push_back({{"key", tab.key}, {"label", tab.label}, {"settings", settings}});
    }
    return {{"tabs", tabs}};
}

}  // namespace sensorctl
