#ifndef SENSORCTL_SETTINGTEXT_H
#define SENSORCTL_SETTINGTEXT_H

// One setting's value as every answer shows it: "1 (Manual)" for people,
// {"key", "name", "label", "value", "item"} for scripts.

#include <string>

#include "cli/Names.h"
#include "cli/Output.h"

namespace sensorctl {

// The value, with its item label where the page has one: "1 (Manual)".
std::string valueText(const Names& names, const SettingRef& setting, s32 value);
json settingJson(const Names& names, const SettingRef& setting, s32 value);

}  // namespace sensorctl

#endif
