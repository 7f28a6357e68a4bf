/*
 * Holds the parsed UI style for the tool and writes it out as JSON. parse fills m_style, the
 * accessors and findTab read from it, and styleJson walks tabs and settings, taking the
 * description of a single setting from settingStyleJson.
 */
#include "cli/StyleModel.h"

#include <strings.h>

#include "cli/Names.h"

namespace sensorctl {

bool StyleModel::parse(const std::string& xml)
{
    return m_style.parse(xml);
}

// The pointer aims into m_style's tabs, so do not keep it across another parse. Key and label are
// tested tab by tab: the first tab that matches either way wins.
const StyleTab* StyleModel::findTab(const std::string& name) const
{
    for (const StyleTab& tab : tabs())
        if (strcasecmp(tab.key.c_str(), name.c_str()) == 0 || strcasecmp(tab.label.c_str(), name.c_str()) == 0)
            return &tab;
    return nullptr;
}

json settingStyleJson(const StyleSetting& style)
{
    json out;
    out["type"] = style.type;
    out["default"] = style.defaultValue;
    // Bounds the style does not give are left out, not written as null, so a reader must test for
    // the key.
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
    if (!style.unit.empty())
        out["unit"] = style.unit;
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
            // A setting whose tab matches no tab key appears nowhere in the output.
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
