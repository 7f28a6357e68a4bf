#ifndef SENSORCTL_DEMO_H
#define SENSORCTL_DEMO_H

// `sensorctl demo`: a short scripted tour on a fresh temporary state, each
// step titled and run through the same commands a user types.

#include "commands/Commands.h"

namespace sensorctl {

Result runDemo(Session& session, const CommandArgs& args);

}  // namespace sensorctl

#endif
