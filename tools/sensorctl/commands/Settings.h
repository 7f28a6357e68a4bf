#ifndef SENSORCTL_SETTINGS_H
#define SENSORCTL_SETTINGS_H

// Settings by name, label or key: `get`, `set` (on the one road every
// setting takes, device/SetSettings.h), `show` the current scheme,
// `ranges` of one setting, `restore` a recorded value.

#include <string>

#include "commands/Command.h"

namespace sensorctl {

BoundCommand setupGet(CLI::App& sub);
Result runGet(Session& session, const CommandOptions& options);

BoundCommand setupSet(CLI::App& sub);
Result runSet(Session& session, const CommandOptions& options);

struct ShowOptions : CommandOptions {
    std::string tab;  // only the settings of one tab
};
BoundCommand setupShow(CLI::App& sub);
Result runShow(Session& session, const ShowOptions& options);

BoundCommand setupRanges(CLI::App& sub);
Result runRanges(Session& session, const CommandOptions& options);

BoundCommand setupRestore(CLI::App& sub);
Result runRestore(Session& session, const CommandOptions& options);

}  // namespace sensorctl

#endif
