#ifndef SENSORCTL_SETSETTINGS_H
#define SENSORCTL_SETSETTINGS_H

// The one road of a setting through the tool: the command line, the shell
// and the JSON API each turn what they were given into typed assignments,
// and this sends them to the controller, in order, and says what was kept.

#include <string>
#include <vector>

#include "cli/Names.h"
#include "cli/Output.h"
#include "device/Session.h"

namespace sensorctl {

// One setting to change: checked against the channel's page before anything
// is sent. typed is the name as the user wrote it.
struct Assignment {
    SettingRef setting;
    s32 value = 0;
    std::string typed;
};

// A setting of the page by name, label or key, and its value as a number or
// an item label; UsageError naming what is wrong and what is allowed.
Assignment assignmentOf(const Names& names, const std::string& name, const std::string& value);
Assignment assignmentOf(const Names& names, const std::string& name, s32 value);

// Checks a scheme's time window as the assignments would leave it, and that
// a one-shot run can save them (UsageError, LibraryError: nothing sent).
// Sends the assignments one after the other, stopping at the first one the
// library or the processor refuses (those before it stay applied). The
// answer `set` prints: a row per applied setting with what the library
// kept and the processor took; data {"applied": [...], "refused": {...}};
// status kRefused with the error line when one was refused.
Result setSettings(Session& session, Channel& channel, const std::vector<Assignment>& assignments);

}  // namespace sensorctl

#endif
