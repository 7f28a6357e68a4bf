// The parameter store: one row of records per user scheme plus the factory
// row, read and written by key, and the current user scheme saved to flash.

#include <string>

#include "SchemeWindow.h"
#include "SensorPaths.h"
#include "diagnostics.h"
#include "sensorcontroller/ISensorController.h"

namespace {

// The latest time of day, as 100 x hour + minute.
const unsigned long long SCHEME_DAY_END = 2400;

// Window results.
enum { SCHEME_START_INVALID = 505, SCHEME_END_INVALID = 506, SCHEME_WINDOW_EMPTY = 507 };

// The sensor thread records applied values while host threads read them;
// each value is one word, moved whole.
s32 loadValue(const KeyVal& p_stKeyVal)
{
    return __atomic_load_n(&p_stKeyVal.value, __ATOMIC_RELAXED);
}

void storeValue(KeyVal& p_stKeyVal, s32 p_nValue)
{
    __atomic_store_n(&p_stKeyVal.value, p_nValue, __ATOMIC_RELAXED);
}

// The first record of the row with the key, -1 when there is none.
int findKeyInRow(const KeyVal* p_pRow, u32 p_nKeyValSum, u32 p_nKey)
{
    for (u32 i = 0; i < p_nKeyValSum; ++i)
        if (p_pRow[i].key == p_nKey)
            return static_cast<int>(i);
    return -1;
}

// Row p_nScheme of the store, or null when the store is not allocated (before
// init, after uinit) or the scheme has no row.
KeyVal* schemeRow(KeyVal** p_ppRows, u32 p_nSchemeSum, u32 p_nScheme)
{
    if (!p_ppRows || p_nScheme > p_nSchemeSum)
        return nullptr;
    return p_ppRows[p_nScheme];
}

unsigned long long windowTime(const KeyVal* p_pRow, int p_nHourPos, int p_nMinPos)
{
    return 100ull * static_cast<u32>(loadValue(p_pRow[p_nHourPos])) + static_cast<u32>(loadValue(p_pRow[p_nMinPos]));
}

}  // namespace

unsigned long long schemeWindowStart(const KeyVal* p_pRow)
{
    return windowTime(p_pRow, SCHEME_POS_START_HOUR, SCHEME_POS_START_MIN);
}

unsigned long long schemeWindowEnd(const KeyVal* p_pRow)
{
    return windowTime(p_pRow, SCHEME_POS_END_HOUR, SCHEME_POS_END_MIN);
}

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
    storeValue(pRow[nIndex], static_cast<s32>(p_nValue));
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
    p_nValue = static_cast<u32>(loadValue(pRow[nIndex]));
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
    return keyValToFile(schemeFileName(szFileName, m_nCameraID, m_nCurScheme), pRow, m_nKeyValSum);
}
