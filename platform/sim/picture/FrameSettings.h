#ifndef SENSORCONTROLLER_SIM_PICTURE_FRAMESETTINGS_H
#define SENSORCONTROLLER_SIM_PICTURE_FRAMESETTINGS_H

// The processor's settings that make the picture, read from one copy of its
// state through one table (kSettingRows): each command's value lands in one
// field, as the processor holds it. What each means to the picture is the
// pipeline's business (Picture.cpp) and docs/picture.md's table.

#include <stddef.h>

#include "sensorcontroller/sim/Picture.h"

namespace sensorpicture {

struct FrameSettings {
    // Exposure.
    int exposeMode = 0;  // 0 auto, 1 manual, 2 shutter priority, 3 gain priority
    int maxShutter = 8, fixShutter = 10;  // codes: 1, 1/2, ... 1/100000 s
    int maxGain = 50, fixGain = 0;        // 0..100: 0..36 dB
    int irisMode = 0;                     // 0 auto, 1 manual, 2 fully open
    int irisSpeed = 5;
    int irisPosition = 1024;
    int meterArea = 0;  // centre, full frame, upper, lower
    int hlc = 0, hlcStrength = 50;
    int blc = 0, blcArea = 0, blcStrength = 50;
    // Light and lamps.
    int light = 100;
    int night = 0;
    int irSwitch = 0, irMode = 0;
    int irAuto[3] = {50, 50, 50}, irManual[3] = {50, 50, 50};  // near, medium, far
    int whiteSwitch = 0, whiteMode = 0;
    int white[3] = {50, 50, 50};
    // Colour and tone.
    int wbMode = 0, redGain = 50, blueGain = 50;
    int brightness = 50, contrast = 50, saturation = 50, sharpness = 50;
    int gamma = 1;
    int wdrMode = 0, wdrStrength = 50;
    int defog = 0, defogStrength = 50;
    // Noise reduction.
    int nr2d = 1, nr2dMode = 0, nr2dAuto = 50, nr2dManual = 50;
    int nr3d = 1, nr3dMode = 0, nr3dAuto = 50, nr3dManual = 50;
    // Geometry and lens.
    int mirror = 0, corridor = 0, freeze = 0;
    int focusMode = 0, focusSensitivity = 3, focusPosition = 0;
    int zoomPosition = 0, digitalZoom = 0;
    int stabiliser = 0, stabiliserStrength = 50;
    // The capture window's offset: centred halfway between its two limits.
    int offsetX = 32, offsetXMin = 0, offsetXMax = 64;
    int offsetY = 32, offsetYMin = 0, offsetYMax = 64;
    // Thermal.
    int palette = 0, detail = 1, detailType = 0;
    int imageAdjust = 50, imageRegulate = 50, temperatureStrip = 0;
};

// Every field from the state's values; a command the state lacks keeps the
// field's default.
FrameSettings settingsFromState(const sensordll_sim::ProcessorState& state);

}  // namespace sensorpicture

#endif
