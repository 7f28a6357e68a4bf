#ifndef SENSORCTL_DEMO_H
#define SENSORCTL_DEMO_H

// `sensorctl demo`: a short scripted tour on a fresh temporary state, each
// step titled and run through the same commands a user types.

#include "commands/Command.h"

namespace sensorctl {

// Each step of the tour is run through execute, as a line of the shell.
BoundCommand setupDemo(CLI::App& sub, WordsExecutor execute);
Result runDemo(Session& session, const CommandOptions& options, const WordsExecutor& execute);

}  // namespace sensorctl

#endif
