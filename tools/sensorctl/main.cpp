// sensorctl: the host tool for the image-sensor controller (see CommandLine.h).

#include "CommandLine.h"
#include "cli/LibraryOutput.h"
#include "device/Session.h"
#include "sensorcontroller/platform/SensorRoot.h"

int main(int argc, char** argv)
{
    sensorctl::LibraryOutput::begin();
    sensorctl::installInterruptHandler();
    // Until a device is open, a camera path can lead nowhere: nothing can be
    // created below /dev/null. The device hands the platform its folder
    // (threads run meanwhile: through the platform's call, not setenv).
    setSensorRoot("/dev/null/sensorctl-no-device");
    return sensorctl::runCommandLine(argc, argv);
}
