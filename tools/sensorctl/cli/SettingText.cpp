#include "cli/SettingText.h"

namespace sensorctl {

std::string valueText(const Names& names, const SettingRef& setting, s32 value)
{
    std::string item = names.itemLabel(setting, value);
    return item.empty() ? std::to_string(value) : std::to_string(value) + " (" + item + ")";
}

json settingJson(const Names& names, const SettingRef& setting, s32 value)
{
    json out;
    out["key"] = setting.key;
    out["name"] = setting.map ? json(setting.name()) : json(nullptr);
    out["label"] = setting.label();
    out["value"] = value;
    std::string item = names.itemLabel(setting, value);
    out["item"] = item.empty() ? json(nullptr) : json(item);
    return out;
}

}  // namespace sensorctl
