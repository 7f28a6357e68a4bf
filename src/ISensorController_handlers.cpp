// The handlers that turn one key into processor commands and video
// notifications: the generic pair, the feature handlers and the day/night
// record builders. They keep no state; on the apply path the caller holds
// the controller mutex.
#include "sensorcontroller/ISensorController.h"

#include <string.h>

#include "TableLookup.h"
#include "diagnostics.h"
#include "sensorcontroller/platform/DeviceType.h"

namespace {

// The first word behind a handler's value pointer (a value, or a record's
// first field), for the begin and end traces. Copied byte by byte: the
// pointer may be a text buffer, neither an s32 nor aligned for one.
int firstWord(const void* p_pVal)
{
    s32 nWord = 0;
    if (p_pVal)
        memcpy(&nWord, p_pVal, sizeof(nWord));
    return nWord;
}

// While the host locks the lens, focus and zoom commands (KEY_AUTO_FOCUS_MODE
// to KEY_LENS_RESET) must not move it.
bool isLensCommand(u32 p_nCmd)
{
    return p_nCmd >= KEY_AUTO_FOCUS_MODE && p_nCmd <= KEY_LENS_RESET;
}

// One-shot actions must not fire while a whole scheme is being applied.
const u32 BULK_APPLY_FLAGS = initialising_flag | resetting_flag | restoring_flag | switching_flag;

}  // namespace

int ISensorController::doIaCmd(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    SENSOR_DBG("====================== cmd:%d dir:%d val:%d ======m_nCameraID=(%d)===============begin\n",
               static_cast<int>(p_nKey), static_cast<int>(p_nDir), firstWord(p_pVal), m_nCameraID);
    if (isLensCommand(p_nKey) && m_bLensLocked.load())
        return KTS_SUCCESS;
    int nRet = ia_ioctrl_v2(m_nCameraID - 1, static_cast<ia_cmd_e>(p_nKey), static_cast<int>(p_nDir), p_pVal);
    // Read again after the call: for a read the trace shows the answer.
    SENSOR_DBG("====================== cmd:%d dir:%d val:%d =====================end\n", static_cast<int>(p_nKey),
               static_cast<int>(p_nDir), firstWord(p_pVal));
    return nRet;
}

int ISensorController::doIaCmd_User(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    if (m_nFlags.load() & BULK_APPLY_FLAGS) {
        SENSOR_DBG("ignored auto focus once !!!\n");
        return KTS_SUCCESS;
    }
    return doIaCmd(p_nKey, p_nDir, p_pVal);
}

int ISensorController::notifyToVideo(int key, int value)
{
    if (!m_pVideoStreamModule)
        return KTS_SUCCESS;
    // The double-sensor thermal device drives processor channel 2 but has one video channel.
    int nVideoChannel =
        DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE == m_objMachineInfo.getDeviceType() ? 1 : m_nCameraID;
    return m_pVideoStreamModule->notifySensorParam(nVideoChannel, key, value);
}

void ISensorController::setVideoStreamModule(const VideoStreamModule* p_pVideoStreamModule)
{
    m_pVideoStreamModule = p_pVideoStreamModule;
}

// ---------------------------------------------------------------------------
// Feature handlers: each tells the video side and/or the processor; the step
// that does not give the result is only logged when it fails.

int ISensorController::doHwdr(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    if (!m_bShowWDRFalg) {
        // Not offered on this channel: the row records 0 and nobody is told.
        *static_cast<s32*>(p_pVal) = 0;
        return KTS_SUCCESS;
    }
    // The video side pauses around the mode change.
    notifyToVideo(KEY_WDR_SWITCH_STATE, 0);
    int nRet = notifyToVideo(p_nKey, *static_cast<s32*>(p_pVal));
    SENSOR_CHECK_BARE(KTS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal));
    notifyToVideo(KEY_WDR_SWITCH_STATE, 1);
    return nRet;
}

// doImageAdjust and doDIS differ only in the order of the same two calls
// and so in whose answer is the result.
int ISensorController::doImageAdjust(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    SENSOR_CHECK_BARE(KTS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal));
    return notifyToVideo(p_nKey, *static_cast<s32*>(p_pVal));
}

int ISensorController::doDIS(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    SENSOR_CHECK_BARE(KTS_SUCCESS == notifyToVideo(p_nKey, *(u32*)p_pVal));
    return doIaCmd(p_nKey, p_nDir, p_pVal);
}

// Panorama stitching is tuned by the video side alone.
int ISensorController::doIaCmd_PanoTuning(u32 p_nKey, u32, void* p_pVal)
{
    int nKey = static_cast<int>(p_nKey);
    int nVal = *static_cast<s32*>(p_pVal);
    SENSOR_CHECK_BARE(KTS_SUCCESS == notifyToVideo(nKey, nVal));
    return KTS_SUCCESS;
}

// ---------------------------------------------------------------------------
// Day/night handlers: the processor takes each group as one record, built
// from the new value and the current scheme's stored values of the others.
// Fields a command does not carry, and fields whose key the row lacks, are
// sent as 0 so the record is never filled from the stack.

int ISensorController::doDNThr(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    dn_thr_st stThr = {0, 0, 0};
    u32 nVal = *static_cast<u32*>(p_pVal);
    u32 nScheme = static_cast<u32>(m_nCurScheme);
    // The two thresholds travel together; the sensitivity travels alone.
    switch (p_nKey) {
    case KEY_DTN_THR:
        stThr.d2n_thr = nVal;
        getKeyValFromCache(nScheme, KEY_NTD_THR, stThr.n2d_thr);
        break;
    case KEY_NTD_THR:
        getKeyValFromCache(nScheme, KEY_DTN_THR, stThr.d2n_thr);
        stThr.n2d_thr = nVal;
        break;
    case KEY_DN_SENSITIVITY:
        stThr.dn_sensitivity = nVal;
        break;
    default:
        break;
    }
    SENSOR_TRACE("m_nCurScheme(%u) dn_thr_st.d2n_thr(%u) dn_thr_st.n2d_thr(%u)  dn_thr_st.dn_sensitivity(%u)\n",
                 nScheme, stThr.d2n_thr, stThr.n2d_thr, stThr.dn_sensitivity);
    int nRet = doIaCmd(p_nKey, p_nDir, &stThr);
    // A restore goes on past a threshold the processor refuses.
    if (m_nFlags.load() & restoring_flag)
        return KTS_SUCCESS;
    return nRet;
}

namespace {

// Field of dn_time_st for each time key, in record order. A command that is
// none of the first three fills the last field.
struct DnTimeField {
    u32 nKey;
    u32 dn_time_st::*pField;
};
const DnTimeField s_dnTimeFields[] = {
    {KEY_DTN_H, &dn_time_st::d2n_hour},
    {KEY_DTN_M, &dn_time_st::d2n_min},
    {KEY_NTD_H, &dn_time_st::n2d_hour},
    {KEY_NTD_M, &dn_time_st::n2d_min},
};
const u32 DN_TIME_FIELD_COUNT = countOf(s_dnTimeFields);

u32 dnTimeFieldOf(u32 p_nCmd)
{
    for (u32 i = 0; i + 1 < DN_TIME_FIELD_COUNT; ++i)
        if (s_dnTimeFields[i].nKey == p_nCmd)
            return i;
    return DN_TIME_FIELD_COUNT - 1;
}

}  // namespace

int ISensorController::doDNTime(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    dn_time_st stTime = {0, 0, 0, 0};
    u32 nScheme = static_cast<u32>(m_nCurScheme);
    u32 nOwnField = dnTimeFieldOf(p_nKey);
    for (u32 i = 0; i < DN_TIME_FIELD_COUNT; ++i) {
        u32& nField = stTime.*s_dnTimeFields[i].pField;
        if (i == nOwnField)
            nField = *static_cast<u32*>(p_pVal);
        else
            getKeyValFromCache(nScheme, s_dnTimeFields[i].nKey, nField);
    }
    SENSOR_TRACE("m_nCurScheme(%u) dn_time_st.d2n_hour(%u) dn_time_st.d2n_min(%u) dn_time_st.n2d_hour(%u) "
                 "dn_time_st.n2d_min(%u) \n",
                 nScheme, stTime.d2n_hour, stTime.d2n_min, stTime.n2d_hour, stTime.n2d_min);
    return doIaCmd(p_nKey, p_nDir, &stTime);
}
