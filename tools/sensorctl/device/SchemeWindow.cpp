#include "device/SchemeWindow.h"

#include <stdio.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "cli/Names.h"
#include "cli/Output.h"

namespace sensorctl {
namespace {

// flush's rule (paramCheck): each end a time of day up to 24:00, the start before the end.
const long long kDayEnd = 2400;
const u32 kWindowKeys[] = {KEY_SCHEME_START_HOUR, KEY_SCHEME_START_MIN, KEY_SCHEME_END_HOUR, KEY_SCHEME_END_MIN};

std::string names(std::initializer_list<u32> keys)
{
    std::string text;
    for (u32 key : keys) {
        const SensorKeyInfo* entry = findSensorKey(key);
        text += (text.empty() ? "" : ", ") + (entry ? shortName(*entry) : std::to_string(key));
    }
    return text;
}

std::string clock(long long hour, long long minute)
{
    char text[48];
    snprintf(text, sizeof(text), "%02lld:%02lld", hour, minute);
    return text;
}

}  // namespace

void checkSchemeWindow(ISensorController& controller, const std::vector<std::pair<u32, s32>>& changes)
{
    // Most sets leave the window alone: nothing to read for them.
    const bool touched = std::any_of(changes.begin(), changes.end(), [](const std::pair<u32, s32>& change) {
        return std::find(std::begin(kWindowKeys), std::end(kWindowKeys), change.first) != std::end(kWindowKeys);
    });
    if (!touched)
        return;
    long long window[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 4; ++i) {
        int value = 0;
        controller.getParameter(static_cast<int>(kWindowKeys[i]), value);
        window[i] = static_cast<u32>(value);  // the library reads them unsigned
        for (const auto& change : changes)
            if (change.first == kWindowKeys[i])
                window[i] = static_cast<u32>(change.second);
    }
    const long long start = window[0] * 100 + window[1], end = window[2] * 100 + window[3];
    const std::string shown = "the time window would be " + clock(window[0], window[1]) + " to " +
                              clock(window[2], window[3]);
    if (start > kDayEnd)
        throw UsageError(shown + ": its start (" + names({KEY_SCHEME_START_HOUR, KEY_SCHEME_START_MIN}) +
                         ") is past 24:00");
    if (end > kDayEnd)
        throw UsageError(shown + ": its end (" + names({KEY_SCHEME_END_HOUR, KEY_SCHEME_END_MIN}) +
                         ") is past 24:00");
    if (start >= end)
        throw UsageError(shown + ": it must start before it ends (" +
                         names({KEY_SCHEME_START_HOUR, KEY_SCHEME_START_MIN, KEY_SCHEME_END_HOUR,
                                KEY_SCHEME_END_MIN}) +
                         "; set start and end together)");
}

}  // namespace sensorctl
