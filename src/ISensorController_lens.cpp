// Direct lens, iris and light controls for the host. Plain lens and read-out
// commands go straight to the processor and are not recorded in any scheme;
// lamps, white-light mode, day/night mode and mirror go through the apply
// path so that the current scheme records them.
#include "sensorcontroller/ISensorController.h"

#include <string.h>

#include <string>

#include "TableLookup.h"

namespace {

// Commands the map gives these keys; the direct controls send them without
// a lookup because they are fixed by the processor.
enum : u32 {
    IRIS_UP_CMD = 83,       // KEY_IRIS_UP
    IRIS_DOWN_CMD = 84,     // KEY_IRIS_DOWN
    WHITE_SWITCH_CMD = 168, // KEY_WHITE_SWITCH
    WHITE_MODE_CMD = 169    // KEY_WHITE_MODE
};

// Constants the processor gives a meaning to.
enum : s32 {
    ONE_SHOT_STEP = 1,       // one step of focus, zoom or iris
    FOCUS_MODE_MANUAL = 1,   // before a manual focus step
    EXPOSE_MODE_IRIS = 3     // the exposure mode under which the iris is driven by hand
};

// Iris positions the processor accepts: anything below the smallest is
// raised to it; anything past the largest step opens the iris fully.
enum : int { IRIS_POSITION_MIN = 256, IRIS_POSITION_MAX_STEP = 25600, IRIS_POSITION_FULLY_OPEN = 1 << 20 };

// Zoom-motor position of zoom ratio i + 1.
const u32 s_zoomRatioPositions[] = {16384, 24576, 27264, 28672, 29056, 29440, 29728, 30016,
                                    30208, 30400, 30560, 30720, 30912, 31104, 31232, 31424};
const u32 ZOOM_RATIO_COUNT = countOf(s_zoomRatioPositions);
static_assert(16 == countOf(s_zoomRatioPositions), "16 zoom ratios");
const u32 ZOOM_RATIO_UNIT = 1000;  // ratios are given in thousandths

bool sendValue(ISensorController& p_objController, u32 p_nCmd, s32 p_nValue)
{
    return KTS_SUCCESS == p_objController.doIaCmd(p_nCmd, IA_CMD_OPT_SET, &p_nValue);
}

// The caller's variable changes only on success; while the lens lock holds
// a command back it keeps what it held.
template <typename T>
bool readValue(ISensorController& p_objController, u32 p_nCmd, T& p_value)
{
    static_assert(sizeof(T) == sizeof(s32), "one processor word");
    T value = p_value;
    if (KTS_SUCCESS != p_objController.doIaCmd(p_nCmd, IA_CMD_OPT_GET, &value))
        return false;
    p_value = value;
    return true;
}

// Zoom factor in thousandths, linear between the table's points; false
// past the last point.
bool zoomRatioOfPosition(u32 p_nPosition, int& p_nRatio)
{
    if (p_nPosition <= s_zoomRatioPositions[0]) {
        p_nRatio = static_cast<int>(ZOOM_RATIO_UNIT);
        return true;
    }
    for (u32 j = 1; j < ZOOM_RATIO_COUNT; ++j) {
        u32 nLow = s_zoomRatioPositions[j - 1];
        u32 nHigh = s_zoomRatioPositions[j];
        if (nLow < p_nPosition && p_nPosition <= nHigh) {
            p_nRatio = static_cast<int>((j + 1) * ZOOM_RATIO_UNIT -
                                        ((nHigh - p_nPosition) * ZOOM_RATIO_UNIT) / (nHigh - nLow));
            return true;
        }
    }
    return false;
}

int clampIrisPosition(int p_nValue)
{
    if (p_nValue < IRIS_POSITION_MIN)
        return IRIS_POSITION_MIN;
    if (p_nValue > IRIS_POSITION_MAX_STEP)
        return IRIS_POSITION_FULLY_OPEN;
    return p_nValue;
}

bool applyAndRecord(ISensorController& p_objController, int p_nKey, int p_nValue)
{
    return KTS_SUCCESS == p_objController.setParameter(p_nKey, p_nValue, true);
}

// Infrared and white light are never both switched on through the lamp
// setters: switching one on first switches the other off.
struct LampInterlock {
    int nKey;                                       // the lamp being set
    int nOtherKey;                                  // the lamp it excludes
    bool (ISensorController::*getOtherLamp)(int&);  // reads the other lamp from the processor
};

const LampInterlock s_infraredLamp = {KEY_IR_SWITCH, KEY_WHITE_SWITCH, &ISensorController::getWhiteSwitch};
const LampInterlock s_whiteLamp = {KEY_WHITE_SWITCH, KEY_IR_SWITCH, &ISensorController::getIRSwitch};

bool setLampSwitch(ISensorController& p_objController, const LampInterlock& p_stLamp, int p_nValue)
{
    if (1 == p_nValue) {
        int nOther = 0;
        if (!(p_objController.*p_stLamp.getOtherLamp)(nOther))
            return false;
        if (1 == nOther) {
            // A lamp that is on although the scheme records it off would be
            // skipped as unchanged: send the switch-off without recording it.
            int nRecorded = -1;
            bool bRecordedOff = p_objController.getParameter(p_stLamp.nOtherKey, nRecorded) && 0 == nRecorded;
            if (KTS_SUCCESS != p_objController.setParameter(p_stLamp.nOtherKey, 0, !bRecordedOff))
                return false;
        }
    }
    return applyAndRecord(p_objController, p_stLamp.nKey, p_nValue);
}

}  // namespace

bool ISensorController::focusFar()
{
    sendValue(*this, KEY_AUTO_FOCUS_MODE, FOCUS_MODE_MANUAL);
    return sendValue(*this, KEY_FOCUS_FAR, ONE_SHOT_STEP);
}

bool ISensorController::focusNear()
{
    sendValue(*this, KEY_AUTO_FOCUS_MODE, FOCUS_MODE_MANUAL);
    return sendValue(*this, KEY_FOCUS_NEAR, ONE_SHOT_STEP);
}

bool ISensorController::irisUp()
{
    return sendValue(*this, KEY_EXPOSE_MODE, EXPOSE_MODE_IRIS) && sendValue(*this, IRIS_UP_CMD, ONE_SHOT_STEP);
}

bool ISensorController::irisDown()
{
    return sendValue(*this, KEY_EXPOSE_MODE, EXPOSE_MODE_IRIS) && sendValue(*this, IRIS_DOWN_CMD, ONE_SHOT_STEP);
}

bool ISensorController::setIrisValue(int p_nValue)
{
    return sendValue(*this, KEY_EXPOSE_MODE, EXPOSE_MODE_IRIS) &&
           sendValue(*this, KEY_IRIS_POSITION, clampIrisPosition(p_nValue));
}

bool ISensorController::zoomIn() { return sendValue(*this, KEY_ZOOM_IN, ONE_SHOT_STEP); }
bool ISensorController::zoomOut() { return sendValue(*this, KEY_ZOOM_OUT, ONE_SHOT_STEP); }
bool ISensorController::setZoomValue(int p_nValue) { return sendValue(*this, KEY_MZ_POSITION, p_nValue); }
bool ISensorController::setFocusValue(int p_nValue) { return sendValue(*this, KEY_MF_POSITION, p_nValue); }
bool ISensorController::getFocusValue(int& p_nValue) { return readValue(*this, KEY_MF_POSITION, p_nValue); }
bool ISensorController::setFocusMode(int p_nMode) { return sendValue(*this, KEY_AUTO_FOCUS_MODE, p_nMode); }
bool ISensorController::getFocusMode(int& p_nMode) { return readValue(*this, KEY_AUTO_FOCUS_MODE, p_nMode); }
bool ISensorController::setPTZRunState(int p_nState) { return sendValue(*this, IA_CMD_PTZ_RUN_STATE, p_nState); }
bool ISensorController::getAFStatistic(unsigned& p_nValue) { return readValue(*this, IA_CMD_AF_STATISTIC, p_nValue); }
bool ISensorController::getWDR(int& p_nValue) { return readValue(*this, KEY_WDR_MODE, p_nValue); }
bool ISensorController::getIRSwitch(int& p_nValue) { return readValue(*this, KEY_IR_SWITCH, p_nValue); }
bool ISensorController::getWhiteSwitch(int& p_nValue) { return readValue(*this, WHITE_SWITCH_CMD, p_nValue); }
bool ISensorController::getWhiteMode(int& p_nValue) { return readValue(*this, WHITE_MODE_CMD, p_nValue); }
bool ISensorController::getIrisValue(int& p_nValue) { return readValue(*this, KEY_IRIS_POSITION, p_nValue); }

// While the lens lock holds the read back, the ratio is that of the
// position the caller already had.
bool ISensorController::getZoomValue(int& p_nPosition, int& p_nRatio)
{
    if (!readValue(*this, KEY_MZ_POSITION, p_nPosition))
        return false;
    // Past the table's end the caller's ratio stays: the read itself worked.
    zoomRatioOfPosition(static_cast<u32>(p_nPosition), p_nRatio);
    return true;
}

bool ISensorController::getCameraVerInf(std::string& p_strVersion)
{
    char szVersion[IA_CAMERA_VERSION_SIZE] = {0};
    if (KTS_SUCCESS != doIaCmd(IA_CMD_CAMERA_VERSION, IA_CMD_OPT_GET, szVersion))
        return false;
    // A text that fills the whole buffer has no terminator.
    p_strVersion.assign(szVersion, strnlen(szVersion, sizeof(szVersion)));
    return true;
}

bool ISensorController::setIRSwitch(int p_nValue) { return setLampSwitch(*this, s_infraredLamp, p_nValue); }
bool ISensorController::setWhiteSwitch(int p_nValue) { return setLampSwitch(*this, s_whiteLamp, p_nValue); }
bool ISensorController::setWhiteMode(int p_nValue) { return applyAndRecord(*this, KEY_WHITE_MODE, p_nValue); }
bool ISensorController::setDNMode(int p_nValue) { return applyAndRecord(*this, KEY_DN_MODE, p_nValue); }
bool ISensorController::getDNMode(int& p_nValue) { return getParameter(KEY_DN_MODE, p_nValue); }
bool ISensorController::getMirrorValue(int& p_nValue) { return getParameter(KEY_MIRROR, p_nValue); }
bool ISensorController::getBeaway(int& p_nValue) { return getParameter(KEY_BEAWAY, p_nValue); }

// The mirror is saved at once: the host offers no separate save for it.
bool ISensorController::setMirrorMode(int p_nValue)
{
    if (!applyAndRecord(*this, KEY_MIRROR, p_nValue))
        return false;
    // The setting is applied and recorded whatever the file write gives.
    flush();
    return true;
}

int ISensorController::getSensorZoomFocusParam(SensorZoomFocusParam& p_objParam)
{
    KTMutexManager guard(m_objMutex, __FILE__, __LINE__);
    p_objParam = m_objZoomFocusParam;
    return KTS_SUCCESS;
}

// Under the lock, so that no scheme switch or locked setter sees the lens
// lock change half way.
int ISensorController::setSensorZoomFocusParam(SensorZoomFocusParam& p_objParam)
{
    KTMutexManager guard(m_objMutex, __FILE__, __LINE__);
    m_objZoomFocusParam = p_objParam;
    m_bLensLocked = p_objParam.getLockZoomFocusEnable();
    return KTS_SUCCESS;
}
