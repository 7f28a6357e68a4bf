#ifndef SENSORCTL_WATCH_H
#define SENSORCTL_WATCH_H

// `sensorctl watch`: the controller left running while its sensor thread
// works; every automatic scheme switch and every record sent to the
// processor is printed as it happens. A simulated clock (--clock, --speed)
// and light (--light, --light-ramp) let a day be watched in a minute.

#include "Commands.h"

namespace sensorctl {

Result runWatch(Session& session, const CommandArgs& args);

}  // namespace sensorctl

#endif
