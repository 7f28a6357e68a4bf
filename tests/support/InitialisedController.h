#ifndef SENSOR_TESTS_SUPPORT_INITIALISEDCONTROLLER_H
#define SENSOR_TESTS_SUPPORT_INITIALISEDCONTROLLER_H

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "RecordingVideoModule.h"
#include "SampleTree.h"
#include "TestAccess.h"
#include "TestRoot.h"
#include "sensorcontroller/ISensorController.h"
#include "sensorcontroller/sim/SensorDllSim.h"

namespace sensortest {

// A channel-1 controller set up as a host does it (sample box tree, fresh
// root, simulated processor back to its defaults), with the call log
// emptied after init so that a test sees only its own calls.
class InitialisedController : public ::testing::Test {
protected:
    void SetUp() override
    {
        sensordll_sim::reset();
        installSampleTree(m_root, "box");
        // A camera's flash has the folder of the parameter files from the start.
        std::filesystem::create_directories(m_root.path("/mnt/mtd/code/config_file"));
        // The machine information is read at construction.
        m_pController.reset(new ISensorController());
        m_pController->setChannelID(1);
        m_pController->setVideoStreamModule(&m_video);
        ASSERT_TRUE(m_pController->init(makeModule()));
        sensordll_sim::clearCallLog();
    }

    void TearDown() override
    {
        if (m_pController)
            m_pController->uinit();
        m_pController.reset();
    }

    ISensorController& controller() { return *m_pController; }

    // Processor channel 0 is the controller's channel 1.
    static constexpr int kChannel = 0;

    // The values the controller sent with one command, in order.
    static std::vector<s32> valuesSet(int cmd)
    {
        std::vector<s32> values;
        for (const sensordll_sim::CallRecord& call : sensordll_sim::callLog())
            if (call.channel == kChannel && call.cmd == cmd && call.option == IA_CMD_OPT_SET)
                values.push_back(call.value);
        return values;
    }

    // The commands the controller set, in order, each with its value.
    static std::vector<std::pair<int, s32>> setsInOrder()
    {
        std::vector<std::pair<int, s32>> sets;
        for (const sensordll_sim::CallRecord& call : sensordll_sim::callLog())
            if (call.channel == kChannel && call.option == IA_CMD_OPT_SET)
                sets.emplace_back(call.cmd, call.value);
        return sets;
    }

    static s32 processorValue(int cmd)
    {
        s32 value = 0;
        EXPECT_TRUE(sensordll_sim::getValue(kChannel, cmd, value)) << cmd;
        return value;
    }

    TestRoot m_root;
    RecordingVideoModule m_video;
    std::unique_ptr<ISensorController> m_pController;
};

}  // namespace sensortest

#endif
