// The one road by which a setting reaches the image processor: every host
// setter, scheme switch, restore and reset ends in setParameters(KeyVal*, ...).
#include "sensorcontroller/ISensorController.h"

#include <limits.h>
#include <string.h>

#include "KeyCatalogue.h"
#include "ProcessorRecords.h"
#include "SchemeRow.h"
#include "diagnostics.h"
#include "keycmd_table.h"
#include "sensorcontroller/SensorKeyCatalogue.h"

namespace {

// A scheme's time window and the placeholders are kept in the rows, never
// sent: the catalogue's store-only keys (the scheme mode is followed first).
bool isStoreOnlyKey(u32 p_nKey)
{
    const SensorKeyInfo* pInfo = findSensorKey(p_nKey);
    return pInfo && SENSOR_ROUTE_STORE_ONLY == pInfo->eRoute;
}

// A key the map does not know is still sent, as a command equal to itself.
keycmd unknownKeyRow(u32 p_nKey)
{
    keycmd stRow;
    memset(&stRow, 0, sizeof(stRow));
    stRow.key = p_nKey;
    stRow.ia_cmd = p_nKey;
    stRow.func = &ISensorController::doIaCmd;
    strncpy(stRow.key_name, "unknow key", sizeof(stRow.key_name) - 1);
    strncpy(stRow.func_name, "ISensorController::doIaCmd", sizeof(stRow.func_name) - 1);
    return stRow;
}

// Minus the key as the host wrote it (an int): -34 for key 34, 5 for key -5.
// Key 0 and key -2147483648 have no nonzero int negation; they give INT_MIN,
// so that a failure never reads as success.
int failedKeyResult(u32 p_nKey)
{
    const u32 INT_MIN_KEY = 0x80000000u;
    if (0 == p_nKey || INT_MIN_KEY == p_nKey)
        return INT_MIN;
    if (p_nKey < INT_MIN_KEY)
        return -static_cast<int>(p_nKey);
    return static_cast<int>(0u - p_nKey);  // a key written negative: its magnitude, below 2^31
}

// Processor results that the failure line names; other refusals stop the
// list just the same, silently.
bool isReportedFailure(int p_nRet)
{
    return -1 == p_nRet || -4 == p_nRet || -5 == p_nRet;
}

}  // namespace

int ISensorController::setParameters(KeyVal* p_pKeyval, u32 p_nKeyValNum, bool p_bSave)
{
    const SensorOperation op = SENSOR_OPERATION;
    // Without the map and the rows (before init, after uinit) nothing can be applied or recorded.
    if (!SENSOR_CHECK(NULL != m_pKeyCmdMap && NULL != m_ppUserKeyVal && (NULL != p_pKeyval || 0 == p_nKeyValNum),
                      "not initialised or no list: p_nKeyValNum(%u)\n", p_nKeyValNum))
        return -1;

    for (u32 i = 0; i < p_nKeyValNum; ++i) {
        if (p_bSave && isKeyValSameAt(p_pKeyval[i], i)) {
            SENSOR_TRACE("ignore, (%u,%u) is newest, m_nFlags.switching_flag(%d), m_nLastScheme(%d), "
                         "m_nCurScheme(%d)!!!\n",
                         p_pKeyval[i].key, static_cast<u32>(p_pKeyval[i].value),
                         (m_nFlags.load() & switching_flag) ? 1 : 0, m_nLastScheme, m_nCurScheme);
            continue;
        }
        // Records already handled stay applied and recorded.
        const int nRet = applyRecord(op, p_pKeyval, i);
        if (KTS_SUCCESS != nRet)
            return nRet;
        if (p_bSave)
            recordApplied(op, p_pKeyval, i);
    }
    return KTS_SUCCESS;
}

// Classifies one record by its key, then sends it where that kind goes:
// the scheme mode is followed, the window and placeholders only recorded,
// the thermal channel's own keys routed past the map, the day/night keys
// sent by the day scheme alone, and every other key sent through the map.
int ISensorController::applyRecord(const SensorOperation& p_op, KeyVal* p_pKeyval, u32 i)
{
    const u32 nKey = p_pKeyval[i].key;
    if (KEY_SCHEME_MODE == nKey) {
        followSchemeMode(p_pKeyval[i].value);
        return KTS_SUCCESS;
    }
    if (isStoreOnlyKey(nKey))
        return KTS_SUCCESS;
    // The thermal channel routes some keys past the map (the catalogue's
    // channel-2 column). The outcome is not examined and the value is
    // recorded anyway: those handlers tell the video side before the
    // processor, so the picture already follows the value, and the row
    // keeps what the picture shows.
    const KeyChannel2Route eChannel2Route = THERMAL_CHANNEL == m_nCameraID ? channel2RouteOfKey(nKey) : KEY_CH2_MAP;
    if (KEY_CH2_PAST_MAP == eChannel2Route) {
        (this->*catalogueHandlerOfKey(nKey))(nKey, IA_CMD_OPT_SET, &p_pKeyval[i].value);
        return KTS_SUCCESS;
    }
    if (KEY_CH2_VIDEO_PAST_MAP == eChannel2Route) {
        notifyToVideo(static_cast<int>(nKey), p_pKeyval[i].value);
        return KTS_SUCCESS;
    }
    if (!sendsDayNightKey(p_pKeyval[i]))
        return KTS_SUCCESS;
    return sendRecord(p_op, p_pKeyval, i);
}

// Only scheme 0 decides the mode; the other user rows follow it, the factory row never does.
void ISensorController::followSchemeMode(s32 p_nMode)
{
    if (DAY_SCHEME != static_cast<u32>(m_nCurScheme))
        return;
    m_bScheduleMode = SCHEME_MODE_SCHEDULE == p_nMode;
    m_bDayNightMode = SCHEME_MODE_DAY_NIGHT == p_nMode;
    const s32 nFollowed = (m_bScheduleMode || m_bDayNightMode) ? p_nMode : SCHEME_MODE_NONE;
    for (u32 nScheme = 1; nScheme < m_stSysConf.nSchemeSum; ++nScheme)
        setKeyValToCache(nScheme, KEY_SCHEME_MODE, static_cast<u32>(nFollowed), true);
}

// While the schemes follow the day/night state only the day scheme sends the
// day/night keys, and its values are kept in the night scheme too.
bool ISensorController::sendsDayNightKey(const KeyVal& p_stKeyVal)
{
    if (!m_bDayNightMode || !isDayNightKey(p_stKeyVal.key))
        return true;
    if (DAY_SCHEME != static_cast<u32>(m_nCurScheme))
        return false;
    // Row 1 is the night scheme only when there is one; the factory row is never written here.
    if (NIGHT_SCHEME < m_stSysConf.nSchemeSum)
        setKeyValToCache(NIGHT_SCHEME, p_stKeyVal.key, static_cast<u32>(p_stKeyVal.value), true);
    return true;
}

// Sends one record through its row of the key-command map; 0, or the
// failure result for its key.
int ISensorController::sendRecord(const SensorOperation& p_op, KeyVal* p_pKeyval, u32 i)
{
    const u32 nKey = p_pKeyval[i].key;
    keycmd stKeyCmdTmp;
    if (!SENSOR_CHECK_IN(p_op, -1 != findFromKeyCmdMap(m_pKeyCmdMap, p_pKeyval[i].key, stKeyCmdTmp),
                         "p_pKeyval[%u].key(%u)", i, p_pKeyval[i].key)) {
        SENSOR_TRACE_COLOUR(SENSOR_COLOUR_GREEN, "not find (%d) \n", static_cast<int>(nKey));
        // One word cannot stand for a record: such a key is refused like a failing handler.
        const u32 nRecordSize = processorRecordSize(nKey);
        if (!SENSOR_CHECK_IN(p_op, 0 == nRecordSize, "p_pKeyval[%u].key(%u) carries a %u-byte record\n", i, nKey,
                             nRecordSize))
            return failedKeyResult(nKey);
        stKeyCmdTmp = unknownKeyRow(nKey);
    }
    SENSOR_TRACE_COLOUR(SENSOR_COLOUR_RED,
                        "====================== set %s (%d,%d) func:%s ia_cmd:%d =====================\n",
                        stKeyCmdTmp.key_name, static_cast<int>(nKey), p_pKeyval[i].value, stKeyCmdTmp.func_name,
                        static_cast<int>(stKeyCmdTmp.ia_cmd));
    int nRet = (this->*stKeyCmdTmp.func)(stKeyCmdTmp.ia_cmd, IA_CMD_OPT_SET, &p_pKeyval[i].value);
    if (KTS_SUCCESS == nRet)
        return KTS_SUCCESS;
    if (isReportedFailure(nRet))
        SENSOR_ERR_IN(p_op, "set %s (%d,%d) func:%s ia_cmd:%d ~~~failed ia_ret=%d\n", stKeyCmdTmp.key_name,
                      static_cast<int>(nKey), p_pKeyval[i].value, stKeyCmdTmp.func_name,
                      static_cast<int>(stKeyCmdTmp.ia_cmd), nRet);
    return failedKeyResult(nKey);
}

// The factory row refuses this write silently; a key the row lacks is only noted.
void ISensorController::recordApplied(const SensorOperation& p_op, const KeyVal* p_pKeyval, u32 i)
{
    const u32 nKey = p_pKeyval[i].key;
    // A list that is a row (a switch, a restore) holds each record at its own
    // place in the current row too: found there, no search from the top.
    KeyVal* pRow = static_cast<u32>(m_nCurScheme) < m_stSysConf.nSchemeSum
                       ? schemeRow(m_ppUserKeyVal, m_stSysConf.nSchemeSum, static_cast<u32>(m_nCurScheme))
                       : nullptr;
    if (pRow && m_bRowKeysOnce && i < m_nKeyValSum && pRow[i].key == nKey) {
        storeRowValue(pRow[i], p_pKeyval[i].value);
        return;
    }
    if (-1 == setKeyValToCache(static_cast<u32>(m_nCurScheme), nKey, static_cast<u32>(p_pKeyval[i].value), false))
        SENSOR_DBG_IN(p_op,
                      "SET_KEY_VAL FAILED, m_nCurScheme(%d), p_pKeyval[%d].key(%d), p_pKeyval[%d].value(%d),  "
                      "maybe jixin\n",
                      m_nCurScheme, static_cast<int>(i), static_cast<int>(nKey), static_cast<int>(i),
                      p_pKeyval[i].value);
}

int ISensorController::setParameters(const std::string& p_Parameters, bool p_bSave)
{
    KTMutexManager guard(m_objMutex, __FILE__, __LINE__);
    SENSOR_DBG("p_Parameters1111111111(%s)\n", p_Parameters.c_str());
    // The scratch row holds m_nKeyValSum records; pairs beyond that are not parsed into it.
    u32 nCount = 0;
    keyval_str2st(p_Parameters, m_pstKeyValTmp, &nCount, m_pstKeyValTmp ? m_nKeyValSum : 0);
    return setParameters(m_pstKeyValTmp, nCount, p_bSave);
}

int ISensorController::setParameter(int p_nKey, int p_nVal, bool p_bSave)
{
    KTMutexManager guard(m_objMutex, __FILE__, __LINE__);
    SENSOR_DBG("p_Parameters22222222222(%d, %d)\n", p_nKey, p_nVal);
    KeyVal stKeyVal = {static_cast<u32>(p_nKey), p_nVal};
    return setParameters(&stKeyVal, 1, p_bSave);
}
