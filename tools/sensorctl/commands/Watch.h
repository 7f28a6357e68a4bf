#ifndef SENSORCTL_WATCH_H
#define SENSORCTL_WATCH_H

// `sensorctl watch`: the controller left running while its sensor thread
// works; every automatic scheme switch and every record sent to the
// processor is printed as it happens. A simulated clock (--clock, --speed)
// and light (--light, --light-ramp) let a day be watched in a minute.

#include "commands/Commands.h"

namespace sensorctl {

Result runWatch(Session& session, const CommandArgs& args);

// "HH:MM" (00:00 to 23:59) as minutes of the day; UsageError naming `what` otherwise.
int parseClockMinutes(const std::string& text, const char* what);
// A simulated light level, 0 to 100000; UsageError naming `what` otherwise.
int parseLightLevel(const std::string& text, const char* what);

}  // namespace sensorctl

#endif
