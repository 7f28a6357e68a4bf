// The record commands of the processor interface, as one table.
#include "ProcessorRecords.h"

#include "sensorcontroller/ISensorController.h"
#include "sensorcontroller/ia_ioctrl.h"

namespace {

struct ProcessorRecord {
    u32 nCmd;
    u32 nSize;
};

const ProcessorRecord s_processorRecords[] = {
    {KEY_DTN_THR, sizeof(dn_thr_st)},
    {KEY_NTD_THR, sizeof(dn_thr_st)},
    {KEY_DN_SENSITIVITY, sizeof(dn_thr_st)},
    {KEY_DTN_H, sizeof(dn_time_st)},
    {KEY_DTN_M, sizeof(dn_time_st)},
    {KEY_NTD_H, sizeof(dn_time_st)},
    {KEY_NTD_M, sizeof(dn_time_st)},
    {IA_CMD_CAMERA_VERSION, IA_CAMERA_VERSION_SIZE},
    {IA_CMD_SENSOR_CHECK, sizeof(ia_sensor_check_st)},
    {IA_CMD_DYNAMIC_PARAMS_CMDS_GET, sizeof(dnaCmdList)},
};

}  // namespace

u32 processorRecordSize(u32 p_nCmd)
{
    for (const ProcessorRecord& stRecord : s_processorRecords)
        if (stRecord.nCmd == p_nCmd)
            return stRecord.nSize;
    return 0;
}
