// Parameter files and the version stamp of any length and content, as a
// power cut or a foreign tool can leave them on flash, through init and what
// reads them again afterwards (the host's revert, scheme switches, restores,
// the scheme pass, flush). Parts: operations, the files of schemes 0 to 3,
// then the version stamp; a file part that is missing is a file that is
// missing, a missing stamp part is this build's stamp (so that most inputs
// reach the files instead of their deletion).
//
// The first byte of the operations picks the sample machine and the channel
// of a fresh controller, or (kRevertBit) the host's revert on the one running
// controller; each further byte is one operation (at most kMaxOperations).

#include <stdlib.h>

#include <string>
#include <vector>

#include "FuzzHost.h"

using namespace sensorfuzz;

namespace {

const int kSchemes = 4;
const size_t kMaxOperations = 24;
// In the first byte of the operations: revert on the running controller instead of a fresh init.
const unsigned char kRevertBit = 0x08;

// Keys a row of the sample styles holds, and some it does not.
const int kKeys[] = {KEY_BRIGHTNESS, KEY_EXPOSE_MODE, KEY_MAX_SHUTTER, KEY_DN_MODE, KEY_SCHEME_MODE,
                     KEY_SCHEME_START_HOUR, KEY_MIRROR, KEY_AUTO_FOCUS_MODE, KEY_WDR_MODE, 0, -1, 4112};

size_t countPairs(const std::string& text)
{
    size_t pairs = 0;
    for (char c : text)
        pairs += '(' == c;
    return pairs;
}

void operate(ISensorController& controller, int camera, unsigned char op)
{
    const int arg = op >> 4;
    std::string out;
    int value = 0;
    switch (op & 0x0F) {
    case 0:
        controller.getAllParameters(out);
        break;
    case 1:
        controller.setParamScheme(arg % (kSchemes + 2) - 1);
        break;
    case 2:
        controller.resetToLastParameters();
        break;
    case 3:
        controller.restore(kKeys[arg % (sizeof(kKeys) / sizeof(kKeys[0]))]);
        break;
    case 4:
        controller.restoreAeMode();
        break;
    case 5:
        controller.sensorThread();
        break;
    case 6:
        controller.setParamMode(arg % 3);
        break;
    case 7:
        controller.getParameter(kKeys[arg % (sizeof(kKeys) / sizeof(kKeys[0]))], value);
        break;
    case 8:
        controller.setParameter(KEY_SCHEME_MODE, arg % 4, true);
        break;
    case 9: {
        // A whole save: the file then holds the current row, every record of it.
        // (The worker could switch schemes meanwhile: the scheme is read on both sides.)
        int scheme = -1;
        int after = -2;
        controller.getParamScheme(scheme);
        const int result = controller.flush();
        controller.getParamScheme(after);
        if (0 == result && scheme == after && scheme >= 0 && scheme < kSchemes && controller.getAllParameters(out))
            require(readFile(schemeFile(camera, scheme)).size() == 8 * countPairs(out),
                    "a successful flush leaves the whole row in the file");
        break;
    }
    case 10:
        // A reset runs a shell command (tens of milliseconds): one operation byte in 256.
        if (0 == arg)
            controller.resetParameters();
        break;
    default:
        controller.getParamMode(value);
        break;
    }
}

// Reverts go to one controller that lives for the whole run, as on a camera;
// init gets a fresh one for every input.
FuzzHost* g_pRunning = nullptr;

void shutDown()
{
    delete g_pRunning;
    g_pRunning = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzRoot();
    atexit(shutDown);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts = splitInput(data, size, 2 + kSchemes);
    const std::string& ops = parts[0];
    const unsigned char setup = ops.empty() ? 0 : static_cast<unsigned char>(ops[0]);
    const bool revert = 0 != (setup & kRevertBit);
    const std::string& machine = revert ? "box" : sampleMachines()[setup % sampleMachines().size()];
    installMachine(machine);
    const int channel = revert ? 1 : 1 + (setup >> 2) % 2;
    // The thermal double-sensor device turns every controller into camera 2.
    const int camera = "thermal" == machine ? 2 : channel;

    clearParameterFolder();
    for (int s = 0; s < kSchemes && static_cast<size_t>(1 + s) < parts.size(); ++s)
        writeFile(schemeFile(camera, s), parts[1 + s]);
    const size_t stampPart = 1 + kSchemes;
    writeFile(kVersionFile, stampPart < parts.size() ? parts[stampPart] : kCurrentStamp);

    if (revert) {
        if (!g_pRunning)
            g_pRunning = new FuzzHost(moduleOf("(max_scheme=4)"), channel);
        g_pRunning->controller().resetToLastParameters();
        for (size_t i = 1; i < ops.size() && i <= kMaxOperations; ++i)
            operate(g_pRunning->controller(), camera, static_cast<unsigned char>(ops[i]));
        return 0;
    }
    FuzzHost host(moduleOf("(max_scheme=4)"), channel);
    for (size_t i = 1; i < ops.size() && i <= kMaxOperations; ++i)
        operate(host.controller(), camera, static_cast<unsigned char>(ops[i]));
    return 0;
}
