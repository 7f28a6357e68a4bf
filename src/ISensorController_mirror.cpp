// Mirror and Beaway: two settings handled as a pair, because while Beaway is
// on the mirror values 1 and 2 trade places. Also the flags that say whether
// the device offers Beaway and wide dynamic range at all.
#include "sensorcontroller/ISensorController.h"

#include "diagnostics.h"

// Shared by every controller of the process; init and the host write it
// from different threads.
std::atomic<bool> g_bShoWBeawayFalg(true);

void setshowBeawayFalg(bool p_bShow)
{
    g_bShoWBeawayFalg.store(p_bShow);
}

bool getshowBeawayFalg()
{
    return g_bShoWBeawayFalg.load();
}

namespace {

// Under Beaway the picture is turned, so horizontal and vertical mirror swap.
u32 mirrorUnderBeaway(u32 p_nMirror, u32 p_nBeaway)
{
    if (0 == p_nBeaway)
        return p_nMirror;
    if (1 == p_nMirror)
        return 2;
    if (2 == p_nMirror)
        return 1;
    return p_nMirror;
}

}  // namespace

// Only local copies change: the row records the host's value.
int ISensorController::doMirror(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    u32 nNewMirror = *static_cast<u32*>(p_pVal);
    u32 nBeaway = 0;
    getKeyValFromCache(static_cast<u32>(m_nCurScheme), KEY_BEAWAY, nBeaway);
    u32 nMirror = mirrorUnderBeaway(nNewMirror, nBeaway);
    SENSOR_DBG("nMirror(%u --> %u), nBeaway:%u\n", nNewMirror, nMirror, nBeaway);
    SENSOR_CHECK_BARE(KTS_SUCCESS == notifyToVideo(p_nKey, nMirror));
    return doIaCmd(p_nKey, p_nDir, &nMirror);
}

// The processor hears only Beaway here; its mirror command is sent again
// only when the mirror itself is set.
int ISensorController::doBeaway(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    if (!getshowBeawayFalg()) {
        // Not offered on this device: the row records 0 and nobody is told.
        *static_cast<s32*>(p_pVal) = 0;
        return KTS_SUCCESS;
    }
    u32 nBeaway = *static_cast<u32*>(p_pVal);
    u32 nStoredMirror = 0;
    getKeyValFromCache(static_cast<u32>(m_nCurScheme), KEY_MIRROR, nStoredMirror);
    u32 nMirror = mirrorUnderBeaway(nStoredMirror, nBeaway);
    SENSOR_CHECK_BARE(KTS_SUCCESS == notifyToVideo(IA_CMD_UI_MIRROR, nMirror));
    SENSOR_CHECK_BARE(KTS_SUCCESS == notifyToVideo(p_nKey, nBeaway));
    return doIaCmd(p_nKey, p_nDir, &nBeaway);
}

void ISensorController::setShowWDRFalg(bool p_bShow)
{
    KTMutexManager guard(m_objMutex, __FILE__, __LINE__);
    m_bShowWDRFalg = p_bShow;
}

bool ISensorController::getShowWDRFalg(bool& p_bShow)
{
    p_bShow = m_bShowWDRFalg;
    return true;
}

void ISensorController::setShowBeawayFalg(bool p_bShow)
{
    setshowBeawayFalg(p_bShow);
}

bool ISensorController::getShowBeawayFalg(bool& p_bShow)
{
    p_bShow = getshowBeawayFalg();
    return true;
}
