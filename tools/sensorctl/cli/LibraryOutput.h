#ifndef SENSORCTL_LIBRARYOUTPUT_H
#define SENSORCTL_LIBRARYOUTPUT_H

// The library prints its traces (and a few unconditional lines) with printf
// on standard output. The tool keeps the real standard output for itself
// and points file descriptor 1 elsewhere, so that nothing the library
// prints can ever be mixed into a table or into JSON.

#include <stdio.h>

#include <string>

#include "cli/Output.h"

namespace sensorctl {

class LibraryOutput {
public:
    // Once, first thing in main: takes the real standard output for the tool
    // and sends the library's to nowhere until told otherwise.
    static void begin();
    // The stream the tool writes its own output to.
    static FILE* toolStream();
    // The colour rule for the library's output (its statements colour
    // themselves): applied to wherever the output goes from now on, so a
    // trace into a file or a log file has no escapes under auto.
    static void setColor(ColorMode mode);
    // From now on the library's output goes to stderr.
    static void toStderr();
    // From now on the library's output is appended to this file (silently
    // discarded when it cannot be opened).
    static void toFile(const std::string& path);
};

}  // namespace sensorctl

#endif
