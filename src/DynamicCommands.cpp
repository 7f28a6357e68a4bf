#include "DynamicCommands.h"

#include <string.h>


void fetchDynamicCmdList(const SensorOperation& p_op, int p_nChannel, const char* p_szCallText,
                         dnaCmdList& p_stList)
{
    memset(&p_stList, 0, sizeof(p_stList));
    SENSOR_CHECK_TEXT_BARE_IN(p_op,
                              KTS_SUCCESS == ia_ioctrl_v2(p_nChannel, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET,
                                                          &p_stList),
                              p_szCallText);
}

u32 dynamicCmdCount(const SensorOperation& p_op, const dnaCmdList& p_stList)
{
    if (!SENSOR_CHECK_TEXT_IN(p_op, p_stList.cmd_cnt <= IA_DNA_CMD_MAX, "dnaCmdList.cmd_cnt <= IA_DNA_CMD_MAX",
                              "dnaCmdList.cmd_cnt(%u)\n", p_stList.cmd_cnt))
        return IA_DNA_CMD_MAX;
    return p_stList.cmd_cnt;
}

u32 rangeItemCount(const ia_dynamic_params_attr_st& p_stRange)
{
    return p_stRange.items_cnt < IA_DNA_ITEM_MAX ? p_stRange.items_cnt : static_cast<u32>(IA_DNA_ITEM_MAX);
}
