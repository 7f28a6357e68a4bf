#ifndef SENSORCTL_SHELL_H
#define SENSORCTL_SHELL_H

// `sensorctl shell`: one controller kept alive and the same commands at a
// prompt, with line editing, history and completion (libedit). Input that
// is not a terminal is read line by line, so a pipe can drive it.

#include <string>
#include <vector>

#include "commands/Command.h"

namespace sensorctl {

// What the shell runs and completes, handed in by the dispatch table.
struct ShellHooks {
    LineExecutor execute;
    std::vector<std::string> lineCommands;  // what a line may start with
    std::vector<std::string> helpTopics;    // what `help` tells about
};
BoundCommand setupShell(CLI::App& sub, ShellHooks hooks);
Result runShell(Session& session, const CommandOptions& options, const ShellHooks& hooks);

// The prompt of the session's channel and scheme ("box/1 scheme 0> "), plain.
std::string shellPrompt(Session& session);

}  // namespace sensorctl

#endif
