#include "keycmd_table.h"

#include <string.h>

#include "diagnostics.h"

// The key-command map: which processor command and which handler carry out
// each key. One row per key; a new key is one new row. The order is fixed:
// a key's row number is its place here, and of two rows with one key the
// first is the one found.

#define KEY_CMD_ROW(name, cmd, handler) \
    {name, cmd, &ISensorController::handler, #name, "&ISensorController::" #handler}
// Keys kept only in the parameter store: no command, no handler.
#define KEY_ONLY_ROW(name) {name, 0, nullptr, #name, "NULL"}

namespace {

constexpr keycmd s_keyCmdTable[] = {
    KEY_CMD_ROW(KEY_BRIGHTNESS, 34, doIaCmd),
    KEY_CMD_ROW(KEY_SATURATION, 2337, doIaCmd),
    KEY_CMD_ROW(KEY_CONTRAST, 2353, doIaCmd),
    KEY_CMD_ROW(KEY_SHARPNESS, 2321, doIaCmd),
    KEY_CMD_ROW(KEY_METER_AREA, 96, doIaCmd),
    KEY_CMD_ROW(KEY_EXPOSE_MODE, 16, doIaCmd),
    KEY_CMD_ROW(KEY_MAX_SHUTTER, 49, doIaCmd),
    KEY_CMD_ROW(KEY_FIX_SHUTTER, 50, doIaCmd),
    KEY_CMD_ROW(KEY_MAX_GAIN, 65, doIaCmd),
    KEY_CMD_ROW(KEY_FIX_GAIN, 66, doIaCmd),
    KEY_CMD_ROW(KEY_IRIS_SWITCH, 80, doIaCmd),
    KEY_CMD_ROW(KEY_IRIS_SPEED, 81, doIaCmd),
    KEY_CMD_ROW(KEY_IRIS_POSITION, 82, doIaCmd),
    KEY_CMD_ROW(KEY_IRIS_SIZE, 85, doIaCmd),
    KEY_CMD_ROW(KEY_IRIS_UP, 83, doIaCmd_User),
    KEY_CMD_ROW(KEY_IRIS_DOWN, 84, doIaCmd_User),
    KEY_CMD_ROW(KEY_WB_MODE, 768, doIaCmd),
    KEY_CMD_ROW(KEY_R_GAIN, 770, doIaCmd),
    KEY_CMD_ROW(KEY_B_GAIN, 771, doIaCmd),
    KEY_CMD_ROW(KEY_DN_MODE, 144, doIaCmd),
    KEY_CMD_ROW(KEY_DELAY, 147, doIaCmd),
    KEY_CMD_ROW(KEY_IR_SWITCH, 160, doIaCmd),
    KEY_CMD_ROW(KEY_IR_MODE, 161, doIaCmd),
    KEY_CMD_ROW(KEY_IR_AUTO_STRG_NEAR, 162, doIaCmd),
    KEY_CMD_ROW(KEY_IR_MANUAL_STRG_NEAR, 163, doIaCmd),
    KEY_CMD_ROW(KEY_IR_AUTO_STRG_MEDIUM, 164, doIaCmd),
    KEY_CMD_ROW(KEY_IR_MANUAL_STRG_MEDIUM, 165, doIaCmd),
    KEY_CMD_ROW(KEY_IR_AUTO_STRG_FAR, 166, doIaCmd),
    KEY_CMD_ROW(KEY_IR_MANUAL_STRG_FAR, 167, doIaCmd),
    KEY_CMD_ROW(KEY_WHITE_SWITCH, 168, doIaCmd),
    KEY_CMD_ROW(KEY_WHITE_MODE, 169, doIaCmd),
    KEY_CMD_ROW(KEY_WHITE_MANUAL_STRG, 170, doIaCmd),
    KEY_CMD_ROW(KEY_WHITE_MANUAL_STRG_MEDIUM, 171, doIaCmd),
    KEY_CMD_ROW(KEY_WHITE_MANUAL_STRG_FAR, 172, doIaCmd),
    KEY_CMD_ROW(KEY_2D_NR_SWITCH, 2304, doIaCmd),
    KEY_CMD_ROW(KEY_2D_NR_MODE, 2305, doIaCmd),
    KEY_CMD_ROW(KEY_2D_NR_STRG_A, 2306, doIaCmd),
    KEY_CMD_ROW(KEY_2D_NR_STRG_M, 2307, doIaCmd),
    KEY_CMD_ROW(KEY_3D_NR_SWITCH, 2308, doIaCmd),
    KEY_CMD_ROW(KEY_3D_NR_MODE, 2309, doIaCmd),
    KEY_CMD_ROW(KEY_3D_NR_STRG_A, 2312, doIaCmd),
    KEY_CMD_ROW(KEY_3D_NR_STRG_M, 2313, doIaCmd),
    KEY_CMD_ROW(KEY_WDR_MODE, 2368, doHwdr),
    KEY_CMD_ROW(KEY_WDR_STRG, 2369, doIaCmd),
    KEY_CMD_ROW(KEY_HLC_SWITCH, 112, doIaCmd),
    KEY_CMD_ROW(KEY_HLC_STRG, 113, doIaCmd),
    KEY_CMD_ROW(KEY_BLC_SWITCH, 128, doIaCmd),
    KEY_CMD_ROW(KEY_BLC_MODE, 129, doIaCmd),
    KEY_CMD_ROW(KEY_BLC_STRG, 130, doIaCmd),
    KEY_CMD_ROW(KEY_ANTI_SHAKE_SWITCH, 2416, doDIS),
    KEY_CMD_ROW(KEY_ANTI_SHAKE_STRG, 2417, doIaCmd),
    KEY_CMD_ROW(KEY_DEFLG_SWITCH, 2400, doIaCmd),
    KEY_CMD_ROW(KEY_DEFLG_STRG, 2401, doIaCmd),
    KEY_CMD_ROW(KEY_IN_OUT_SIDE, 176, doIaCmd),
    KEY_CMD_ROW(KEY_MIRROR, 2384, doMirror),
    KEY_CMD_ROW(KEY_BEAWAY, 2385, doBeaway),
    KEY_CMD_ROW(KEY_DTN_THR, 145, doDNThr),
    KEY_CMD_ROW(KEY_NTD_THR, 146, doDNThr),
    KEY_CMD_ROW(KEY_DN_SENSITIVITY, 154, doDNThr),
    KEY_CMD_ROW(KEY_DTN_H, 149, doDNTime),
    KEY_CMD_ROW(KEY_DTN_M, 150, doDNTime),
    KEY_CMD_ROW(KEY_NTD_H, 151, doDNTime),
    KEY_CMD_ROW(KEY_NTD_M, 152, doDNTime),
    KEY_CMD_ROW(KEY_AUTO_FOCUS_MODE, 1536, doIaCmd),
    KEY_CMD_ROW(KEY_AUTO_FOCUS_NEAR_LIMIT, 1537, doIaCmd),
    KEY_CMD_ROW(KEY_AUTO_FOCUS_SENSITIVITY, 1538, doIaCmd),
    KEY_CMD_ROW(KEY_AUTO_FOCUS_ONCE, 1539, doIaCmd_User),
    KEY_CMD_ROW(KEY_LENS_RESET, 1616, doIaCmd_User),
    KEY_CMD_ROW(KEY_ZOOM_OUT, 1570, doIaCmd_User),
    KEY_CMD_ROW(KEY_ZOOM_IN, 1569, doIaCmd_User),
    KEY_CMD_ROW(KEY_FOCUS_NEAR, 1553, doIaCmd_User),
    KEY_CMD_ROW(KEY_FOCUS_FAR, 1554, doIaCmd_User),
    KEY_CMD_ROW(KEY_DIGITAL_ZOOM, 1584, doIaCmd),
    KEY_CMD_ROW(KEY_MZOOM_SPEED, 1571, doIaCmd),
    KEY_ONLY_ROW(KEY_SCHEME_MODE),
    KEY_ONLY_ROW(KEY_SCHEME_START_HOUR),
    KEY_ONLY_ROW(KEY_SCHEME_START_MIN),
    KEY_ONLY_ROW(KEY_SCHEME_END_HOUR),
    KEY_ONLY_ROW(KEY_SCHEME_END_MIN),
    KEY_ONLY_ROW(KEY_EMPTY1),
    KEY_ONLY_ROW(KEY_EMPTY2),
    KEY_CMD_ROW(KEY_MF_POSITION, 1552, doIaCmd),
    KEY_CMD_ROW(KEY_MZ_POSITION, 1568, doIaCmd),
    KEY_CMD_ROW(KEY_CAP_OFF_ADJ_DIRECTION, 2432, doImageAdjust),
    KEY_CMD_ROW(KEY_CAP_OFF_ADJ_STEP, 2433, doIaCmd),
    KEY_CMD_ROW(KEY_CAP_OFF_ADJ_H_MIN, 2434, doIaCmd),
    KEY_CMD_ROW(KEY_CAP_OFF_ADJ_H_MAX, 2435, doIaCmd),
    KEY_CMD_ROW(KEY_CAP_OFF_ADJ_H_CUR, 2436, doImageAdjust),
    KEY_CMD_ROW(KEY_CAP_OFF_ADJ_V_MIN, 2437, doIaCmd),
    KEY_CMD_ROW(KEY_CAP_OFF_ADJ_V_MAX, 2438, doIaCmd),
    KEY_CMD_ROW(KEY_CAP_OFF_ADJ_V_CUR, 2439, doImageAdjust),
    KEY_CMD_ROW(KEY_SENSOR_FPS, 2464, doIaCmd_User),
    KEY_CMD_ROW(KEY_FREEZE, 2512, doIaCmd),
    KEY_CMD_ROW(KEY_GAMMA, 2528, doIaCmd),
    KEY_CMD_ROW(KEY_DN_AF_MODE, 2560, doIaCmd),
    KEY_CMD_ROW(KEY_NONE_COLOR_MODE, 8201, doIaCmd),
    KEY_CMD_ROW(KEY_DVE_MODE, 8202, doIaCmd),
    KEY_CMD_ROW(KEY_AUTO_TIME, 8203, doIaCmd),
    KEY_CMD_ROW(KEY_AUTO_TEMPR, 8209, doIaCmd),
    KEY_CMD_ROW(KEY_CONTROL_FFC_MODE, 8204, doIaCmd),
    KEY_CMD_ROW(KEY_IMAGES_ADJUST, 8205, doIaCmd),
    KEY_CMD_ROW(KEY_IMAGES_REGULATE, 8206, doIaCmd),
    KEY_CMD_ROW(KEY_FOCUS_SPEED_LEVEL, 8207, doIaCmd),
    KEY_CMD_ROW(KEY_DVE_TYPE, 8208, doIaCmd),
    KEY_CMD_ROW(KEY_SHUTTER_ADJUST, 8211, doIaCmd),
    KEY_CMD_ROW(KEY_BACKGROUND_ADJUST, 8212, doIaCmd_User),
    KEY_CMD_ROW(KEY_TEMPERATURE_STRIP_SWITCH, 8217, doIaCmd),
    KEY_CMD_ROW(IA_CMD_UI_SHUTTER_RESET, 8231, doIaCmd_User),
    KEY_CMD_ROW(KEY_PANO_STITCH_DIST, 9000, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_SAVE, 9001, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_RESET, 9002, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_PREVIEW, 9003, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_ADJUST_EN, 9004, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_ID, 9005, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_ADJUST_EN_1, 9101, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_YAW_1, 9102, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_PITCH_1, 9103, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_ROLL_1, 9104, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_OFFSETX_1, 9105, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_OFFSETY_1, 9106, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_ADJUST_EN_2, 9201, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_YAW_2, 9202, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_PITCH_2, 9203, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_ROLL_2, 9204, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_OFFSETX_2, 9205, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_OFFSETY_2, 9206, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_ADJUST_EN_3, 9301, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_YAW_3, 9302, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_PITCH_3, 9303, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_ROLL_3, 9304, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_OFFSETX_3, 9305, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_OFFSETY_3, 9306, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_ADJUST_EN_4, 9401, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_YAW_4, 9402, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_PITCH_4, 9403, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_ROLL_4, 9404, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_OFFSETX_4, 9405, doIaCmd_PanoTuning),
    KEY_CMD_ROW(KEY_PANO_OFFSETY_4, 9406, doIaCmd_PanoTuning),
};

const u32 KEY_CMD_ROWS = sizeof(s_keyCmdTable) / sizeof(s_keyCmdTable[0]);

// The table's rows in the order of their keys (rows of equal keys in table
// order), worked out by the compiler: every record applied looks its key up,
// and a search from the top read on average half the table's rows.
struct KeyOrder {
    u32 anKey[KEY_CMD_ROWS];
    u32 anRow[KEY_CMD_ROWS];
};

constexpr KeyOrder orderRowsByKey()
{
    KeyOrder stOrder{};
    for (u32 i = 0; i < KEY_CMD_ROWS; ++i) {
        u32 j = i;
        for (; j > 0 && stOrder.anKey[j - 1] > s_keyCmdTable[i].key; --j) {
            stOrder.anKey[j] = stOrder.anKey[j - 1];
            stOrder.anRow[j] = stOrder.anRow[j - 1];
        }
        stOrder.anKey[j] = s_keyCmdTable[i].key;
        stOrder.anRow[j] = i;
    }
    return stOrder;
}

constexpr KeyOrder s_stKeyOrder = orderRowsByKey();

// The first row of the table with the key, -1 when there is none.
int tableRowOfKey(u32 p_nKey)
{
    u32 nLow = 0;
    u32 nHigh = KEY_CMD_ROWS;
    while (nLow < nHigh) {
        const u32 nMiddle = nLow + (nHigh - nLow) / 2;
        if (s_stKeyOrder.anKey[nMiddle] < p_nKey)
            nLow = nMiddle + 1;
        else
            nHigh = nMiddle;
    }
    return nLow < KEY_CMD_ROWS && s_stKeyOrder.anKey[nLow] == p_nKey ? static_cast<int>(s_stKeyOrder.anRow[nLow])
                                                                      : -1;
}

}  // namespace

const u32 KEY_CMD_ROW_COUNT = KEY_CMD_ROWS;

u32 buildKeyCmdMap(keycmd* p_pKeyCmdMap, u32 p_nCapacity)
{
    memset(p_pKeyCmdMap, 0, sizeof(keycmd) * p_nCapacity);
    u32 nRows = KEY_CMD_ROW_COUNT < p_nCapacity ? KEY_CMD_ROW_COUNT : p_nCapacity;
    memcpy(p_pKeyCmdMap, s_keyCmdTable, sizeof(keycmd) * nRows);
    return nRows;
}

int ISensorController::findFromKeyCmdMap(const keycmd* p_pKeyCmdMap, u32 p_nKey, keycmd& p_stKeyCmd)
{
    int nFound = -1;
    if (p_pKeyCmdMap && p_pKeyCmdMap == m_pKeyCmdMap && KEY_CMD_ROWS == m_nKeyCmdNum) {
        // The controller's own map is the table's copy, row for row.
        nFound = tableRowOfKey(p_nKey);
    } else {
        for (u32 i = 0; p_pKeyCmdMap && i < m_nKeyCmdNum && nFound < 0; ++i)
            if (p_pKeyCmdMap[i].key == p_nKey)
                nFound = static_cast<int>(i);
    }
    if (nFound < 0) {
        SENSOR_TRACE("cand not find key-cmd while key=%d\n", p_nKey);
        return -1;
    }
    p_stKeyCmd = p_pKeyCmdMap[nFound];
    p_stKeyCmd.key = p_nKey;
    return nFound;
}
