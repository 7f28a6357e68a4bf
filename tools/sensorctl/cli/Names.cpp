#include "cli/Names.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>

#include <algorithm>
#include <climits>

#include "cli/Output.h"

namespace sensorctl {
namespace {

bool parseInt32(const std::string& text, s32& out)
{
    if (text.empty() || isspace(static_cast<unsigned char>(text[0])))
        return false;
    errno = 0;
    char* end = nullptr;
    long long value = strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || end == text.c_str() || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return false;
    out = static_cast<s32>(value);
    return true;
}

bool looksNumeric(const std::string& text)
{
    size_t start = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    return text.size() > start && std::all_of(text.begin() + static_cast<long>(start), text.end(),
                                              [](char c) { return isdigit(static_cast<unsigned char>(c)); });
}

size_t editDistance(const std::string& a, const std::string& b)
{
    std::vector<size_t> previous(b.size() + 1), current(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j)
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] != b[j - 1])});
        std::swap(previous, current);
    }
    return previous[b.size()];
}

}  // namespace

std::string shortName(const SensorKeyInfo& key)
{
    std::string name = key.szName;
    if (name.compare(0, 4, "KEY_") == 0)
        name.erase(0, 4);
    for (char& c : name)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return name;
}

std::string SettingRef::name() const
{
    return map ? shortName(*map) : std::to_string(key);
}

std::string SettingRef::title() const
{
    return map ? name() + " (" + std::to_string(key) + ")" : "key " + std::to_string(key);
}

u32 SettingRef::commandOn(int channel) const
{
    if (!map)
        return key;
    return getSensorKeyRoute(key, channel) == SENSOR_ROUTE_PROCESSOR && channel == SENSOR_KEY_THERMAL_CHANNEL && map->bChannel2PastMap
               ? key
               : map->nCommand;
}

std::string Names::normalise(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (isalnum(c))
            out += static_cast<char>(tolower(c));
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    if (out.compare(0, 4, "key_") == 0)
        out.erase(0, 4);
    return out;
}

SettingRef Names::resolve(const std::string& text) const
{
    SettingRef found;
    s32 number = 0;
    if (parseInt32(text, number)) {
        found.key = static_cast<u32>(number);
        found.map = findSensorKey(found.key);
        found.style = m_style.find(found.key);
        if (!found.map && !found.style)
            throw UsageError("no setting has the key " + text + " (the keys are listed by 'sensorctl show')");
        return found;
    }

    std::string wanted = normalise(text);
    if (const SensorKeyInfo* key = findSensorKeyByName(wanted.c_str())) {
        found.key = key->nKey;
        found.map = key;
        found.style = m_style.find(key->nKey);
        return found;
    }
    std::vector<const StyleSetting*> byLabel;
    for (const StyleSetting& setting : m_style.settings())
        if (!setting.label.empty() && normalise(setting.label) == wanted &&
            std::none_of(byLabel.begin(), byLabel.end(), [&](const StyleSetting* s) { return s->key == setting.key; }))
            byLabel.push_back(&setting);
    if (byLabel.size() == 1) {
        found.key = byLabel[0]->key;
        found.map = findSensorKey(found.key);
        found.style = m_style.find(found.key);
        return found;
    }
    if (byLabel.size() > 1) {
        std::string which;
        for (const StyleSetting* setting : byLabel) {
            SettingRef ref{setting->key, findSensorKey(setting->key), setting};
            which += (which.empty() ? "" : ", ") + ref.title() + " on the " + setting->tab + " tab";
        }
        throw UsageError("'" + text + "' is the label of several settings: " + which + "; use the key name");
    }
    throw UsageError("unknown setting '" + text + "'" + suggest(wanted));
}

SettingRef Names::resolveSettable(const std::string& text) const
{
    SettingRef setting = resolve(text);
    if (!setting.style)
        throw UsageError(setting.title() + " is not a setting of this channel (it is not on its settings page)");
    return setting;
}

s32 Names::parseValue(const SettingRef& setting, const std::string& text) const
{
    s32 value = 0;
    if (parseInt32(text, value))
        return value;
    if (looksNumeric(text))
        throw UsageError(setting.title() + ": " + text + " does not fit in a 32-bit value");
    if (setting.style) {
        std::string wanted = normalise(text);
        for (const StyleItem& item : setting.style->items)
            if (normalise(item.label) == wanted)
                return item.value;
    }
    std::string allowed = setting.style ? styleRange(*setting.style) : "";
    throw UsageError(setting.title() + ": '" + text + "' is not a number" +
                     (allowed.empty() ? "" : " or an item (" + allowed + ")"));
}

void Names::checkValue(const SettingRef& setting, s32 value) const
{
    if (!setting.style)
        return;
    const StyleSetting& style = *setting.style;
    bool choice = style.type == "combo" || style.type == "switch" || style.hasItems();
    if (choice) {
        if (style.findItem(value))
            return;
        if (style.items.empty())
            throw UsageError(setting.title() + ": the processor allows no value now");
        throw UsageError(setting.title() + ": " + std::to_string(value) + " is not one of " + styleRange(style));
    }
    if ((style.hasMin && value < style.min) || (style.hasMax && value > style.max))
        throw UsageError(setting.title() + ": " + std::to_string(value) + " is outside " + styleRange(style));
}

std::string Names::itemLabel(const SettingRef& setting, s32 value) const
{
    const StyleItem* item = setting.style ? setting.style->findItem(value) : nullptr;
    return item ? item->label : "";
}

std::string Names::styleRange(const StyleSetting& setting)
{
    if (setting.hasItems()) {
        std::string out;
        for (const StyleItem& item : setting.items)
            out += (out.empty() ? "" : " | ") + std::to_string(item.value) + " " + item.label;
        return out;
    }
    if (setting.hasMin && setting.hasMax)
        return std::to_string(setting.min) + ".." + std::to_string(setting.max);
    if (setting.hasMin)
        return ">= " + std::to_string(setting.min);
    if (setting.hasMax)
        return "<= " + std::to_string(setting.max);
    return "";
}

std::vector<std::string> Names::completions() const
{
    std::vector<std::string> names;
    for (u32 i = 0; i < getSensorKeyCount(); ++i)
        names.push_back(shortName(*getSensorKeyAt(i)));
    for (const StyleSetting& setting : m_style.settings()) {
        std::string label = normalise(setting.label);
        if (!label.empty())
            names.push_back(label);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::string Names::suggest(const std::string& wanted) const
{
    return didYouMean(wanted, completions());
}

std::string didYouMean(const std::string& wanted, const std::vector<std::string>& names)
{
    std::vector<std::pair<size_t, std::string>> scored;
    for (const std::string& name : names) {
        size_t distance = editDistance(wanted, name);
        // A name that merely starts with or contains what was typed is close too.
        if (!wanted.empty() && name.find(wanted) != std::string::npos)
            distance = std::min(distance, size_t(1));
        if (distance <= std::max<size_t>(2, wanted.size() / 3))
            scored.emplace_back(distance, name);
    }
    std::sort(scored.begin(), scored.end());
    if (scored.empty())
        return "";
    std::string out = "; did you mean ";
    for (size_t i = 0; i < scored.size() && i < 3; ++i)
        out += (i ? ", " : "") + scored[i].second;
    return out + "?";
}

}  // namespace sensorctl
