// The (key,value) text form of setting lists, and the processor's correction
// of values into their run-time ranges.

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "DynamicCommands.h"
#include "SchemeRow.h"
#include "diagnostics.h"
#include "sensorcontroller/ISensorController.h"
#include "sensorcontroller/ia_ioctrl.h"

namespace {

// Reads one decimal integer the way the C library's "%d" does (leading
// blanks skipped, one optional sign, at least one digit), within [p_pPos,
// p_pEnd). A number outside 32 bits does not read: host text must not wrap
// into another key or value.
bool readDecimal(const char*& p_pPos, const char* p_pEnd, s32& p_nValue)
{
    const char* p = p_pPos;
    while (p < p_pEnd && isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool bNegative = false;
    if (p < p_pEnd && ('+' == *p || '-' == *p)) {
        bNegative = '-' == *p;
        ++p;
    }
    const INT64 nLimit = bNegative ? INT64(2147483648LL) : INT64(2147483647LL);
    INT64 nMagnitude = 0;
    bool bDigits = false;
    bool bTooLarge = false;
    while (p < p_pEnd && isdigit(static_cast<unsigned char>(*p))) {
        bDigits = true;
        if (!bTooLarge) {
            nMagnitude = nMagnitude * 10 + (*p - '0');
            bTooLarge = nMagnitude > nLimit;
        }
        ++p;
    }
    if (!bDigits || bTooLarge)
        return false;
    p_nValue = static_cast<s32>(bNegative ? -nMagnitude : nMagnitude);
    p_pPos = p;
    return true;
}

// One pair "(key,value)" over the span from its "(" to its ")": the comma
// must follow the key directly; whatever follows the value is not looked at.
bool readPair(const char* p_pOpen, const char* p_pClose, KeyVal& p_stKeyVal)
{
    const char* p = p_pOpen + 1;
    s32 nKey = 0;
    s32 nValue = 0;
    if (!readDecimal(p, p_pClose, nKey))
        return false;
    if (p >= p_pClose || ',' != *p)
        return false;
    ++p;
    if (!readDecimal(p, p_pClose, nValue))
        return false;
    p_stKeyVal.key = static_cast<u32>(nKey);
    p_stKeyVal.value = nValue;
    return true;
}

}  // namespace

void keyval_str2st(const std::string& text, KeyVal* list, u32* count, u32 p_nCapacity)
{
    if (!count)
        return;
    *count = 0;
    if (!list)
        p_nCapacity = 0;
    const char* pBegin = text.c_str();
    const size_t nLength = text.size();
    size_t nPos = 0;
    while (nPos < nLength) {
        size_t nOpen = text.find('(', nPos);
        if (std::string::npos == nOpen || nOpen + 1 == nLength)
            break;
        size_t nClose = text.find(')', nOpen + 1);
        if (std::string::npos == nClose)
            break;
        nPos = nClose + 1;
        // A pair that does not read as two integers yields no record.
        KeyVal stKeyVal;
        if (!readPair(pBegin + nOpen, pBegin + nClose, stKeyVal))
            continue;
        // The list holds what fits; the pairs after it are left out, once reported.
        if (!SENSOR_CHECK(*count < p_nCapacity, "capacity(%u) reached at offset(%u), later pairs ignored\n",
                          p_nCapacity, static_cast<unsigned>(nOpen)))
            break;
        list[*count] = stKeyVal;
        ++*count;
    }
}

void keyval_st2str(std::string& text, KeyVal* list, u32 count)
{
    if (!list)
        return;
    // "(-2147483648,-2147483648)" and its terminator fit.
    char szPair[32];
    for (u32 i = 0; i < count; ++i) {
        snprintf(szPair, sizeof(szPair), "(%d,%d)", static_cast<int>(list[i].key), list[i].value);
        text += szPair;
    }
}

int keyval_correct(int p_nChannel_id, KeyVal* p_pKeyval, u32 p_nKeyValNum)
{
    if (!SENSOR_CHECK_BARE(NULL != p_pKeyval))
        return -1;
    dnaCmdList stDynamicCmds;
    fetchDynamicCmdList(SENSOR_OPERATION, p_nChannel_id,
                        "KTS_SUCCESS == ia_ioctrl_v2(p_nChannel_id, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, "
                        "(void*)(&dnaCmdList))",
                        stDynamicCmds);
    const u32 nCmdCount = dynamicCmdCount(SENSOR_OPERATION, stDynamicCmds);
    for (u32 i = 0; i < nCmdCount; ++i) {
        // Keys are compared with the processor's command numbers as numbers.
        int index = findKeyInRow(p_pKeyval, p_nKeyValNum, stDynamicCmds.cmd_list[i]);
        if (!SENSOR_CHECK_BARE(-1 != index))
            continue;
        SENSOR_DBG("before correct: (%d,%d)\n", static_cast<int>(p_pKeyval[index].key), p_pKeyval[index].value);
        SENSOR_CHECK_BARE(KTS_SUCCESS == ia_ioctrl_v2(p_nChannel_id, (ia_cmd_e)p_pKeyval[index].key, IA_CMD_OPT_CORRECT_PARAM, &p_pKeyval[index].value));
        SENSOR_TRACE("after correct: (%d,%d)\n", static_cast<int>(p_pKeyval[index].key), p_pKeyval[index].value);
    }
    return KTS_SUCCESS;
}
