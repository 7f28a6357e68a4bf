#ifndef SENSORCTL_CONTROLS_H
#define SENSORCTL_CONTROLS_H

// The controller's own control calls: `lens` (zoom, focus, iris), `lamp`
// (infrared, white light, their modes), `shutter` (the maximum shutter as
// a place in the processor's list), the sensor `check`.

#include <string>

#include "commands/Command.h"

namespace sensorctl {

BoundCommand setupLens(CLI::App& sub);
Result runLens(Session& session, const CommandOptions& options);

BoundCommand setupLamp(CLI::App& sub);
Result runLamp(Session& session, const CommandOptions& options);

BoundCommand setupShutter(CLI::App& sub);
Result runShutter(Session& session, const CommandOptions& options);

BoundCommand setupCheck(CLI::App& sub);
Result runCheck(Session& session, const CommandOptions& options);

}  // namespace sensorctl

#endif
