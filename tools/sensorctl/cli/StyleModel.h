#ifndef SENSORCTL_STYLEMODEL_H
#define SENSORCTL_STYLEMODEL_H

// The settings page of a channel as the fitted UI style describes it: tabs,
// and for each setting its label, kind, range and combo items. Parsed from
// the text getUIStyleFile() returns, so it follows the processor's ranges.

#include <string>
#include <vector>

#include "cli/Output.h"
#include "sensorcontroller/ISensorController.h"

namespace sensorctl {

struct StyleItem {
    int value;          // the item's "index": what choosing it sets
    std::string label;  // "Manual"
};

struct StyleSetting {
    u32 key = 0;
    int defaultValue = 0;  // "value": the factory default after fitting
    std::string type;      // "slider", "combo", "switch", "number", "button", "note"
    std::string label;
    std::string tab;       // the tab's key ("exposure"); empty outside any tab
    std::string group;     // the label of the group it sits in, if any
    std::string depends;   // "16:1,2": shown while key 16 has value 1 or 2
    std::string enableList;  // keys that exclude this one ("128")
    bool hasMin = false, hasMax = false, hasStep = false;
    int min = 0, max = 0, step = 1;
    std::vector<StyleItem> items;

    bool hasItems() const { return !items.empty(); }
    const StyleItem* findItem(int value) const;
};

struct StyleTab {
    std::string key;    // "exposure"
    std::string label;  // "Exposure"
};

class StyleModel {
public:
    // False when the text is not XML; the model is then empty.
    bool parse(const std::string& xml);

    const std::vector<StyleTab>& tabs() const { return m_tabs; }
    const std::vector<StyleSetting>& settings() const { return m_settings; }
    // The first setting of the key in document order, or null.
    const StyleSetting* find(u32 key) const;
    // A tab by its key or label, case-insensitively; null when none.
    const StyleTab* findTab(const std::string& name) const;

private:
    std::vector<StyleTab> m_tabs;
    std::vector<StyleSetting> m_settings;
};

// The page as JSON, for scripts and for pages built on it: tabs in order,
// each with its settings (key, name, label, type, default, bounds, items,
// group, depends).
json styleJson(const StyleModel& model);
// One setting's description on the page (no key or name).
json settingStyleJson(const StyleSetting& setting);

}  // namespace sensorctl

#endif
