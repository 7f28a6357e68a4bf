#ifndef SENSORCTL_WATCH_H
#define SENSORCTL_WATCH_H

// `sensorctl watch`: the controller left running while its sensor thread
// works; every automatic scheme switch and every record sent to the
// processor is printed as it happens. A simulated clock (--clock, --speed)
// and light (--light, --light-ramp) let a day be watched in a minute.

#include <string>

#include "commands/Command.h"

namespace sensorctl {

struct WatchOptions : CommandOptions {
    std::string clock;      // HH:MM
    double speed = 1;
    std::string light;      // LEVEL
    std::string lightRamp;  // FROM:TO:SECONDS[:TO:SECONDS...]
    double duration = 0;    // seconds; 0: until Ctrl-C
};
BoundCommand setupWatch(CLI::App& sub);
Result runWatch(Session& session, const WatchOptions& options);

}  // namespace sensorctl

#endif
