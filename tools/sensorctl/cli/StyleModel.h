#ifndef SENSORCTL_STYLEMODEL_H
#define SENSORCTL_STYLEMODEL_H

// The settings page of a channel as the fitted UI style describes it: tabs,
// and for each setting its label, kind, range and combo items. Read by the
// style's one reader (sensorstyle) from the text getUIStyleFile() returns,
// so it follows the processor's ranges.

#include <string>
#include <vector>

#include "cli/Output.h"
#include "sensorcontroller/ISensorController.h"
#include "sensorstyle/FittedStyle.h"

namespace sensorctl {

// One model of the fitted style, shared with the ONVIF library: a range
// or an item means the same on the page, in the tool and to ONVIF clients.
using StyleItem = sensorstyle::StyleItem;
using StyleSetting = sensorstyle::StyleSetting;
using StyleTab = sensorstyle::StyleTab;

class StyleModel {
public:
    // False when the text is not XML; the model is then empty.
    bool parse(const std::string& xml);

    const std::vector<StyleTab>& tabs() const { return m_style.tabs(); }
    const std::vector<StyleSetting>& settings() const { return m_style.settings(); }
    // The first setting of the key in document order, or null.
    const StyleSetting* find(u32 key) const { return m_style.find(key); }
    // A tab by its key or label, case-insensitively; null when none.
    const StyleTab* findTab(const std::string& name) const;
    // What the page leaves out or shows twice, one sentence each.
    const std::vector<std::string>& notes() const { return m_style.notes(); }

private:
    sensorstyle::FittedStyle m_style;
};

// The page as JSON, for scripts and for pages built on it: tabs in order,
// each with its settings (key, name, label, type, default, bounds, items,
// group, depends).
json styleJson(const StyleModel& model);
// One setting's description on the page (no key or name).
json settingStyleJson(const StyleSetting& setting);

}  // namespace sensorctl

#endif
