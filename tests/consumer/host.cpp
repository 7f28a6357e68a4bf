// A host with its own image processor: every call the controller makes to
// the processor must arrive here.
#include <stdio.h>

#include <sensorcontroller/ISensorController.h>
#include <sensorcontroller/SensorKeyCatalogue.h>

static int s_nCalls = 0;
static int s_nLastChannel = -1;
static int s_nLastCmd = -1;
static int s_nLastValue = -1;

extern "C" int ia_ioctrl_v2(int channel, ia_cmd_e cmd, int option, void* value)
{
    ++s_nCalls;
    s_nLastChannel = channel;
    s_nLastCmd = cmd;
    if (IA_CMD_OPT_SET == option && value)
        s_nLastValue = *static_cast<int*>(value);
    return 0;
}

int main()
{
    ISensorController controller;
    controller.setChannelID(2);
    int nValue = 60;
    int nResult = controller.doIaCmd(KEY_BRIGHTNESS, IA_CMD_OPT_SET, &nValue);
    bool bOk = 0 == nResult && 1 == s_nCalls && 1 == s_nLastChannel && KEY_BRIGHTNESS == s_nLastCmd &&
               60 == s_nLastValue && 0 == controller.getSensorStatus();
    // The installed catalogue names the key the host just sent.
    const SensorKeyInfo* pKey = findSensorKeyByName("brightness");
    bOk = bOk && pKey && KEY_BRIGHTNESS == pKey->nKey && SENSOR_ROUTE_PROCESSOR == pKey->eRoute;
    printf("consumer host: result %d, calls %d, channel %d, cmd %d, value %d: %s\n", nResult, s_nCalls,
           s_nLastChannel, s_nLastCmd, s_nLastValue, bOk ? "ok" : "FAILED");
    return bOk ? 0 : 1;
}
