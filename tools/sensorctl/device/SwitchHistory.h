#ifndef SENSORCTL_SWITCHHISTORY_H
#define SENSORCTL_SWITCHHISTORY_H

// The automatic scheme switches of one channel over the last hour. A camera
// that switches between day and night again and again is hunting (a lamp or
// a passing light source makes it flap), which wears the IR-cut filter out;
// `watch` and the settings page both warn about it from this count.

#include <stddef.h>

#include <deque>
#include <string>

namespace sensorctl {

class SwitchHistory {
public:
    // This many automatic switches within an hour, or more, is hunting, not dusk and dawn.
    static const size_t kHuntingSwitches = 4;

    struct Note {
        size_t lastHour = 0;  // switches in the hour up to this one, this one included
        bool warn = false;    // hunting has just begun: warn once until it ends
    };

    // One switch at `seconds` on a clock that never goes back.
    Note record(double seconds);
    // The switches in the hour up to `seconds`; older ones are forgotten.
    size_t lastHour(double seconds);
    bool hunting(double seconds) { return lastHour(seconds) >= kHuntingSwitches; }

    // What to tell the user, for a count of switches in the last hour.
    static std::string huntingWarning(size_t lastHour);

private:
    std::deque<double> m_times;
    bool m_warned = false;
};

}  // namespace sensorctl

#endif
