#ifndef SENSORCTL_COMMANDRUNNER_H
#define SENSORCTL_COMMANDRUNNER_H

// One of the tool's commands run by name, for code below the dispatch table
// that answers with a command's result (the JSON API): the table, at the
// top of the tool, hands this down, so nothing here includes it.

#include <functional>
#include <string>
#include <vector>

#include "cli/Output.h"
#include "device/Session.h"

namespace sensorctl {

// Runs the command with these positional words on the session, without
// printing: bad input and refusals come back as the Result's status and
// error, with whatever data the command had.
using CommandRunner =
    std::function<Result(Session& session, const std::string& name, const std::vector<std::string>& words)>;

}  // namespace sensorctl

#endif
