// The image processor answering anything: this target defines ia_ioctrl_v2
// itself (the library leaves the entry to the host process) and answers each
// call with a result and a record taken from the input, while a controller
// is driven through the host operations that reach the processor. The
// processor reads and writes exactly the record that a command carries, as
// the real one does, so a caller's buffer that is smaller shows up.

#include <limits.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzHost.h"
#include "sensorcontroller/ia_ioctrl.h"

using namespace sensorfuzz;

namespace {

// The input of the current run; the processor and the operations share it.
// The worker's pass at uinit calls the processor from its own thread.
std::mutex g_inputMutex;
FuzzedDataProvider* g_pInput = nullptr;

// Bytes of the value that a command reads and writes with an option.
struct RecordShape {
    size_t read;
    size_t written;
};

const size_t kWord = sizeof(s32);

bool isThresholdCommand(int cmd)
{
    return KEY_DTN_THR == cmd || KEY_NTD_THR == cmd || KEY_DN_SENSITIVITY == cmd;
}

bool isTimeCommand(int cmd)
{
    return cmd >= KEY_DTN_H && cmd <= KEY_NTD_M;
}

RecordShape shapeOf(int cmd, int option)
{
    switch (option) {
    case IA_CMD_OPT_SET:
        if (isThresholdCommand(cmd))
            return {sizeof(dn_thr_st), 0};
        if (isTimeCommand(cmd))
            return {sizeof(dn_time_st), 0};
        if (IA_CMD_SENSOR_CHECK == cmd)
            return {sizeof(ia_sensor_check_st), 0};
        if (IA_CMD_DYNAMIC_PARAMS_CMDS_GET == cmd || IA_CMD_CAMERA_VERSION == cmd)
            return {0, 0};  // read-only commands
        return {kWord, 0};
    case IA_CMD_OPT_GET:
        if (IA_CMD_DYNAMIC_PARAMS_CMDS_GET == cmd)
            return {0, sizeof(dnaCmdList)};
        if (IA_CMD_CAMERA_VERSION == cmd)
            return {0, IA_CAMERA_VERSION_SIZE};
        if (IA_CMD_SENSOR_CHECK == cmd)
            return {sizeof(ia_sensor_check_st), sizeof(ia_sensor_check_st)};
        return {0, kWord};
    case IA_CMD_OPT_GET_PARAM_RNAGE:
        return {0, sizeof(ia_dynamic_params_attr_st)};
    case IA_CMD_OPT_CORRECT_PARAM:
        return {kWord, kWord};
    case IA_CMD_OPT_GET_EXEC_STATUS:
        return {0, kWord};
    default:
        return {0, 0};
    }
}

// Mostly success; else one of the refusals a processor gives, or anything.
int pickResult(FuzzedDataProvider& input)
{
    const int results[] = {-1, -2, -4, -5, 1, INT_MIN};
    const uint8_t choice = input.ConsumeIntegral<uint8_t>();
    if (choice < 160)
        return 0;
    if (choice < 250)
        return results[choice % (sizeof(results) / sizeof(results[0]))];
    return input.ConsumeIntegral<int>();
}

}  // namespace

extern "C" int ia_ioctrl_v2(int channel, ia_cmd_e cmd, int option, void* value)
{
    (void)channel;
    std::lock_guard<std::mutex> lock(g_inputMutex);
    const RecordShape shape = shapeOf(cmd, option);
    if (value && shape.read) {
        std::vector<unsigned char> request(shape.read);
        memcpy(request.data(), value, shape.read);
    }
    if (!g_pInput)
        return 0;
    const int result = pickResult(*g_pInput);
    if (value && shape.written) {
        const std::vector<uint8_t> answer = g_pInput->ConsumeBytes<uint8_t>(shape.written);
        if (!answer.empty())
            memcpy(value, answer.data(), answer.size());
    }
    return result;
}

namespace {

// Keys and commands worth trying: rows of the map, keys with records of
// their own, read-only commands, and keys no map row has.
const int kKeys[] = {KEY_EXPOSE_MODE, KEY_BRIGHTNESS, KEY_MAX_SHUTTER, KEY_FIX_SHUTTER, KEY_IRIS_POSITION,
                     KEY_DN_MODE, KEY_DTN_THR, KEY_NTD_THR, KEY_DELAY, KEY_DTN_H, KEY_NTD_M, KEY_DN_SENSITIVITY,
                     IA_CMD_DN_STATE, KEY_IR_SWITCH, KEY_IR_MODE, KEY_WHITE_SWITCH, KEY_WB_MODE,
                     KEY_AUTO_FOCUS_MODE, KEY_AUTO_FOCUS_NEAR_LIMIT, KEY_MF_POSITION, KEY_MZ_POSITION,
                     KEY_DIGITAL_ZOOM, KEY_LENS_RESET, IA_CMD_PTZ_RUN_STATE, IA_CMD_AF_STATISTIC, KEY_WDR_MODE,
                     KEY_MIRROR, KEY_BEAWAY, KEY_ANTI_SHAKE_SWITCH, KEY_CAP_OFF_ADJ_H_CUR, IA_CMD_CAMERA_VERSION,
                     KEY_SENSOR_FPS, IA_CMD_SENSOR_CHECK, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, KEY_SCHEME_MODE,
                     KEY_SCHEME_START_HOUR, KEY_IMAGES_ADJUST, KEY_SHUTTER_ADJUST, IA_CMD_UI_SHUTTER_RESET,
                     KEY_PANO_STITCH_DIST, KEY_PANO_YAW_2, KEY_EMPTY1, 0, 1, 5000};

int pickKey(FuzzedDataProvider& input)
{
    if (input.ConsumeIntegralInRange<int>(0, 15) == 0)
        return input.ConsumeIntegral<int>();
    return input.PickValueInArray(kKeys);
}

std::string idList(FuzzedDataProvider& input)
{
    std::string text = "(";
    const int count = input.ConsumeIntegralInRange<int>(1, 3);
    for (int i = 0; i < count; ++i)
        text += (i ? "," : "") + std::to_string(pickKey(input));
    return text + ")";
}

std::string pairText(FuzzedDataProvider& input)
{
    std::string text;
    const int count = input.ConsumeIntegralInRange<int>(1, 3);
    for (int i = 0; i < count; ++i)
        text += "(" + std::to_string(pickKey(input)) + "," + std::to_string(input.ConsumeIntegral<int>()) + ")";
    return text;
}

// One host operation and its arguments, drawn under the input's lock and
// run without it: the worker's pass may hold the controller's lock and wait
// for the processor meanwhile.
struct Operation {
    int code = 0;
    int variant = 0;
    int key = 0;
    int value = 0;
    bool flag = false;
    std::string text;
};

const int kOperationCodes = 26;

Operation drawOperation(FuzzedDataProvider& input)
{
    std::lock_guard<std::mutex> lock(g_inputMutex);
    Operation op;
    op.code = input.ConsumeIntegralInRange<int>(0, kOperationCodes - 1);
    op.variant = input.ConsumeIntegralInRange<int>(0, 12);
    op.key = pickKey(input);
    op.value = input.ConsumeIntegral<int>();
    op.flag = input.ConsumeBool();
    if (1 == op.code)
        op.text = idList(input);
    else if (5 == op.code)
        op.text = "(" + std::to_string(op.key) + "," + std::to_string(1 + op.variant % 2) + "," +
                  std::to_string(op.value) + ")";
    else if (7 == op.code)
        op.text = pairText(input);
    return op;
}

void run(ISensorController& c, const Operation& op)
{
    std::string out;
    std::string text = op.text;
    const int scheme = op.variant % 7 - 1;  // -1 .. 5: past the factory row of four schemes too
    const int v = op.value;
    int a = 0;
    int b = 0;
    unsigned u = 0;
    switch (op.code) {
    case 0: c.getParameter(op.key, a); break;
    case 1: c.getParameters(text, out); break;
    case 2: c.getAllParameters(out); break;
    case 3: c.getSensorParamRange(op.key, a, out); break;
    case 4: c.getCmdExecStatus(op.key, a); break;
    case 5: c.SensorCheck(text); break;
    case 6: c.setParameter(op.key, v, op.flag); break;
    case 7: c.setParameters(text, op.flag); break;
    case 8: c.setParamScheme(scheme); break;
    case 9: c.setParamMode(op.variant % 3); break;
    case 10: c.restore(op.key); break;
    case 11: c.restoreAeMode(); break;
    case 12: c.resetToLastParameters(); break;
    case 13: c.flush(); break;
    case 14: c.sensorThread(); break;
    case 15: c.getDNState(a); break;
    case 16:
        switch (op.variant % 6) {
        case 0: c.focusFar(); break;
        case 1: c.focusNear(); break;
        case 2: c.irisUp(); break;
        case 3: c.irisDown(); break;
        case 4: c.zoomIn(); break;
        default: c.zoomOut(); break;
        }
        break;
    case 17:
        switch (op.variant % 10) {
        case 0: c.setZoomValue(v); break;
        case 1: c.setFocusValue(v); break;
        case 2: c.setFocusMode(v); break;
        case 3: c.setPTZRunState(v); break;
        case 4: c.setIrisValue(v); break;
        case 5: c.setIRSwitch(v); break;
        case 6: c.setWhiteSwitch(v); break;
        case 7: c.setWhiteMode(v); break;
        case 8: c.setDNMode(v); break;
        default: c.setMirrorMode(v); break;
        }
        break;
    case 18:
        switch (op.variant) {
        case 0: c.getZoomValue(a, b); break;
        case 1: c.getFocusValue(a); break;
        case 2: c.getFocusMode(a); break;
        case 3: c.getAFStatistic(u); break;
        case 4: c.getWDR(a); break;
        case 5: c.getIRSwitch(a); break;
        case 6: c.getWhiteSwitch(a); break;
        case 7: c.getWhiteMode(a); break;
        case 8: c.getIrisValue(a); break;
        case 9: c.getCameraVerInf(out); break;
        case 10: c.getDNMode(a); break;
        case 11: c.getMirrorValue(a); break;
        default: c.getBeaway(a); break;
        }
        break;
    case 19:
        switch (op.variant % 4) {
        case 0: c.getShutterValue(a); break;
        case 1: c.setShutterValue(v); break;
        case 2: c.shutterUp(); break;
        default: c.shutterDown(); break;
        }
        break;
    case 20:
        // A reset runs a shell command (tens of milliseconds): rarely.
        if (0 == op.variant)
            c.resetParameters();
        break;
    case 21: out = c.getUIStyleFile(); break;
    case 22: c.switch_to(scheme, op.flag); break;
    case 23: c.LPR_switch_to(scheme); break;
    case 24: {
        SensorZoomFocusParam lock;
        lock.setLockZoomFocusEnable(op.flag);
        c.setSensorZoomFocusParam(lock);
        break;
    }
    default:
        c.setShowWDRFalg(op.flag);
        break;
    }
}

const size_t kMaxOperations = 32;

bool inputLeft(FuzzedDataProvider& input)
{
    std::lock_guard<std::mutex> lock(g_inputMutex);
    return input.remaining_bytes() > 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::vector<std::string>& machines = sampleMachines();
    installMachine(machines[input.ConsumeIntegralInRange<size_t>(0, machines.size() - 1)]);
    const int channel = input.ConsumeIntegralInRange<int>(1, 2);
    clearParameterFolder();
    writeCurrentStamp();
    {
        std::lock_guard<std::mutex> lock(g_inputMutex);
        g_pInput = &input;
    }
    {
        FuzzHost host(moduleOf("(max_scheme=4)"), channel);
        for (size_t i = 0; i < kMaxOperations && inputLeft(input); ++i)
            run(host.controller(), drawOperation(input));
    }
    std::lock_guard<std::mutex> lock(g_inputMutex);
    g_pInput = nullptr;
    return 0;
}
