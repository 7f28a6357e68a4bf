// A controller as the host constructs it, before and after init.
#include <gtest/gtest.h>

#include "RecordingVideoModule.h"
#include "SampleTree.h"
#include "TestAccess.h"
#include "TestRoot.h"

using namespace sensortest;

namespace {

TEST(ControllerObject, ANewControllerHoldsItsStartValues)
{
    TestRoot root;
    installSampleTree(root, "box");
    ISensorController controller;
    ISensorControllerTestAccess access(controller);
    EXPECT_EQ(1, access.cameraID());
    EXPECT_EQ(-1, access.curScheme());
    EXPECT_EQ(-1, access.lastScheme());
    EXPECT_EQ(1, access.paramMode());
    EXPECT_EQ(150u, access.keyCmdNum());
    EXPECT_EQ(8u, access.version());
    EXPECT_EQ(255, access.lastSchedule());
    EXPECT_EQ(0u, access.flags());
    EXPECT_TRUE(access.showWDR());
    EXPECT_FALSE(access.lprMode());
    EXPECT_FALSE(access.threadRunning());
    EXPECT_EQ(0, controller.getSensorStatus());
    EXPECT_EQ(0, controller.getSensorType());
}

TEST(ControllerObject, ChannelNumberFollowsTheDeviceType)
{
    struct Case {
        const char* machine;
        int given;
        int expected;
    } cases[] = {
        {"box", 5, 5},
        {"box", 1, 1},
        {"thermal", 1, 2},  // a double-sensor thermal device always drives the thermal sensor
        {"thermal", 7, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.machine) + " " + std::to_string(c.given));
        TestRoot root;
        installSampleTree(root, c.machine);
        ISensorController controller;
        controller.setChannelID(c.given);
        EXPECT_EQ(c.expected, ISensorControllerTestAccess(controller).cameraID());
    }
}

TEST(ControllerObject, MissingMachineInformationLeavesTheChannelAsGiven)
{
    TestRoot root;
    ISensorController controller;
    controller.setChannelID(2);
    EXPECT_EQ(2, ISensorControllerTestAccess(controller).cameraID());
}

TEST(ControllerObject, StatusAndSensorTypeFollowInitAndUinit)
{
    TestRoot root;
    installSampleTree(root, "box");
    RecordingVideoModule video;
    ISensorController controller;
    controller.setChannelID(1);
    controller.setVideoStreamModule(&video);
    EXPECT_EQ(0, controller.getSensorStatus());
    ASSERT_TRUE(controller.init(makeModule("(max_scheme=4)", 42)));
    EXPECT_EQ(1, controller.getSensorStatus());
    EXPECT_EQ(42, controller.getSensorType());
    EXPECT_TRUE(ISensorControllerTestAccess(controller).threadRunning());
    controller.uinit();
    EXPECT_EQ(0, controller.getSensorStatus());
    EXPECT_FALSE(ISensorControllerTestAccess(controller).threadRunning());
}

TEST(ControllerObject, DestroyingANeverInitialisedControllerIsQuiet)
{
    TestRoot root;
    for (int i = 0; i < 3; ++i) {
        ISensorController controller;
        controller.printDebugMsg();
    }
    EXPECT_FALSE(root.exists("/mnt/mtd/code/config_file"));
}

}  // namespace
