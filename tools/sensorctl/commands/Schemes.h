#ifndef SENSORCTL_SCHEMES_H
#define SENSORCTL_SCHEMES_H

// The schemes: `scheme` to read or switch, `mode` of automatic switching,
// `flush` to save, `revert` to the saved file, `reset` to the factory set.

#include <string>

#include "commands/Command.h"

namespace sensorctl {

BoundCommand setupScheme(CLI::App& sub);
Result runScheme(Session& session, const CommandOptions& options);

BoundCommand setupMode(CLI::App& sub);
Result runMode(Session& session, const CommandOptions& options);

BoundCommand setupFlush(CLI::App& sub);
Result runFlush(Session& session, const CommandOptions& options);

BoundCommand setupRevert(CLI::App& sub);
Result runRevert(Session& session, const CommandOptions& options);

BoundCommand setupReset(CLI::App& sub);
Result runReset(Session& session, const CommandOptions& options);

}  // namespace sensorctl

#endif
