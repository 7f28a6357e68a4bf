#ifndef SENSORCTL_SHELL_H
#define SENSORCTL_SHELL_H

// `sensorctl shell`: one controller kept alive and the same commands at a
// prompt, with line editing, history and completion (libedit). Input that
// is not a terminal is read line by line, so a pipe can drive it.

#include "commands/Commands.h"

namespace sensorctl {

Result runShell(Session& session, const CommandArgs& args);

// The prompt of the session's channel and scheme ("box/1 scheme 0> "), plain.
std::string shellPrompt(Session& session);

}  // namespace sensorctl

#endif
