// The parameter store: one row of records per user scheme plus the factory
// row, read and written by key, and the current user scheme saved to flash.

#include <algorithm>
#include <string>
#include <vector>

#include "SchemeRow.h"
#include "SensorFile.h"
#include "SensorPaths.h"
#include "diagnostics.h"
#include "sensorcontroller/ISensorController.h"

namespace {

// Window results.
enum { SCHEME_START_INVALID = 505, SCHEME_END_INVALID = 506, SCHEME_WINDOW_EMPTY = 507 };

}  // namespace

int ISensorController::setKeyValToCache(u32 p_nScheme, u32 p_nKey, u32 p_nValue, bool p_bForce)
{
    // Without force only user rows are written; beyond the factory row nothing is.
    if (!p_bForce && p_nScheme >= m_stSysConf.nSchemeSum)
        return -2;
    KeyVal* pRow = schemeRow(m_ppUserKeyVal, m_stSysConf.nSchemeSum, p_nScheme);
    if (!pRow)
        return -2;
    int nIndex = findKeyInRow(pRow, m_nKeyValSum, p_nKey);
    if (nIndex < 0)
        return -1;
    storeRowValue(pRow[nIndex], static_cast<s32>(p_nValue));
    return nIndex;
}

int ISensorController::getKeyValFromCache(u32 p_nScheme, u32 p_nKey, u32& p_nValue)
{
    KeyVal* pRow = schemeRow(m_ppUserKeyVal, m_stSysConf.nSchemeSum, p_nScheme);
    if (!pRow) {
        SENSOR_TRACE("can not find val, invalid sheme(%d) \n", static_cast<int>(p_nScheme));
        return -1;
    }
    int nIndex = findKeyInRow(pRow, m_nKeyValSum, p_nKey);
    if (nIndex < 0)
        return -1;
    p_nValue = static_cast<u32>(loadRowValue(pRow[nIndex]));
    return nIndex;
}

bool ISensorController::isKeyValSame(const KeyVal& p_stKeyVal)
{
    // During a switch the values are compared with the scheme being left.
    s32 nScheme = (m_nFlags.load() & switching_flag) ? m_nLastScheme : m_nCurScheme;
    u32 nStored = 0;
    if (getKeyValFromCache(static_cast<u32>(nScheme), p_stKeyVal.key, nStored) < 0)
        return false;
    return static_cast<s32>(nStored) == p_stKeyVal.value;
}

// The unchanged test of a record that stands at p_nPosition of its own
// list. Lists applied whole (a scheme switch, a restore) are rows in the
// factory set's order, so the record is first looked for at that place of
// the row it is compared with, not searched for from the row's start.
bool ISensorController::isKeyValSameAt(const KeyVal& p_stKeyVal, u32 p_nPosition)
{
    const s32 nScheme = (m_nFlags.load() & switching_flag) ? m_nLastScheme : m_nCurScheme;
    const KeyVal* pRow = schemeRow(m_ppUserKeyVal, m_stSysConf.nSchemeSum, static_cast<u32>(nScheme));
    if (!pRow)
        return isKeyValSame(p_stKeyVal);  // which says why
    const bool bInPlace = m_bRowKeysOnce && p_nPosition < m_nKeyValSum && pRow[p_nPosition].key == p_stKeyVal.key;
    const int nIndex = bInPlace ? static_cast<int>(p_nPosition) : findKeyInRow(pRow, m_nKeyValSum, p_stKeyVal.key);
    return nIndex >= 0 && loadRowValue(pRow[nIndex]) == p_stKeyVal.value;
}

bool ISensorController::rowsHoldEachKeyOnce() const
{
    std::vector<u32> vecKeys(m_nKeyValSum);
    for (u32 nScheme = 0; m_ppUserKeyVal && nScheme <= m_stSysConf.nSchemeSum; ++nScheme) {
        for (u32 i = 0; i < m_nKeyValSum; ++i)
            vecKeys[i] = m_ppUserKeyVal[nScheme][i].key;
        std::sort(vecKeys.begin(), vecKeys.end());
        if (std::adjacent_find(vecKeys.begin(), vecKeys.end()) != vecKeys.end())
            return false;
    }
    return true;
}

int ISensorController::paramCheck()
{
    const KeyVal* pRow = schemeRow(m_ppUserKeyVal, m_stSysConf.nSchemeSum, static_cast<u32>(m_nCurScheme));
    // No current row, or one too short to hold a window: there is nothing valid to save.
    if (!SENSOR_CHECK(pRow && m_nKeyValSum >= SCHEME_WINDOW_RECORDS, "m_nCurScheme(%d) m_nKeyValSum(%u)\n",
                      m_nCurScheme, m_nKeyValSum))
        return -1;
    unsigned long long nStart = schemeWindowStart(pRow);
    unsigned long long nEnd = schemeWindowEnd(pRow);
    if (nStart > SCHEME_DAY_END) {
        SENSOR_DBG("failed!!!! nParamSchemeStartTime(%d)\n", static_cast<int>(nStart));
        return SCHEME_START_INVALID;
    }
    if (nEnd > SCHEME_DAY_END) {
        SENSOR_DBG("failed!!!! nParamSchemeEndTime(%d)\n", static_cast<int>(nEnd));
        return SCHEME_END_INVALID;
    }
    if (nStart < nEnd)
        return 0;
    SENSOR_DBG("failed!!!! nParamSchemeStartTime(%d) nParamSchemeEndTime(%d)\n", static_cast<int>(nStart),
               static_cast<int>(nEnd));
    return SCHEME_WINDOW_EMPTY;
}

int ISensorController::flush()
{
    KTMutexManager guard(m_objMutex, __FILE__, __LINE__);
    // Only user schemes have files; the factory row is derived at every start.
    if (static_cast<u32>(m_nCurScheme) >= m_stSysConf.nSchemeSum)
        return 0;
    int nRet = paramCheck();
    if (KTS_SUCCESS != nRet)
        return nRet;
    KeyVal* pRow = schemeRow(m_ppUserKeyVal, m_stSysConf.nSchemeSum, static_cast<u32>(m_nCurScheme));
    char szFileName[SENSOR_FILE_NAME_SIZE] = {0};
    schemeFileName(szFileName, m_nCameraID, m_nCurScheme);
    // A row the file already holds is not written again: no flash wear, no wait for the device.
    if (fileHoldsRecords(szFileName, pRow, m_nKeyValSum))
        return KTS_SUCCESS;
    return keyValToFile(szFileName, pRow, m_nKeyValSum);
}
