/*
 * Keeps the switch times of the past hour, oldest first, and raises one warning per spell of
 * hunting.
 */
#include "device/SwitchHistory.h"

namespace sensorctl {
namespace {

const double kHour = 3600.0;

}  // namespace

SwitchHistory::Note SwitchHistory::record(double seconds)
{
    m_times.push_back(seconds);
    Note note;
    note.lastHour = lastHour(seconds);
    // Switches at 0, 600, 1200 and 1800 seconds warn at the fourth; a fifth at 2400 stays silent
    // because m_warned is set.
    note.warn = note.lastHour >= kHuntingSwitches && !m_warned;
    m_warned = note.lastHour >= kHuntingSwitches;
    return note;
}

size_t SwitchHistory::lastHour(double seconds)
{
    while (!m_times.empty() && m_times.front() < seconds - kHour)
        m_times.pop_front();
    return m_times.size();
}

std::string SwitchHistory::huntingWarning(size_t lastHour)
{
    return "the channel is hunting between day and night (" + std::to_string(lastHour) +
           " switches in the last hour); widen the gap between the day-to-night and night-to-day thresholds";
}

}  // namespace sensorctl
