#ifndef SENSORCONTROLLER_SRC_KEYCATALOGUE_H
#define SENSORCONTROLLER_SRC_KEYCATALOGUE_H

// The one declaration of the keys of the key-command map: for each key its
// processor command, its handler and its route. The map (keycmd_table.cpp)
// and the exported catalogue (KeyCatalogue.cpp) are both expanded from it,
// so that a host, the tools and the controller cannot disagree about a key.
// One row per key; a new key is one new row. The order is the map's: a key's
// row number is its place here, and of two rows with one key the first is
// the one found.
//
// The row kinds, each expanded by the macro of its name:
//   TO_PROCESSOR(key, command, handler, channel 2)  the handler sends it to the processor
//   TO_VIDEO(key, command, handler)                 the handler tells the video side alone
//   IN_STORE(key)                                   kept in the rows only: no command, no handler
// and the thermal channel's column:
//   MAP             as on every channel, through the map
//   PAST_MAP        the handler is called past the map; its outcome is not examined
//   VIDEO_PAST_MAP  the video side alone hears the key; its outcome is not examined

#include "sensorcontroller/ISensorController.h"

#define SENSOR_KEY_CATALOGUE(TO_PROCESSOR, TO_VIDEO, IN_STORE) \
    TO_PROCESSOR(KEY_BRIGHTNESS, 34, doIaCmd, MAP)                            \
    TO_PROCESSOR(KEY_SATURATION, 2337, doIaCmd, MAP)                          \
    TO_PROCESSOR(KEY_CONTRAST, 2353, doIaCmd, MAP)                            \
    TO_PROCESSOR(KEY_SHARPNESS, 2321, doIaCmd, MAP)                           \
    TO_PROCESSOR(KEY_METER_AREA, 96, doIaCmd, MAP)                            \
    TO_PROCESSOR(KEY_EXPOSE_MODE, 16, doIaCmd, MAP)                           \
    TO_PROCESSOR(KEY_MAX_SHUTTER, 49, doIaCmd, MAP)                           \
    TO_PROCESSOR(KEY_FIX_SHUTTER, 50, doIaCmd, MAP)                           \
    TO_PROCESSOR(KEY_MAX_GAIN, 65, doIaCmd, MAP)                              \
    TO_PROCESSOR(KEY_FIX_GAIN, 66, doIaCmd, MAP)                              \
    TO_PROCESSOR(KEY_IRIS_SWITCH, 80, doIaCmd, MAP)                           \
    TO_PROCESSOR(KEY_IRIS_SPEED, 81, doIaCmd, MAP)                            \
    TO_PROCESSOR(KEY_IRIS_POSITION, 82, doIaCmd, MAP)                         \
    TO_PROCESSOR(KEY_IRIS_SIZE, 85, doIaCmd, MAP)                             \
    TO_PROCESSOR(KEY_IRIS_UP, 83, doIaCmd_User, MAP)                          \
    TO_PROCESSOR(KEY_IRIS_DOWN, 84, doIaCmd_User, MAP)                        \
    TO_PROCESSOR(KEY_WB_MODE, 768, doIaCmd, MAP)                              \
    TO_PROCESSOR(KEY_R_GAIN, 770, doIaCmd, MAP)                               \
    TO_PROCESSOR(KEY_B_GAIN, 771, doIaCmd, MAP)                               \
    TO_PROCESSOR(KEY_DN_MODE, 144, doIaCmd, MAP)                              \
    TO_PROCESSOR(KEY_DELAY, 147, doIaCmd, MAP)                                \
    TO_PROCESSOR(KEY_IR_SWITCH, 160, doIaCmd, MAP)                            \
    TO_PROCESSOR(KEY_IR_MODE, 161, doIaCmd, MAP)                              \
    TO_PROCESSOR(KEY_IR_AUTO_STRG_NEAR, 162, doIaCmd, MAP)                    \
    TO_PROCESSOR(KEY_IR_MANUAL_STRG_NEAR, 163, doIaCmd, MAP)                  \
    TO_PROCESSOR(KEY_IR_AUTO_STRG_MEDIUM, 164, doIaCmd, MAP)                  \
    TO_PROCESSOR(KEY_IR_MANUAL_STRG_MEDIUM, 165, doIaCmd, MAP)                \
    TO_PROCESSOR(KEY_IR_AUTO_STRG_FAR, 166, doIaCmd, MAP)                     \
    TO_PROCESSOR(KEY_IR_MANUAL_STRG_FAR, 167, doIaCmd, MAP)                   \
    TO_PROCESSOR(KEY_WHITE_SWITCH, 168, doIaCmd, MAP)                         \
    TO_PROCESSOR(KEY_WHITE_MODE, 169, doIaCmd, MAP)                           \
    TO_PROCESSOR(KEY_WHITE_MANUAL_STRG, 170, doIaCmd, MAP)                    \
    TO_PROCESSOR(KEY_WHITE_MANUAL_STRG_MEDIUM, 171, doIaCmd, MAP)             \
    TO_PROCESSOR(KEY_WHITE_MANUAL_STRG_FAR, 172, doIaCmd, MAP)                \
    TO_PROCESSOR(KEY_2D_NR_SWITCH, 2304, doIaCmd, MAP)                        \
    TO_PROCESSOR(KEY_2D_NR_MODE, 2305, doIaCmd, MAP)                          \
    TO_PROCESSOR(KEY_2D_NR_STRG_A, 2306, doIaCmd, MAP)                        \
    TO_PROCESSOR(KEY_2D_NR_STRG_M, 2307, doIaCmd, MAP)                        \
    TO_PROCESSOR(KEY_3D_NR_SWITCH, 2308, doIaCmd, MAP)                        \
    TO_PROCESSOR(KEY_3D_NR_MODE, 2309, doIaCmd, MAP)                          \
    TO_PROCESSOR(KEY_3D_NR_STRG_A, 2312, doIaCmd, MAP)                        \
    TO_PROCESSOR(KEY_3D_NR_STRG_M, 2313, doIaCmd, MAP)                        \
    TO_PROCESSOR(KEY_WDR_MODE, 2368, doHwdr, MAP)                             \
    TO_PROCESSOR(KEY_WDR_STRG, 2369, doIaCmd, MAP)                            \
    TO_PROCESSOR(KEY_HLC_SWITCH, 112, doIaCmd, MAP)                           \
    TO_PROCESSOR(KEY_HLC_STRG, 113, doIaCmd, MAP)                             \
    TO_PROCESSOR(KEY_BLC_SWITCH, 128, doIaCmd, MAP)                           \
    TO_PROCESSOR(KEY_BLC_MODE, 129, doIaCmd, MAP)                             \
    TO_PROCESSOR(KEY_BLC_STRG, 130, doIaCmd, MAP)                             \
    TO_PROCESSOR(KEY_ANTI_SHAKE_SWITCH, 2416, doDIS, PAST_MAP)                \
    TO_PROCESSOR(KEY_ANTI_SHAKE_STRG, 2417, doIaCmd, MAP)                     \
    TO_PROCESSOR(KEY_DEFLG_SWITCH, 2400, doIaCmd, MAP)                        \
    TO_PROCESSOR(KEY_DEFLG_STRG, 2401, doIaCmd, MAP)                          \
    TO_PROCESSOR(KEY_IN_OUT_SIDE, 176, doIaCmd, MAP)                          \
    TO_PROCESSOR(KEY_MIRROR, 2384, doMirror, PAST_MAP)                        \
    TO_PROCESSOR(KEY_BEAWAY, 2385, doBeaway, MAP)                             \
    TO_PROCESSOR(KEY_DTN_THR, 145, doDNThr, MAP)                              \
    TO_PROCESSOR(KEY_NTD_THR, 146, doDNThr, MAP)                              \
    TO_PROCESSOR(KEY_DN_SENSITIVITY, 154, doDNThr, MAP)                       \
    TO_PROCESSOR(KEY_DTN_H, 149, doDNTime, MAP)                               \
    TO_PROCESSOR(KEY_DTN_M, 150, doDNTime, MAP)                               \
    TO_PROCESSOR(KEY_NTD_H, 151, doDNTime, MAP)                               \
    TO_PROCESSOR(KEY_NTD_M, 152, doDNTime, MAP)                               \
    TO_PROCESSOR(KEY_AUTO_FOCUS_MODE, 1536, doIaCmd, MAP)                     \
    TO_PROCESSOR(KEY_AUTO_FOCUS_NEAR_LIMIT, 1537, doIaCmd, MAP)               \
    TO_PROCESSOR(KEY_AUTO_FOCUS_SENSITIVITY, 1538, doIaCmd, MAP)              \
    TO_PROCESSOR(KEY_AUTO_FOCUS_ONCE, 1539, doIaCmd_User, MAP)                \
    TO_PROCESSOR(KEY_LENS_RESET, 1616, doIaCmd_User, MAP)                     \
    TO_PROCESSOR(KEY_ZOOM_OUT, 1570, doIaCmd_User, MAP)                       \
    TO_PROCESSOR(KEY_ZOOM_IN, 1569, doIaCmd_User, MAP)                        \
    TO_PROCESSOR(KEY_FOCUS_NEAR, 1553, doIaCmd_User, MAP)                     \
    TO_PROCESSOR(KEY_FOCUS_FAR, 1554, doIaCmd_User, MAP)                      \
    TO_PROCESSOR(KEY_DIGITAL_ZOOM, 1584, doIaCmd, MAP)                        \
    TO_PROCESSOR(KEY_MZOOM_SPEED, 1571, doIaCmd, MAP)                         \
    IN_STORE(KEY_SCHEME_MODE)                                                 \
    IN_STORE(KEY_SCHEME_START_HOUR)                                           \
    IN_STORE(KEY_SCHEME_START_MIN)                                            \
    IN_STORE(KEY_SCHEME_END_HOUR)                                             \
    IN_STORE(KEY_SCHEME_END_MIN)                                              \
    IN_STORE(KEY_EMPTY1)                                                      \
    IN_STORE(KEY_EMPTY2)                                                      \
    TO_PROCESSOR(KEY_MF_POSITION, 1552, doIaCmd, MAP)                         \
    TO_PROCESSOR(KEY_MZ_POSITION, 1568, doIaCmd, MAP)                         \
    TO_PROCESSOR(KEY_CAP_OFF_ADJ_DIRECTION, 2432, doImageAdjust, MAP)         \
    TO_PROCESSOR(KEY_CAP_OFF_ADJ_STEP, 2433, doIaCmd, MAP)                    \
    TO_PROCESSOR(KEY_CAP_OFF_ADJ_H_MIN, 2434, doIaCmd, MAP)                   \
    TO_PROCESSOR(KEY_CAP_OFF_ADJ_H_MAX, 2435, doIaCmd, MAP)                   \
    TO_PROCESSOR(KEY_CAP_OFF_ADJ_H_CUR, 2436, doImageAdjust, MAP)             \
    TO_PROCESSOR(KEY_CAP_OFF_ADJ_V_MIN, 2437, doIaCmd, MAP)                   \
    TO_PROCESSOR(KEY_CAP_OFF_ADJ_V_MAX, 2438, doIaCmd, MAP)                   \
    TO_PROCESSOR(KEY_CAP_OFF_ADJ_V_CUR, 2439, doImageAdjust, MAP)             \
    TO_PROCESSOR(KEY_SENSOR_FPS, 2464, doIaCmd_User, MAP)                     \
    TO_PROCESSOR(KEY_FREEZE, 2512, doIaCmd, MAP)                              \
    TO_PROCESSOR(KEY_GAMMA, 2528, doIaCmd, MAP)                               \
    TO_PROCESSOR(KEY_DN_AF_MODE, 2560, doIaCmd, MAP)                          \
    TO_PROCESSOR(KEY_NONE_COLOR_MODE, 8201, doIaCmd, VIDEO_PAST_MAP)          \
    TO_PROCESSOR(KEY_DVE_MODE, 8202, doIaCmd, MAP)                            \
    TO_PROCESSOR(KEY_AUTO_TIME, 8203, doIaCmd, MAP)                           \
    TO_PROCESSOR(KEY_AUTO_TEMPR, 8209, doIaCmd, MAP)                          \
    TO_PROCESSOR(KEY_CONTROL_FFC_MODE, 8204, doIaCmd, MAP)                    \
    TO_PROCESSOR(KEY_IMAGES_ADJUST, 8205, doIaCmd, MAP)                       \
    TO_PROCESSOR(KEY_IMAGES_REGULATE, 8206, doIaCmd, MAP)                     \
    TO_PROCESSOR(KEY_FOCUS_SPEED_LEVEL, 8207, doIaCmd, MAP)                   \
    TO_PROCESSOR(KEY_DVE_TYPE, 8208, doIaCmd, MAP)                            \
    TO_PROCESSOR(KEY_SHUTTER_ADJUST, 8211, doIaCmd, MAP)                      \
    TO_PROCESSOR(KEY_BACKGROUND_ADJUST, 8212, doIaCmd_User, MAP)              \
    TO_PROCESSOR(KEY_TEMPERATURE_STRIP_SWITCH, 8217, doIaCmd, VIDEO_PAST_MAP) \
    TO_PROCESSOR(IA_CMD_UI_SHUTTER_RESET, 8231, doIaCmd_User, MAP)            \
    TO_VIDEO(KEY_PANO_STITCH_DIST, 9000, doIaCmd_PanoTuning)                  \
    TO_VIDEO(KEY_PANO_SAVE, 9001, doIaCmd_PanoTuning)                         \
    TO_VIDEO(KEY_PANO_RESET, 9002, doIaCmd_PanoTuning)                        \
    TO_VIDEO(KEY_PANO_PREVIEW, 9003, doIaCmd_PanoTuning)                      \
    TO_VIDEO(KEY_PANO_ADJUST_EN, 9004, doIaCmd_PanoTuning)                    \
    TO_VIDEO(KEY_PANO_ID, 9005, doIaCmd_PanoTuning)                           \
    TO_VIDEO(KEY_PANO_ADJUST_EN_1, 9101, doIaCmd_PanoTuning)                  \
    TO_VIDEO(KEY_PANO_YAW_1, 9102, doIaCmd_PanoTuning)                        \
    TO_VIDEO(KEY_PANO_PITCH_1, 9103, doIaCmd_PanoTuning)                      \
    TO_VIDEO(KEY_PANO_ROLL_1, 9104, doIaCmd_PanoTuning)                       \
    TO_VIDEO(KEY_PANO_OFFSETX_1, 9105, doIaCmd_PanoTuning)                    \
    TO_VIDEO(KEY_PANO_OFFSETY_1, 9106, doIaCmd_PanoTuning)                    \
    TO_VIDEO(KEY_PANO_ADJUST_EN_2, 9201, doIaCmd_PanoTuning)                  \
    TO_VIDEO(KEY_PANO_YAW_2, 9202, doIaCmd_PanoTuning)                        \
    TO_VIDEO(KEY_PANO_PITCH_2, 9203, doIaCmd_PanoTuning)                      \
    TO_VIDEO(KEY_PANO_ROLL_2, 9204, doIaCmd_PanoTuning)                       \
    TO_VIDEO(KEY_PANO_OFFSETX_2, 9205, doIaCmd_PanoTuning)                    \
    TO_VIDEO(KEY_PANO_OFFSETY_2, 9206, doIaCmd_PanoTuning)                    \
    TO_VIDEO(KEY_PANO_ADJUST_EN_3, 9301, doIaCmd_PanoTuning)                  \
    TO_VIDEO(KEY_PANO_YAW_3, 9302, doIaCmd_PanoTuning)                        \
    TO_VIDEO(KEY_PANO_PITCH_3, 9303, doIaCmd_PanoTuning)                      \
    TO_VIDEO(KEY_PANO_ROLL_3, 9304, doIaCmd_PanoTuning)                       \
    TO_VIDEO(KEY_PANO_OFFSETX_3, 9305, doIaCmd_PanoTuning)                    \
    TO_VIDEO(KEY_PANO_OFFSETY_3, 9306, doIaCmd_PanoTuning)                    \
    TO_VIDEO(KEY_PANO_ADJUST_EN_4, 9401, doIaCmd_PanoTuning)                  \
    TO_VIDEO(KEY_PANO_YAW_4, 9402, doIaCmd_PanoTuning)                        \
    TO_VIDEO(KEY_PANO_PITCH_4, 9403, doIaCmd_PanoTuning)                      \
    TO_VIDEO(KEY_PANO_ROLL_4, 9404, doIaCmd_PanoTuning)                       \
    TO_VIDEO(KEY_PANO_OFFSETX_4, 9405, doIaCmd_PanoTuning)                    \
    TO_VIDEO(KEY_PANO_OFFSETY_4, 9406, doIaCmd_PanoTuning)

// The thermal channel's routes of the rows.
enum KeyChannel2Route { KEY_CH2_MAP, KEY_CH2_PAST_MAP, KEY_CH2_VIDEO_PAST_MAP };

// Rows of the catalogue (138).
extern const u32 KEY_CATALOGUE_ROWS;

// The catalogue's first row with the key, -1 when there is none; a search
// by halves, as every record applied looks its key up.
int catalogueRowOfKey(u32 p_nKey);

// The thermal channel's route of the key (KEY_CH2_MAP for a key the
// catalogue does not have).
KeyChannel2Route channel2RouteOfKey(u32 p_nKey);

#endif
