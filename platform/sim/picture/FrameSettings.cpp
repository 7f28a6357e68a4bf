/*
 * Turns one copy of the processor's state into the flat FrameSettings the pipeline draws from. Two
 * tables pair command numbers with struct fields through pointers to members, one for single ints
 * and one for elements of three-int arrays, and settingsFromState walks both, then takes the light
 * and night from the state's own members. Values pass through without range checks, so the code
 * that reads a field has to clamp it before using it as an index.
 */
#include "FrameSettings.h"

#include "sensorcontroller/sim/SensorDllSim.h"

namespace sensorpicture {

namespace {

struct SettingRow {
    int cmd;
    int FrameSettings::*field;
};

// The member pointer fits only arrays of exactly three ints. Nothing checks index, so it must stay
// within 0..2.
struct ArraySettingRow {
    int cmd;
    int (FrameSettings::*field)[3];
    int index;
};

// clang-format off
const SettingRow kSettingRows[] = {
    {16,   &FrameSettings::exposeMode},
    {49,   &FrameSettings::maxShutter},
    {50,   &FrameSettings::fixShutter},
    {65,   &FrameSettings::maxGain},
    {66,   &FrameSettings::fixGain},
    {80,   &FrameSettings::irisMode},
    {81,   &FrameSettings::irisSpeed},
    {82,   &FrameSettings::irisPosition},
    {96,   &FrameSettings::meterArea},
    {112,  &FrameSettings::hlc},
    {113,  &FrameSettings::hlcStrength},
    {128,  &FrameSettings::blc},
    {129,  &FrameSettings::blcArea},
    {130,  &FrameSettings::blcStrength},
    {153,  &FrameSettings::night},
    {160,  &FrameSettings::irSwitch},
    {161,  &FrameSettings::irMode},
    {168,  &FrameSettings::whiteSwitch},
    {169,  &FrameSettings::whiteMode},
    {768,  &FrameSettings::wbMode},
    {770,  &FrameSettings::redGain},
    {771,  &FrameSettings::blueGain},
    {34,   &FrameSettings::brightness},
    {2353, &FrameSettings::contrast},
    {2337, &FrameSettings::saturation},
    {2321, &FrameSettings::sharpness},
    {2528, &FrameSettings::gamma},
    {2368, &FrameSettings::wdrMode},
    {2369, &FrameSettings::wdrStrength},
    {2400, &FrameSettings::defog},
    {2401, &FrameSettings::defogStrength},
    {2304, &FrameSettings::nr2d},
    {2305, &FrameSettings::nr2dMode},
    {2306, &FrameSettings::nr2dAuto},
    {2307, &FrameSettings::nr2dManual},
    {2308, &FrameSettings::nr3d},
    {2309, &FrameSettings::nr3dMode},
    {2312, &FrameSettings::nr3dAuto},
    {2313, &FrameSettings::nr3dManual},
    {2384, &FrameSettings::mirror},
    {2385, &FrameSettings::corridor},
    {2512, &FrameSettings::freeze},
    {1536, &FrameSettings::focusMode},
    {1538, &FrameSettings::focusSensitivity},
    {1552, &FrameSettings::focusPosition},
    {1568, &FrameSettings::zoomPosition},
    {1584, &FrameSettings::digitalZoom},
    {2416, &FrameSettings::stabiliser},
    {2417, &FrameSettings::stabiliserStrength},
    {2434, &FrameSettings::offsetXMin},
    {2435, &FrameSettings::offsetXMax},
    {2436, &FrameSettings::offsetX},
    {2437, &FrameSettings::offsetYMin},
    {2438, &FrameSettings::offsetYMax},
    {2439, &FrameSettings::offsetY},
    {8201, &FrameSettings::palette},
    {8202, &FrameSettings::detail},
    {8208, &FrameSettings::detailType},
    {8205, &FrameSettings::imageAdjust},
    {8206, &FrameSettings::imageRegulate},
    {8217, &FrameSettings::temperatureStrip},
};

// The infrared commands interleave: even numbers 162 to 166 set the automatic strengths, odd
// numbers 163 to 167 the manual ones. Command 165, for example, lands in irManual[1], the medium
// lamp.
const ArraySettingRow kArraySettingRows[] = {
    {162, &FrameSettings::irAuto, 0},   {164, &FrameSettings::irAuto, 1},   {166, &FrameSettings::irAuto, 2},
    {163, &FrameSettings::irManual, 0}, {165, &FrameSettings::irManual, 1}, {167, &FrameSettings::irManual, 2},
    {170, &FrameSettings::white, 0},    {171, &FrameSettings::white, 1},    {172, &FrameSettings::white, 2},
};
// clang-format on

}  // namespace

FrameSettings settingsFromState(const sensordll_sim::ProcessorState& state)
{
    FrameSettings out;
    for (const SettingRow& row : kSettingRows) {
        // A lookup with find keeps a missing command apart from one stored as 0: the first leaves
        // the default (maxGain stays 50), the second overwrites it.
        auto it = state.values.find(row.cmd);
        if (it != state.values.end())
            out.*row.field = it->second;
    }
    for (const ArraySettingRow& row : kArraySettingRows) {
        auto it = state.values.find(row.cmd);
        if (it != state.values.end())
            (out.*row.field)[row.index] = it->second;
    }
    out.light = state.light;
    // Must follow the loop, since the row for command 153 writes the same field: the state's flag
    // wins, so a stored 1 with the flag false still gives 0.
    out.night = state.night ? 1 : 0;
    return out;
}

}  // namespace sensorpicture
