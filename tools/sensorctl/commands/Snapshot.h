#ifndef SENSORCTL_SNAPSHOT_COMMAND_H
#define SENSORCTL_SNAPSHOT_COMMAND_H

// `sensorctl snapshot [--out FILE] [--width W]`: the chosen channel's
// picture now, as the simulated processor draws it from its settings.

#include <string>

#include "commands/Command.h"

namespace sensorctl {

struct SnapshotOptions : CommandOptions {
    std::string outFile = "snapshot.jpg";
    int width = 0;  // 0: the main stream's
};
BoundCommand setupSnapshot(CLI::App& sub);
Result runSnapshot(Session& session, const SnapshotOptions& options);

// Writes the chosen channel's picture to path; what it wrote, for output.
Snapshot saveSnapshot(Session& session, const std::string& path, int width);

}  // namespace sensorctl

#endif
