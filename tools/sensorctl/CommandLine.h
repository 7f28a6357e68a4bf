#ifndef SENSORCTL_COMMANDLINE_H
#define SENSORCTL_COMMANDLINE_H

// sensorctl [--profile NAME] [--channel N] [--root DIR] [--json]
//           [--color auto|always|never] [--trace LEVEL] [--yes] COMMAND ...

namespace sensorctl {

// The whole one-shot run; the exit status (0 done, 1 refused, 2 bad usage).
int runCommandLine(int argc, char** argv);

}  // namespace sensorctl

#endif
