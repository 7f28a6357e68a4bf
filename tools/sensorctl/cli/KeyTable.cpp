#include "cli/KeyTable.h"

#include <ctype.h>

namespace sensorctl {
namespace {

// The three kinds of rows: sent as the key's own number, sent as another
// command, or kept in the rows only.
#define SAME(constant) {constant, #constant, constant}
#define SENT_AS(constant, command) {constant, #constant, command}
#define STORED(constant) {constant, #constant, 0}

const std::vector<MapKey> kMapKeys = {
    SAME(KEY_BRIGHTNESS),
    SAME(KEY_SATURATION),
    SAME(KEY_CONTRAST),
    SAME(KEY_SHARPNESS),
    SAME(KEY_METER_AREA),
    SAME(KEY_EXPOSE_MODE),
    SAME(KEY_MAX_SHUTTER),
    SAME(KEY_FIX_SHUTTER),
    SAME(KEY_MAX_GAIN),
    SAME(KEY_FIX_GAIN),
    SAME(KEY_IRIS_SWITCH),
    SAME(KEY_IRIS_SPEED),
    SAME(KEY_IRIS_POSITION),
    SENT_AS(KEY_IRIS_SIZE, 85),
    SENT_AS(KEY_IRIS_UP, 83),
    SENT_AS(KEY_IRIS_DOWN, 84),
    SAME(KEY_WB_MODE),
    SAME(KEY_R_GAIN),
    SAME(KEY_B_GAIN),
    SAME(KEY_DN_MODE),
    SAME(KEY_DELAY),
    SAME(KEY_IR_SWITCH),
    SAME(KEY_IR_MODE),
    SAME(KEY_IR_AUTO_STRG_NEAR),
    SAME(KEY_IR_MANUAL_STRG_NEAR),
    SAME(KEY_IR_AUTO_STRG_MEDIUM),
    SAME(KEY_IR_MANUAL_STRG_MEDIUM),
    SAME(KEY_IR_AUTO_STRG_FAR),
    SAME(KEY_IR_MANUAL_STRG_FAR),
    SENT_AS(KEY_WHITE_SWITCH, 168),
    SENT_AS(KEY_WHITE_MODE, 169),
    SENT_AS(KEY_WHITE_MANUAL_STRG, 170),
    SENT_AS(KEY_WHITE_MANUAL_STRG_MEDIUM, 171),
    SENT_AS(KEY_WHITE_MANUAL_STRG_FAR, 172),
    SAME(KEY_2D_NR_SWITCH),
    SAME(KEY_2D_NR_MODE),
    SAME(KEY_2D_NR_STRG_A),
    SAME(KEY_2D_NR_STRG_M),
    SAME(KEY_3D_NR_SWITCH),
    SAME(KEY_3D_NR_MODE),
    SAME(KEY_3D_NR_STRG_A),
    SAME(KEY_3D_NR_STRG_M),
    SAME(KEY_WDR_MODE),
    SAME(KEY_WDR_STRG),
    SAME(KEY_HLC_SWITCH),
    SAME(KEY_HLC_STRG),
    SAME(KEY_BLC_SWITCH),
    SAME(KEY_BLC_MODE),
    SAME(KEY_BLC_STRG),
    SAME(KEY_ANTI_SHAKE_SWITCH),
    SAME(KEY_ANTI_SHAKE_STRG),
    SAME(KEY_DEFLG_SWITCH),
    SAME(KEY_DEFLG_STRG),
    SAME(KEY_IN_OUT_SIDE),
    SAME(KEY_MIRROR),
    SAME(KEY_BEAWAY),
    SAME(KEY_DTN_THR),
    SAME(KEY_NTD_THR),
    SAME(KEY_DN_SENSITIVITY),
    SAME(KEY_DTN_H),
    SAME(KEY_DTN_M),
    SAME(KEY_NTD_H),
    SAME(KEY_NTD_M),
    SAME(KEY_AUTO_FOCUS_MODE),
    SAME(KEY_AUTO_FOCUS_NEAR_LIMIT),
    SAME(KEY_AUTO_FOCUS_SENSITIVITY),
    SAME(KEY_AUTO_FOCUS_ONCE),
    SAME(KEY_LENS_RESET),
    SAME(KEY_ZOOM_OUT),
    SAME(KEY_ZOOM_IN),
    SAME(KEY_FOCUS_NEAR),
    SAME(KEY_FOCUS_FAR),
    SAME(KEY_DIGITAL_ZOOM),
    SAME(KEY_MZOOM_SPEED),
    STORED(KEY_SCHEME_MODE),
    STORED(KEY_SCHEME_START_HOUR),
    STORED(KEY_SCHEME_START_MIN),
    STORED(KEY_SCHEME_END_HOUR),
    STORED(KEY_SCHEME_END_MIN),
    STORED(KEY_EMPTY1),
    STORED(KEY_EMPTY2),
    SAME(KEY_MF_POSITION),
    SAME(KEY_MZ_POSITION),
    SAME(KEY_CAP_OFF_ADJ_DIRECTION),
    SAME(KEY_CAP_OFF_ADJ_STEP),
    SAME(KEY_CAP_OFF_ADJ_H_MIN),
    SAME(KEY_CAP_OFF_ADJ_H_MAX),
    SAME(KEY_CAP_OFF_ADJ_H_CUR),
    SAME(KEY_CAP_OFF_ADJ_V_MIN),
    SAME(KEY_CAP_OFF_ADJ_V_MAX),
    SAME(KEY_CAP_OFF_ADJ_V_CUR),
    SENT_AS(KEY_SENSOR_FPS, 2464),
    SAME(KEY_FREEZE),
    SAME(KEY_GAMMA),
    SAME(KEY_DN_AF_MODE),
    SAME(KEY_NONE_COLOR_MODE),
    SAME(KEY_DVE_MODE),
    SAME(KEY_AUTO_TIME),
    SAME(KEY_AUTO_TEMPR),
    SAME(KEY_CONTROL_FFC_MODE),
    SAME(KEY_IMAGES_ADJUST),
    SAME(KEY_IMAGES_REGULATE),
    SAME(KEY_FOCUS_SPEED_LEVEL),
    SAME(KEY_DVE_TYPE),
    SAME(KEY_SHUTTER_ADJUST),
    SAME(KEY_BACKGROUND_ADJUST),
    SAME(KEY_TEMPERATURE_STRIP_SWITCH),
    SAME(IA_CMD_UI_SHUTTER_RESET),
    SAME(KEY_PANO_STITCH_DIST),
    SAME(KEY_PANO_SAVE),
    SAME(KEY_PANO_RESET),
    SAME(KEY_PANO_PREVIEW),
    SAME(KEY_PANO_ADJUST_EN),
    SAME(KEY_PANO_ID),
    SAME(KEY_PANO_ADJUST_EN_1),
    SAME(KEY_PANO_YAW_1),
    SAME(KEY_PANO_PITCH_1),
    SAME(KEY_PANO_ROLL_1),
    SAME(KEY_PANO_OFFSETX_1),
    SAME(KEY_PANO_OFFSETY_1),
    SAME(KEY_PANO_ADJUST_EN_2),
    SAME(KEY_PANO_YAW_2),
    SAME(KEY_PANO_PITCH_2),
    SAME(KEY_PANO_ROLL_2),
    SAME(KEY_PANO_OFFSETX_2),
    SAME(KEY_PANO_OFFSETY_2),
    SAME(KEY_PANO_ADJUST_EN_3),
    SAME(KEY_PANO_YAW_3),
    SAME(KEY_PANO_PITCH_3),
    SAME(KEY_PANO_ROLL_3),
    SAME(KEY_PANO_OFFSETX_3),
    SAME(KEY_PANO_OFFSETY_3),
    SAME(KEY_PANO_ADJUST_EN_4),
    SAME(KEY_PANO_YAW_4),
    SAME(KEY_PANO_PITCH_4),
    SAME(KEY_PANO_ROLL_4),
    SAME(KEY_PANO_OFFSETX_4),
    SAME(KEY_PANO_OFFSETY_4),
};

#undef SAME
#undef SENT_AS
#undef STORED

}  // namespace

const std::vector<MapKey>& mapKeys()
{
    return kMapKeys;
}

const MapKey* findMapKey(u32 key)
{
    for (const MapKey& row : kMapKeys)
        if (row.key == key)
            return &row;
    return nullptr;
}

const MapKey* findMapKeyByCommand(u32 command)
{
    if (command == 0)
        return nullptr;
    for (const MapKey& row : kMapKeys)
        if (row.command == command)
            return &row;
    return nullptr;
}

std::string shortName(const MapKey& key)
{
    std::string name = key.constant;
    if (name.compare(0, 4, "KEY_") == 0)
        name.erase(0, 4);
    for (char& c : name)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace sensorctl
