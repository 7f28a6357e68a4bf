// Reading settings back: from the current scheme's row where it holds the
// key, from the processor otherwise; ranges, execution status and the raw
// sensor check. Id lists and check texts come from the host's web page, so
// every text is checked before a number of it is used.
#include "sensorcontroller/ISensorController.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "DynamicCommands.h"
#include "ProcessorRecords.h"
#include "TableLookup.h"
#include "diagnostics.h"
#include "sensorcontroller/platform/StringHandler.h"

namespace {

const char* sourceName()
{
    const char* pSlash = strrchr(__FILE__, '/');
    return pSlash ? pSlash + 1 : __FILE__;
}

// One number of an id list: a decimal int with an optional sign, leading
// blanks allowed as the C conversion allows them, nothing after it.
bool idNumber(const std::string& p_strId, int& p_nValue)
{
    const char* pBegin = p_strId.c_str();
    char* pEnd = nullptr;
    errno = 0;
    long long nValue = strtoll(pBegin, &pEnd, 10);
    // No digit at all, anything after the number (an embedded NUL included), or out of int range.
    if (pEnd == pBegin || static_cast<size_t>(pEnd - pBegin) != p_strId.size() || ERANGE == errno ||
        nValue < INT32_MIN || nValue > INT32_MAX)
        return false;
    p_nValue = static_cast<int>(nValue);
    return true;
}

// The processor keys whose value is never asked of it: the infrared lamp
// settings read -1 when the row lacks them.
const int s_unreadInfraredKeys[] = {KEY_IR_SWITCH, KEY_IR_MODE, KEY_IR_MANUAL_STRG_NEAR, KEY_IR_MANUAL_STRG_MEDIUM,
                                    KEY_IR_MANUAL_STRG_FAR};

// Commands whose value list is handed out by getSensorParamRange.
const int s_rangeCommands[] = {KEY_MAX_SHUTTER, KEY_FIX_SHUTTER, KEY_IRIS_POSITION, KEY_AUTO_FOCUS_NEAR_LIMIT};

// The sensor check request: the second number 2 asks for a read.
const int SENSOR_CHECK_READ = 2;
const size_t SENSOR_CHECK_NUMBERS = 3;

}  // namespace

bool ISensorController::getParameter(int p_nKey, int& p_nVal)
{
    KTMutexManager guard(m_objMutex, __FILE__, __LINE__);
    SENSOR_DBG("p_nKey(%d)\n", p_nKey);
    u32 nCached = static_cast<u32>(-1);
    if (-1 != getKeyValFromCache(static_cast<u32>(m_nCurScheme), static_cast<u32>(p_nKey), nCached)) {
        p_nVal = static_cast<int>(nCached);
        return true;
    }
    if (tableHolds(s_unreadInfraredKeys, p_nKey)) {
        p_nVal = -1;
        return true;
    }
    // The key number itself is the command: the read path does not use the map.
    // A command whose value is a record has no one-word value to read, and
    // its record would overrun the caller's int: it is refused, not sent.
    const u32 nRecordSize = processorRecordSize(static_cast<u32>(p_nKey));
    if (!SENSOR_CHECK(0 == nRecordSize, "key(%d) carries a %u-byte record\n", p_nKey, nRecordSize))
        return false;
    if (!SENSOR_CHECK(KTS_SUCCESS == doIaCmd(p_nKey, IA_CMD_OPT_GET, &p_nVal), "get key(%d) val from 2a err", p_nKey))
        return false;
    return true;
}

bool ISensorController::parseSensorParameter(const std::string& p_strIds, std::vector<std::string>& ids)
{
    if (p_strIds.empty() || '(' != p_strIds[0])
        return false;
    std::string::size_type nClose = p_strIds.find(')');
    if (std::string::npos == nClose || nClose + 1 != p_strIds.size() || nClose < 2)
        return false;
    std::vector<std::string> pieces;
    StringHandler::split(p_strIds.substr(1, nClose - 1), pieces, ",");
    // One bad piece makes the whole list bad: a web page's typo must not turn into key 0.
    int nUnused = 0;
    for (const std::string& strPiece : pieces)
        if (!idNumber(strPiece, nUnused))
            return false;
    if (pieces.empty())
        return false;
    ids.insert(ids.end(), pieces.begin(), pieces.end());
    return true;
}

bool ISensorController::getParameters(const std::string& p_strIds, std::string& out)
{
    std::vector<std::string> ids;
    if (!parseSensorParameter(p_strIds, ids)) {
        printf("%s%d getParameters fail p_strIds = %s \n", sourceName(), __LINE__, p_strIds.c_str());
        return false;
    }
    out.clear();
    for (const std::string& strId : ids) {
        int nKey = 0;
        int nVal = 0;
        idNumber(strId, nKey);
        if (!getParameter(nKey, nVal))
            continue;
        char szPair[32] = {0};  // "(%d,%d)" of two ints is at most 25 characters
        snprintf(szPair, sizeof(szPair), "(%d,%d)", nKey, nVal);
        out += szPair;
    }
    printf("@@ out_Parameters = %s @@\n", out.c_str());
    return true;
}

bool ISensorController::getAllParameters(std::string& out)
{
    KTMutexManager guard(m_objMutex, __FILE__, __LINE__);
    // Before init (or with no scheme applied yet) there is no current row to hand out.
    if (!SENSOR_CHECK(NULL != m_ppUserKeyVal && static_cast<u32>(m_nCurScheme) <= m_stSysConf.nSchemeSum,
                      "m_nCurScheme(%d)\n", m_nCurScheme))
        return false;
    SENSOR_CHECK(KTS_SUCCESS == keyval_correct(m_nCameraID-1,m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum),
                 "m_nCurScheme(%d) m_nKeyValSum(%d)\n", m_nCurScheme, static_cast<int>(m_nKeyValSum));
    keyval_st2str(out, m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum);
    SENSOR_DBG("current scheme: %d\n%s\n", m_nCurScheme, out.c_str());
    return true;
}

bool ISensorController::getSensorParamRange(int p_nCmd, int& p_nDefault, std::string& p_strParamRange)
{
    dnaCmdList stDynamicCmds;
    fetchDynamicCmdList(SENSOR_OPERATION, m_nCameraID - 1,
                        "KTS_SUCCESS == ia_ioctrl_v2(m_nCameraID-1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, "
                        "(void*)(&dnaCmdList))",
                        stDynamicCmds);
    const u32 nCmdCount = dynamicCmdCount(SENSOR_OPERATION, stDynamicCmds);
    if (!tableHolds(stDynamicCmds.cmd_list, nCmdCount, static_cast<u32>(p_nCmd)) ||
        !tableHolds(s_rangeCommands, p_nCmd))
        return false;

    ia_dynamic_params_attr_st stDynamicParam;
    memset(&stDynamicParam, 0, sizeof(stDynamicParam));
    SENSOR_CHECK_BARE(KTS_SUCCESS == doIaCmd(p_nCmd, IA_CMD_OPT_GET_PARAM_RNAGE, (void*)(&stDynamicParam)));
    if (IA_DNA_TYPE_VALUE_LIST != stDynamicParam.type)
        return true;

    // The record holds IA_DNA_ITEM_MAX values; a larger count is cut to them.
    SENSOR_CHECK(stDynamicParam.items_cnt <= IA_DNA_ITEM_MAX, "items_cnt(%u)\n", stDynamicParam.items_cnt);
    const u32 nItemCount = rangeItemCount(stDynamicParam);
    p_nDefault = stDynamicParam.default_val;
    for (u32 i = 0; i < nItemCount; ++i) {
        if (i > 0)
            p_strParamRange += " ";
        p_strParamRange += std::to_string(stDynamicParam.item[i]);
    }
    printf("cmd=%d DefaltParam=%d strParamRange=%s\n", p_nCmd, p_nDefault, p_strParamRange.c_str());
    return true;
}

bool ISensorController::getCmdExecStatus(int p_nCmd, int& p_nStatus)
{
    if (KTS_SUCCESS != doIaCmd(static_cast<u32>(p_nCmd), IA_CMD_OPT_GET_EXEC_STATUS, &p_nStatus))
        return false;
    SENSOR_DBG("=================  get exec status cmd(0x%x)       value(%d)   ======================\n",
               static_cast<unsigned>(p_nCmd), p_nStatus);
    return true;
}

// A text that does not parse, or carries fewer than three numbers, is
// refused with -1 before anything is sent.
int ISensorController::SensorCheck(std::string& p_strIds)
{
    std::vector<std::string> ids;
    if (!parseSensorParameter(p_strIds, ids)) {
        printf("%s%d getParameters fail p_strIds = %s \n", sourceName(), __LINE__, p_strIds.c_str());
        return -1;
    }
    if (!SENSOR_CHECK(ids.size() >= SENSOR_CHECK_NUMBERS, "p_strIds(%s)\n", p_strIds.c_str()))
        return -1;
    ia_sensor_check_st stCheck;
    memset(&stCheck, 0, sizeof(stCheck));
    for (size_t i = 0; i < SENSOR_CHECK_NUMBERS; ++i)
        idNumber(ids[i], stCheck.param[i]);
    const bool bRead = SENSOR_CHECK_READ == stCheck.param[1];
    int nRet = ia_ioctrl_v2(m_nCameraID - 1, IA_CMD_SENSOR_CHECK, bRead ? IA_CMD_OPT_GET : IA_CMD_OPT_SET, &stCheck);
    if (bRead)
        p_strIds = std::to_string(stCheck.result);
    return nRet;
}
