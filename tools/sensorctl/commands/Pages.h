#ifndef SENSORCTL_PAGES_H
#define SENSORCTL_PAGES_H

// The settings page: `style` the page fitted to the processor, `factory`
// the factory set the library derives from it.

#include <string>

#include "commands/Command.h"

namespace sensorctl {

BoundCommand setupStyle(CLI::App& sub);
Result runStyle(Session& session, const CommandOptions& options);

BoundCommand setupFactory(CLI::App& sub);
Result runFactory(Session& session, const CommandOptions& options);

}  // namespace sensorctl

#endif
