#ifndef SENSORCONTROLLER_SIM_PICTURE_SCENE_H
#define SENSORCONTROLLER_SIM_PICTURE_SCENE_H

// The scene in front of the simulated lens, drawn once per size: linear
// reflectance (4096 = 100 %) for a visible sensor, temperature for a thermal
// one, the lamps' light pattern, and what the exposure meter needs to know
// about each metering area.

#include <stdint.h>

#include <vector>

namespace sensorpicture {

enum : int {
    kUnity = 4096,            // reflectance 100 %, sensor white at gain 1
    kLampCount = 3,           // near, medium, far
    kTempScale = 64,          // thermal units a degree
    kTempOffset = 40,         // thermal 0 is -40 degrees
};

enum MeterArea : int { kAreaCentre, kAreaFull, kAreaUpper, kAreaLower, kAreaLeft, kAreaRight, kAreaCount };

struct Scene {
    int width = 0;
    int height = 0;
    bool thermal = false;
    // Visible: three linear values a pixel (the window's sky exceeds
    // kUnity: it is lit by the day outside). Thermal: one temperature.
    std::vector<uint16_t> pixels;
    // The lamps' light, separable: column weight x row weight (0..255), for
    // near (wide, low in the frame), medium and far (narrow, high up).
    std::vector<uint8_t> lampCol[kLampCount];
    std::vector<uint8_t> lampRow[kLampCount];
    // Per metering area: mean luminance reflectance (1.0 = 100 %) and the
    // mean of reflectance x each lamp's weight (1.0 = full lamp on white).
    double meanY[kAreaCount] = {};
    double lampY[kAreaCount][kLampCount] = {};
    // Thermal: the coldest and hottest temperature drawn (thermal units).
    int tempMin = 0;
    int tempMax = 0;
};

void drawScene(Scene& scene, int width, int height, bool thermal);

}  // namespace sensorpicture

#endif
