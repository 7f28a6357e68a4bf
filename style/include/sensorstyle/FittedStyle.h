#ifndef SENSORSTYLE_FITTEDSTYLE_H
#define SENSORSTYLE_FITTEDSTYLE_H

// The fitted UI style (the text ISensorController::getUIStyleFile returns)
// read once into one model: its tabs, and for each setting its key, factory
// value, kind, label, place, range and items. The settings page, the tool's
// names and checks and the ONVIF offers all read this model, so that a range
// or an item means the same to each of them. C++14; TinyXML underneath.
//
// What the text means, whatever the element names:
//   - a tab is an element with "key" and no "id";
//   - a setting is an element with an "id" (the key, 0 or more) and a
//     "value" (its factory default), both whole 32-bit decimal numbers;
//   - its items (the choices of a combo box or switch) are its child
//     elements with a numeric "index", the value that choosing it sets;
//   - "min", "max" and "step" are bounds and step when they are numbers;
//   - any other element with a "label" (and no "index") groups the settings
//     inside it; its "depends" holds for them unless they carry their own.
// A number is the whole attribute: "12abc", " 12" and values outside 32
// bits are no number, and the attribute counts as absent.

#include <string>
#include <vector>

#include "sensorcontroller/platform/PlatformTypes.h"

namespace sensorstyle {

struct StyleItem {
    s32 value;          // the item's "index": what choosing it sets
    std::string label;  // "Manual"
};

struct StyleSetting {
    u32 key = 0;
    s32 defaultValue = 0;    // "value": the factory default after fitting
    std::string type;        // "slider", "combo", "switch", "number", "button", "note"
    std::string label;
    std::string tab;         // the tab's key ("exposure"); empty outside any tab
    std::string group;       // the label of the group it sits in, if any
    std::string depends;     // "16:1,2": shown while key 16 has value 1 or 2
    std::string enableList;  // keys that exclude this one ("128")
    std::string unit;        // what a value or an item counts in: "s", "dB", "°C"; empty when bare
    bool hasMin = false, hasMax = false, hasStep = false;
    s32 min = 0, max = 0, step = 1;
    std::vector<StyleItem> items;  // in the style's order

    bool hasItems() const { return !items.empty(); }
    // Both bounds given, the lower not above the upper: every value between is allowed.
    bool hasRange() const { return hasMin && hasMax && min <= max; }
    // The step of a slider: the style's when it is positive, 1 otherwise.
    s32 stepOrOne() const { return hasStep && step > 0 ? step : 1; }
    // The item with the value, or null.
    const StyleItem* findItem(s32 p_nValue) const;
};

struct StyleTab {
    std::string key;    // "exposure"
    std::string label;  // "Exposure"
};

class FittedStyle {
public:
    // False when the text is not XML; the model is then empty.
    bool parse(const std::string& p_text);

    const std::vector<StyleTab>& tabs() const { return m_tabs; }
    // Every setting in document order (a key may appear more than once).
    const std::vector<StyleSetting>& settings() const { return m_settings; }
    // The first setting of the key in document order, or null.
    const StyleSetting* find(u32 p_nKey) const;
    // What a hand-edited style loses here, one sentence each, so that no
    // setting leaves the page unsaid: an element with an "id" that is no
    // setting (its id or value no number, or no value), and a key given to
    // a second setting.
    const std::vector<std::string>& notes() const { return m_notes; }

private:
    std::vector<StyleTab> m_tabs;
    std::vector<StyleSetting> m_settings;
    std::vector<std::string> m_notes;
};

}  // namespace sensorstyle

#endif
