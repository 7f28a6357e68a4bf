#ifndef SENSOR_TESTS_SUPPORT_STYLETEST_H
#define SENSOR_TESTS_SUPPORT_STYLETEST_H

#include <gtest/gtest.h>

#include "TestRoot.h"
#include "sensorcontroller/ISensorController.h"
#include "sensorcontroller/sim/SensorDllSim.h"

namespace sensortest {

// For the style functions, which ask the simulated processor and read the
// Beaway flag: a fresh root, the simulator at its defaults and Beaway not
// offered during each test; the simulator and the flag are put back after.
class StyleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sensordll_sim::reset();
        g_bShoWBeawayFalg.store(false);
    }
    void TearDown() override
    {
        sensordll_sim::reset();
        g_bShoWBeawayFalg.store(true);
    }

    TestRoot root;
};

}  // namespace sensortest

#endif
