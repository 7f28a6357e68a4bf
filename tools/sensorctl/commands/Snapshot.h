#ifndef SENSORCTL_SNAPSHOT_COMMAND_H
#define SENSORCTL_SNAPSHOT_COMMAND_H

// `sensorctl snapshot [--out FILE] [--width W]`: the chosen channel's
// picture now, as the simulated processor draws it from its settings.

#include <string>

#include "commands/Commands.h"

namespace sensorctl {

void snapshotOptions(CLI::App& sub, CommandArgs& args);
Result runSnapshot(Session& session, const CommandArgs& args);

// Writes the chosen channel's picture to path; what it wrote, for output.
Snapshot saveSnapshot(Session& session, const std::string& path, int width);

}  // namespace sensorctl

#endif
