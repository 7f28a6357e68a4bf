#ifndef SENSORCTL_DEVICEINFO_H
#define SENSORCTL_DEVICEINFO_H

// The device and its state folder: `version` of the parts, the sample
// `profiles`, `wipe` a state folder, the call `log`.

#include <string>

#include "commands/Command.h"

namespace sensorctl {

BoundCommand setupVersion(CLI::App& sub);
Result runVersion(Session& session, const CommandOptions& options);

BoundCommand setupProfiles(CLI::App& sub);
Result runProfiles(Session& session, const CommandOptions& options);

BoundCommand setupWipe(CLI::App& sub);
Result runWipe(Session& session, const CommandOptions& options);

struct LogOptions : CommandOptions {
    bool last = false;  // only the calls of the last command
};
BoundCommand setupLog(CLI::App& sub);
Result runLog(Session& session, const LogOptions& options);

}  // namespace sensorctl

#endif
