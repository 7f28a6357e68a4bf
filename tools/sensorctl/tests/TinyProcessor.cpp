// A processor library that is not the simulator, as a board's own would
// be: it exports ia_ioctrl_v2 and nothing else. It keeps the last value set
// for each command of its two channels and answers it back; it has no
// ranges, no light, no faults and no call log.

#include <stdint.h>
#include <string.h>

#include <map>
#include <mutex>
#include <utility>

#include "sensorcontroller/ia_ioctrl.h"

namespace {

std::mutex g_mutex;
std::map<std::pair<int, int>, int32_t> g_values;

const char kVersion[] = "tiny processor 1.0";

}  // namespace

extern "C" __attribute__((visibility("default"))) int ia_ioctrl_v2(int channel, ia_cmd_e cmd, int option, void* value)
{
    if (channel < 0 || channel > 1)
        return -2;
    if (!value)
        return -1;
    std::lock_guard<std::mutex> lock(g_mutex);
    int32_t& stored = g_values[{channel, static_cast<int>(cmd)}];
    switch (option) {
    case IA_CMD_OPT_SET:
        memcpy(&stored, value, sizeof(stored));
        return 0;
    case IA_CMD_OPT_GET:
        if (cmd == IA_CMD_CAMERA_VERSION) {
            memcpy(value, kVersion, sizeof(kVersion));
        } else if (cmd == IA_CMD_DYNAMIC_PARAMS_CMDS_GET) {
            memset(value, 0, sizeof(dnaCmdList));
        } else {
            memcpy(value, &stored, sizeof(stored));
        }
        return 0;
    case IA_CMD_OPT_GET_PARAM_RNAGE:
        return -5;  // no ranges: the page stays as its style says
    case IA_CMD_OPT_CORRECT_PARAM:
        return 0;
    case IA_CMD_OPT_GET_EXEC_STATUS:
        memset(value, 0, sizeof(int32_t));
        return 0;
    default:
        return -1;
    }
}
