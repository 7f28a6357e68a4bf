// The device's own files and the host's module configuration through init:
// the debug sign file, the machine information, the module configuration
// file (which a reset reads again at debug level 6 and above) and the
// detail and parameter texts of the module handed to init. Parts: sign
// file, machine information, module configuration, detail, parameters; a
// file part that is missing is a file that is missing.

#include <stdlib.h>

#include <string>
#include <vector>

#include "FuzzHost.h"
#include "sensorcontroller/platform/MachineInfo.h"
#include "sensorcontroller/platform/ModuleConfigure.h"

using namespace sensorfuzz;

namespace {

void placeOrRemove(const char* cameraPath, const std::vector<std::string>& parts, size_t index)
{
    if (index < parts.size())
        writeFile(cameraPath, parts[index]);
    else
        removeFile(cameraPath);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts = splitInput(data, size, 5);
    placeOrRemove(kSignFile, parts, 0);
    placeOrRemove(kMachineInfoFile, parts, 1);
    placeOrRemove(kModuleConfigFile, parts, 2);
    const std::string detail = parts.size() > 3 ? parts[3] : "";
    const std::string parameters = parts.size() > 4 ? parts[4] : "";
    clearParameterFolder();
    writeCurrentStamp();

    MachineInfo machine;
    SystemInfoParser::parseMachineInfo(kMachineInfoFile, machine);
    std::vector<ModuleConfigure> modules;
    ModuleConfigureParser::parse(kModuleConfigFile, machine.getHardwareModel(), machine.getHardwareCode(), modules);

    {
        FuzzHost host(moduleOf(detail, modules.empty() ? 1 : modules.front().getModuleId(), parameters));
        ISensorController& controller = host.controller();
        std::string out;
        controller.getAllParameters(out);
        out = controller.getUIStyleFile();
        // Only a reset at debug level 6 or above reads the module configuration again.
        if (!parts.empty() && atoi(parts[0].c_str()) > 5) {
            controller.resetParameters();
            controller.getAllParameters(out);
        }
    }
    removeFile(kSignFile);
    return 0;
}
