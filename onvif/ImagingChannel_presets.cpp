// The user schemes of a channel as imaging presets, named by their number
// and by what chooses them in the scheme mode: their time window in the
// schedule mode, day or night in the day/night mode.
#include "ImagingChannel.h"

#include <stdio.h>
#include <stdlib.h>

#include "sensorcontroller/ISensorController.h"

namespace sensoronvif {

namespace {

// Values of KEY_SCHEME_MODE.
enum : s32 { kSchemesBySchedule = 1, kSchemesByDayNight = 2 };

// Every row starts with the scheme mode and the scheme's time window.
enum : u32 { kWindowRecords = 5 };

const char kTokenPrefix[] = "Scheme";

struct Window {
    s32 startHour, startMinute, endHour, endMinute;
};

// A scheme's saved window from its parameter file (names as the controller
// gives them: channel 2 is the thermal channel).
bool savedWindow(int p_nChannelId, unsigned p_nScheme, Window& p_window)
{
    char name[128];
    snprintf(name, sizeof(name),
             2 == p_nChannelId ? "/mnt/mtd/code/config_file/sensor-thermal%u.cfg"
                               : "/mnt/mtd/code/config_file/sensor%u.cfg",
             p_nScheme);
    KeyVal records[kWindowRecords] = {};
    keyValFromFile(name, records, kWindowRecords);
    if (records[1].key != KEY_SCHEME_START_HOUR || records[2].key != KEY_SCHEME_START_MIN ||
        records[3].key != KEY_SCHEME_END_HOUR || records[4].key != KEY_SCHEME_END_MIN)
        return false;
    p_window = {records[1].value, records[2].value, records[3].value, records[4].value};
    return true;
}

std::string windowText(const Window& p_window)
{
    char text[64];
    snprintf(text, sizeof(text), "%02d:%02d-%02d:%02d", p_window.startHour, p_window.startMinute, p_window.endHour,
             p_window.endMinute);
    return text;
}

}  // namespace

std::vector<SchemePreset> ImagingChannel::presets() const
{
    ISensorController& controller = *m_channel.controller;
    s32 mode = 0;
    currentValue(KEY_SCHEME_MODE, mode);
    int current = -1;
    controller.getParamScheme(current);
    std::vector<SchemePreset> out;
    for (unsigned scheme = 0; scheme < m_channel.schemeCount; ++scheme) {
        SchemePreset preset;
        preset.token = kTokenPrefix + std::to_string(scheme + 1);
        preset.name = "Scheme " + std::to_string(scheme + 1);
        preset.type = "Custom";
        if (mode == kSchemesByDayNight && scheme < 2) {
            preset.name += scheme == 0 ? " day" : " night";
            if (scheme == 1)
                preset.type = "Night";
        } else if (mode == kSchemesBySchedule) {
            Window window = {0, 0, 0, 0};
            // The current scheme's window as it is now, the others' as saved.
            bool bKnown = static_cast<int>(scheme) == current
                              ? currentValue(KEY_SCHEME_START_HOUR, window.startHour) &&
                                    currentValue(KEY_SCHEME_START_MIN, window.startMinute) &&
                                    currentValue(KEY_SCHEME_END_HOUR, window.endHour) &&
                                    currentValue(KEY_SCHEME_END_MIN, window.endMinute)
                              : savedWindow(m_channel.channelId, scheme, window);
            if (bKnown)
                preset.name += " " + windowText(window);
        }
        out.push_back(preset);
    }
    return out;
}

bool ImagingChannel::currentPreset(SchemePreset& p_preset) const
{
    int current = -1;
    m_channel.controller->getParamScheme(current);
    if (current < 0 || static_cast<unsigned>(current) >= m_channel.schemeCount)
        return false;
    p_preset = presets()[static_cast<size_t>(current)];
    return true;
}

bool ImagingChannel::selectPreset(const std::string& p_token, Fault& p_fault)
{
    const std::string prefix = kTokenPrefix;
    unsigned scheme = 0;
    bool bKnown = false;
    if (p_token.compare(0, prefix.size(), prefix) == 0 && p_token.size() > prefix.size() &&
        p_token.size() <= prefix.size() + 3 && p_token[prefix.size()] != '0') {
        bKnown = true;
        for (size_t i = prefix.size(); i < p_token.size(); ++i)
            bKnown = bKnown && p_token[i] >= '0' && p_token[i] <= '9';
        if (bKnown) {
            scheme = static_cast<unsigned>(atoi(p_token.c_str() + prefix.size())) - 1;
            bKnown = scheme < m_channel.schemeCount;
        }
    }
    if (!bKnown) {
        p_fault = senderFault("ter:InvalidArgVal", "ter:NoImagingPreset", "no such preset on " + m_sourceToken);
        return false;
    }
    ISensorController& controller = *m_channel.controller;
    s32 mode = 0;
    int automatic = 0;
    currentValue(KEY_SCHEME_MODE, mode);
    controller.getParamMode(automatic);
    // The sensor thread would switch back within a second: refuse rather
    // than report a switch that does not hold.
    if (automatic != 0 && (mode == kSchemesBySchedule || mode == kSchemesByDayNight)) {
        p_fault = settingsInvalid(std::string("schemes are switched by ") +
                                  (mode == kSchemesBySchedule ? "their time windows" : "day and night") + " on " +
                                  m_sourceToken);
        return false;
    }
    if (!controller.setParamScheme(static_cast<int>(scheme))) {
        p_fault = receiverFault("ter:Action", nullptr, "the scheme cannot be switched");
        return false;
    }
    return true;
}

}  // namespace sensoronvif
