// The host's ways back: one key's recorded value, the focus and exposure
// modes, or the whole current scheme as its parameter file holds it.
#include "sensorcontroller/ISensorController.h"

#include "SchemeRow.h"
#include "SensorPaths.h"
#include "diagnostics.h"

int ISensorController::restore(int p_nKey)
{
    KTMutexManager guard(m_objMutex, __FILE__, __LINE__);
    SENSOR_DBG("p_nKey(%d)\n", p_nKey);

    // No current row before the first switch: nothing to restore from.
    KeyVal* pRow = schemeRow(m_ppUserKeyVal, m_stSysConf.nSchemeSum, static_cast<u32>(m_nCurScheme));
    const int nPos = pRow ? findKeyInRow(pRow, m_nKeyValSum, static_cast<u32>(p_nKey)) : -1;
    if (!SENSOR_CHECK(-1 != nPos, "restore key(%d) failed! make sure it is sensor ui key \n", p_nKey))
        return -1;
    // The row's own record: a handler that rewrites the value changes the row.
    return setParameters(&pRow[nPos], 1, false);
}

bool ISensorController::restoreAeMode()
{
    if (0 != restore(KEY_AUTO_FOCUS_MODE))
        return false;
    return 0 == restore(KEY_EXPOSE_MODE);
}

bool ISensorController::resetToLastParameters()
{
    SENSOR_DBG("%s", "");
    KTMutexManager guard(m_objMutex, __FILE__, __LINE__);
    if (static_cast<u32>(m_nCurScheme) >= m_stSysConf.nSchemeSum)
        return true;

    char szFileName[SENSOR_FILE_NAME_SIZE] = {0};
    schemeFileName(szFileName, m_nCameraID, m_nCurScheme);

    // The reader leaves records it cannot fill as they were, and those must
    // not reach the processor or the row: a missing or short file restores nothing.
    const INT64 nFileLen = getFileLen(szFileName);
    const INT64 nRowLen = static_cast<INT64>(sizeof(KeyVal)) * m_nKeyValSum;
    if (!SENSOR_CHECK(nFileLen >= nRowLen, "file_name(%s) nFileLen(%lld) row(%lld)\n", szFileName,
                      static_cast<long long>(nFileLen), static_cast<long long>(nRowLen)))
        return false;

    m_nFlags.fetch_or(restoring_flag);
    int nRet = keyValFromFile(szFileName, m_pstKeyValTmp, m_nKeyValSum);
    // A read that failed half-way (it reports itself) is not applied either.
    if (KTS_SUCCESS == nRet)
        nRet = setParameters(m_pstKeyValTmp, m_nKeyValSum, true);
    m_nFlags.fetch_and(~static_cast<u32>(restoring_flag));
    return KTS_SUCCESS == nRet;
}
