// sensorctl: the host tool for the image-sensor controller (see CommandLine.h).

#include <stdlib.h>

#include "CommandLine.h"
#include "cli/LibraryOutput.h"
#include "device/Session.h"

int main(int argc, char** argv)
{
    sensorctl::LibraryOutput::begin();
    sensorctl::installInterruptHandler();
    // Until a device is open, a camera path can lead nowhere: nothing can be
    // created below /dev/null. The device points SENSOR_ROOT at its folder.
    setenv("SENSOR_ROOT", "/dev/null/sensorctl-no-device", 1);
    // watch rewrites the clock while the sensor threads read it: the
    // variable must exist before any thread starts (empty: the real time).
    if (!getenv("SENSOR_CLOCK"))
        setenv("SENSOR_CLOCK", "", 1);
    return sensorctl::runCommandLine(argc, argv);
}
