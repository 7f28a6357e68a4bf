// The key-command map as a host's controller builds it in init, checked row
// by row against the 138 rows it must hold, and as a whole for the rules the
// rows keep.
#include <string.h>

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "RecordingVideoModule.h"
#include "SampleTree.h"
#include "TestAccess.h"
#include "TestRoot.h"

using namespace sensortest;

namespace {

struct ExpectedRow {
    u32 key;
    u32 cmd;
    const char* keyName;
    const char* handler;  // null: a key kept only in the store
};

const ExpectedRow kExpectedMap[] = {
    {34, 34, "KEY_BRIGHTNESS", "doIaCmd"},
    {2337, 2337, "KEY_SATURATION", "doIaCmd"},
    {2353, 2353, "KEY_CONTRAST", "doIaCmd"},
    {2321, 2321, "KEY_SHARPNESS", "doIaCmd"},
    {96, 96, "KEY_METER_AREA", "doIaCmd"},
    {16, 16, "KEY_EXPOSE_MODE", "doIaCmd"},
    {49, 49, "KEY_MAX_SHUTTER", "doIaCmd"},
    {50, 50, "KEY_FIX_SHUTTER", "doIaCmd"},
    {65, 65, "KEY_MAX_GAIN", "doIaCmd"},
    {66, 66, "KEY_FIX_GAIN", "doIaCmd"},
    {80, 80, "KEY_IRIS_SWITCH", "doIaCmd"},
    {81, 81, "KEY_IRIS_SPEED", "doIaCmd"},
    {82, 82, "KEY_IRIS_POSITION", "doIaCmd"},
    {83, 85, "KEY_IRIS_SIZE", "doIaCmd"},
    {17, 83, "KEY_IRIS_UP", "doIaCmd_User"},
    {18, 84, "KEY_IRIS_DOWN", "doIaCmd_User"},
    {768, 768, "KEY_WB_MODE", "doIaCmd"},
    {770, 770, "KEY_R_GAIN", "doIaCmd"},
    {771, 771, "KEY_B_GAIN", "doIaCmd"},
    {144, 144, "KEY_DN_MODE", "doIaCmd"},
    {147, 147, "KEY_DELAY", "doIaCmd"},
    {160, 160, "KEY_IR_SWITCH", "doIaCmd"},
    {161, 161, "KEY_IR_MODE", "doIaCmd"},
    {162, 162, "KEY_IR_AUTO_STRG_NEAR", "doIaCmd"},
    {163, 163, "KEY_IR_MANUAL_STRG_NEAR", "doIaCmd"},
    {164, 164, "KEY_IR_AUTO_STRG_MEDIUM", "doIaCmd"},
    {165, 165, "KEY_IR_MANUAL_STRG_MEDIUM", "doIaCmd"},
    {166, 166, "KEY_IR_AUTO_STRG_FAR", "doIaCmd"},
    {167, 167, "KEY_IR_MANUAL_STRG_FAR", "doIaCmd"},
    {170, 168, "KEY_WHITE_SWITCH", "doIaCmd"},
    {171, 169, "KEY_WHITE_MODE", "doIaCmd"},
    {172, 170, "KEY_WHITE_MANUAL_STRG", "doIaCmd"},
    {173, 171, "KEY_WHITE_MANUAL_STRG_MEDIUM", "doIaCmd"},
    {174, 172, "KEY_WHITE_MANUAL_STRG_FAR", "doIaCmd"},
    {2304, 2304, "KEY_2D_NR_SWITCH", "doIaCmd"},
    {2305, 2305, "KEY_2D_NR_MODE", "doIaCmd"},
    {2306, 2306, "KEY_2D_NR_STRG_A", "doIaCmd"},
    {2307, 2307, "KEY_2D_NR_STRG_M", "doIaCmd"},
    {2308, 2308, "KEY_3D_NR_SWITCH", "doIaCmd"},
    {2309, 2309, "KEY_3D_NR_MODE", "doIaCmd"},
    {2312, 2312, "KEY_3D_NR_STRG_A", "doIaCmd"},
    {2313, 2313, "KEY_3D_NR_STRG_M", "doIaCmd"},
    {2368, 2368, "KEY_WDR_MODE", "doHwdr"},
    {2369, 2369, "KEY_WDR_STRG", "doIaCmd"},
    {112, 112, "KEY_HLC_SWITCH", "doIaCmd"},
    {113, 113, "KEY_HLC_STRG", "doIaCmd"},
    {128, 128, "KEY_BLC_SWITCH", "doIaCmd"},
    {129, 129, "KEY_BLC_MODE", "doIaCmd"},
    {130, 130, "KEY_BLC_STRG", "doIaCmd"},
    {2416, 2416, "KEY_ANTI_SHAKE_SWITCH", "doDIS"},
    {2417, 2417, "KEY_ANTI_SHAKE_STRG", "doIaCmd"},
    {2400, 2400, "KEY_DEFLG_SWITCH", "doIaCmd"},
    {2401, 2401, "KEY_DEFLG_STRG", "doIaCmd"},
    {176, 176, "KEY_IN_OUT_SIDE", "doIaCmd"},
    {2384, 2384, "KEY_MIRROR", "doMirror"},
    {2385, 2385, "KEY_BEAWAY", "doBeaway"},
    {145, 145, "KEY_DTN_THR", "doDNThr"},
    {146, 146, "KEY_NTD_THR", "doDNThr"},
    {154, 154, "KEY_DN_SENSITIVITY", "doDNThr"},
    {149, 149, "KEY_DTN_H", "doDNTime"},
    {150, 150, "KEY_DTN_M", "doDNTime"},
    {151, 151, "KEY_NTD_H", "doDNTime"},
    {152, 152, "KEY_NTD_M", "doDNTime"},
    {1536, 1536, "KEY_AUTO_FOCUS_MODE", "doIaCmd"},
    {1537, 1537, "KEY_AUTO_FOCUS_NEAR_LIMIT", "doIaCmd"},
    {1538, 1538, "KEY_AUTO_FOCUS_SENSITIVITY", "doIaCmd"},
    {1539, 1539, "KEY_AUTO_FOCUS_ONCE", "doIaCmd_User"},
    {1616, 1616, "KEY_LENS_RESET", "doIaCmd_User"},
    {1570, 1570, "KEY_ZOOM_OUT", "doIaCmd_User"},
    {1569, 1569, "KEY_ZOOM_IN", "doIaCmd_User"},
    {1553, 1553, "KEY_FOCUS_NEAR", "doIaCmd_User"},
    {1554, 1554, "KEY_FOCUS_FAR", "doIaCmd_User"},
    {1584, 1584, "KEY_DIGITAL_ZOOM", "doIaCmd"},
    {1571, 1571, "KEY_MZOOM_SPEED", "doIaCmd"},
    {8000, 0, "KEY_SCHEME_MODE", nullptr},
    {8001, 0, "KEY_SCHEME_START_HOUR", nullptr},
    {8002, 0, "KEY_SCHEME_START_MIN", nullptr},
    {8003, 0, "KEY_SCHEME_END_HOUR", nullptr},
    {8004, 0, "KEY_SCHEME_END_MIN", nullptr},
    {10, 0, "KEY_EMPTY1", nullptr},
    {11, 0, "KEY_EMPTY2", nullptr},
    {1552, 1552, "KEY_MF_POSITION", "doIaCmd"},
    {1568, 1568, "KEY_MZ_POSITION", "doIaCmd"},
    {2432, 2432, "KEY_CAP_OFF_ADJ_DIRECTION", "doImageAdjust"},
    {2433, 2433, "KEY_CAP_OFF_ADJ_STEP", "doIaCmd"},
    {2434, 2434, "KEY_CAP_OFF_ADJ_H_MIN", "doIaCmd"},
    {2435, 2435, "KEY_CAP_OFF_ADJ_H_MAX", "doIaCmd"},
    {2436, 2436, "KEY_CAP_OFF_ADJ_H_CUR", "doImageAdjust"},
    {2437, 2437, "KEY_CAP_OFF_ADJ_V_MIN", "doIaCmd"},
    {2438, 2438, "KEY_CAP_OFF_ADJ_V_MAX", "doIaCmd"},
    {2439, 2439, "KEY_CAP_OFF_ADJ_V_CUR", "doImageAdjust"},
    {2497, 2464, "KEY_SENSOR_FPS", "doIaCmd_User"},
    {2512, 2512, "KEY_FREEZE", "doIaCmd"},
    {2528, 2528, "KEY_GAMMA", "doIaCmd"},
    {2560, 2560, "KEY_DN_AF_MODE", "doIaCmd"},
    {8201, 8201, "KEY_NONE_COLOR_MODE", "doIaCmd"},
    {8202, 8202, "KEY_DVE_MODE", "doIaCmd"},
    {8203, 8203, "KEY_AUTO_TIME", "doIaCmd"},
    {8209, 8209, "KEY_AUTO_TEMPR", "doIaCmd"},
    {8204, 8204, "KEY_CONTROL_FFC_MODE", "doIaCmd"},
    {8205, 8205, "KEY_IMAGES_ADJUST", "doIaCmd"},
    {8206, 8206, "KEY_IMAGES_REGULATE", "doIaCmd"},
    {8207, 8207, "KEY_FOCUS_SPEED_LEVEL", "doIaCmd"},
    {8208, 8208, "KEY_DVE_TYPE", "doIaCmd"},
    {8211, 8211, "KEY_SHUTTER_ADJUST", "doIaCmd"},
    {8212, 8212, "KEY_BACKGROUND_ADJUST", "doIaCmd_User"},
    {8217, 8217, "KEY_TEMPERATURE_STRIP_SWITCH", "doIaCmd"},
    {8231, 8231, "IA_CMD_UI_SHUTTER_RESET", "doIaCmd_User"},
    {9000, 9000, "KEY_PANO_STITCH_DIST", "doIaCmd_PanoTuning"},
    {9001, 9001, "KEY_PANO_SAVE", "doIaCmd_PanoTuning"},
    {9002, 9002, "KEY_PANO_RESET", "doIaCmd_PanoTuning"},
    {9003, 9003, "KEY_PANO_PREVIEW", "doIaCmd_PanoTuning"},
    {9004, 9004, "KEY_PANO_ADJUST_EN", "doIaCmd_PanoTuning"},
    {9005, 9005, "KEY_PANO_ID", "doIaCmd_PanoTuning"},
    {9101, 9101, "KEY_PANO_ADJUST_EN_1", "doIaCmd_PanoTuning"},
    {9102, 9102, "KEY_PANO_YAW_1", "doIaCmd_PanoTuning"},
    {9103, 9103, "KEY_PANO_PITCH_1", "doIaCmd_PanoTuning"},
    {9104, 9104, "KEY_PANO_ROLL_1", "doIaCmd_PanoTuning"},
    {9105, 9105, "KEY_PANO_OFFSETX_1", "doIaCmd_PanoTuning"},
    {9106, 9106, "KEY_PANO_OFFSETY_1", "doIaCmd_PanoTuning"},
    {9201, 9201, "KEY_PANO_ADJUST_EN_2", "doIaCmd_PanoTuning"},
    {9202, 9202, "KEY_PANO_YAW_2", "doIaCmd_PanoTuning"},
    {9203, 9203, "KEY_PANO_PITCH_2", "doIaCmd_PanoTuning"},
    {9204, 9204, "KEY_PANO_ROLL_2", "doIaCmd_PanoTuning"},
    {9205, 9205, "KEY_PANO_OFFSETX_2", "doIaCmd_PanoTuning"},
    {9206, 9206, "KEY_PANO_OFFSETY_2", "doIaCmd_PanoTuning"},
    {9301, 9301, "KEY_PANO_ADJUST_EN_3", "doIaCmd_PanoTuning"},
    {9302, 9302, "KEY_PANO_YAW_3", "doIaCmd_PanoTuning"},
    {9303, 9303, "KEY_PANO_PITCH_3", "doIaCmd_PanoTuning"},
    {9304, 9304, "KEY_PANO_ROLL_3", "doIaCmd_PanoTuning"},
    {9305, 9305, "KEY_PANO_OFFSETX_3", "doIaCmd_PanoTuning"},
    {9306, 9306, "KEY_PANO_OFFSETY_3", "doIaCmd_PanoTuning"},
    {9401, 9401, "KEY_PANO_ADJUST_EN_4", "doIaCmd_PanoTuning"},
    {9402, 9402, "KEY_PANO_YAW_4", "doIaCmd_PanoTuning"},
    {9403, 9403, "KEY_PANO_PITCH_4", "doIaCmd_PanoTuning"},
    {9404, 9404, "KEY_PANO_ROLL_4", "doIaCmd_PanoTuning"},
    {9405, 9405, "KEY_PANO_OFFSETX_4", "doIaCmd_PanoTuning"},
    {9406, 9406, "KEY_PANO_OFFSETY_4", "doIaCmd_PanoTuning"},};

const std::map<std::string, IaCmdFunc> kHandlers = {
    {"doIaCmd", &ISensorController::doIaCmd},
    {"doIaCmd_User", &ISensorController::doIaCmd_User},
    {"doIaCmd_PanoTuning", &ISensorController::doIaCmd_PanoTuning},
    {"doImageAdjust", &ISensorController::doImageAdjust},
    {"doHwdr", &ISensorController::doHwdr},
    {"doDIS", &ISensorController::doDIS},
    {"doDNThr", &ISensorController::doDNThr},
    {"doDNTime", &ISensorController::doDNTime},
    {"doMirror", &ISensorController::doMirror},
    {"doBeaway", &ISensorController::doBeaway},
};

class KeyCmdMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installSampleTree(root, "box");
        controller.setChannelID(1);
        controller.setVideoStreamModule(&video);
        ASSERT_TRUE(controller.init(makeModule()));
    }
    void TearDown() override { controller.uinit(); }

    TestRoot root;
    RecordingVideoModule video;
    ISensorController controller;
    ISensorControllerTestAccess access{controller};
};

TEST_F(KeyCmdMapTest, EveryRowMatchesTheTable)
{
    const u32 nRows = sizeof(kExpectedMap) / sizeof(kExpectedMap[0]);
    ASSERT_EQ(138u, nRows);
    ASSERT_EQ(138u, access.keyCmdNum());
    const keycmd* pMap = access.keyCmdMap();
    ASSERT_NE(nullptr, pMap);
    for (u32 i = 0; i < nRows; ++i) {
        const ExpectedRow& expected = kExpectedMap[i];
        SCOPED_TRACE(expected.keyName);
        keycmd found;
        memset(&found, 0x5a, sizeof(found));
        ASSERT_EQ(static_cast<int>(i), controller.findFromKeyCmdMap(pMap, expected.key, found));
        EXPECT_EQ(expected.key, found.key);
        EXPECT_EQ(expected.cmd, found.ia_cmd);
        EXPECT_STREQ(expected.keyName, found.key_name);
        if (expected.handler) {
            EXPECT_TRUE(found.func == kHandlers.at(expected.handler));
            EXPECT_EQ(std::string("&ISensorController::") + expected.handler, found.func_name);
        } else {
            EXPECT_TRUE(found.func == nullptr);
            EXPECT_STREQ("NULL", found.func_name);
        }
    }
}

TEST_F(KeyCmdMapTest, KeysAreUniqueAndCommandsUniqueApartFromStoreOnlyRows)
{
    const keycmd* pMap = access.keyCmdMap();
    ASSERT_NE(nullptr, pMap);
    std::map<u32, int> keys, commands;
    int nStoreOnly = 0, nSameNumber = 0;
    for (u32 i = 0; i < access.keyCmdNum(); ++i) {
        const keycmd& row = pMap[i];
        ++keys[row.key];
        if (row.ia_cmd == 0) {
            ++nStoreOnly;
            EXPECT_TRUE(row.func == nullptr) << row.key_name;  // a row without a command has no handler
        } else {
            ++commands[row.ia_cmd];
        }
        nSameNumber += row.key == row.ia_cmd;
    }
    EXPECT_EQ(138u, keys.size());
    EXPECT_EQ(131u, commands.size());
    EXPECT_EQ(7, nStoreOnly);
    EXPECT_EQ(122, nSameNumber);
}

TEST_F(KeyCmdMapTest, HandlerRowCounts)
{
    const keycmd* pMap = access.keyCmdMap();
    ASSERT_NE(nullptr, pMap);
    std::map<std::string, int> counts;
    for (u32 i = 0; i < access.keyCmdNum(); ++i) {
        std::string name = "none";
        for (const auto& handler : kHandlers)
            if (pMap[i].func == handler.second)
                name = handler.first;
        ++counts[name];
    }
    const std::map<std::string, int> expected = {
        {"doIaCmd", 76}, {"doIaCmd_User", 11}, {"doIaCmd_PanoTuning", 30}, {"doImageAdjust", 3},
        {"doHwdr", 1},   {"doDIS", 1},         {"doDNThr", 3},             {"doDNTime", 4},
        {"doMirror", 1}, {"doBeaway", 1},      {"none", 7}};
    EXPECT_EQ(expected, counts);
}

TEST_F(KeyCmdMapTest, SpareRowsOfTheFirstAllocationStayZeroAndAreNeverSearched)
{
    const keycmd* pMap = access.keyCmdMap();
    keycmd zero;
    memset(&zero, 0, sizeof(zero));
    for (u32 i = 138; i < 150; ++i)
        EXPECT_EQ(0, memcmp(&zero, &pMap[i], sizeof(zero))) << "row " << i;

    keycmd untouched;
    memset(&untouched, 0x5a, sizeof(untouched));
    keycmd result = untouched;
    struct Miss {
        u32 key;
    } misses[] = {{12}, {0}, {5}, {8231 + 1}};
    for (const Miss& miss : misses) {
        SCOPED_TRACE(miss.key);
        EXPECT_EQ(-1, controller.findFromKeyCmdMap(pMap, miss.key, result));
        EXPECT_EQ(0, memcmp(&untouched, &result, sizeof(result)));
    }
}

TEST_F(KeyCmdMapTest, AMissIsTracedAtLevelSix)
{
    keycmd result;
    root.setDebugLevel(6);
    testing::internal::CaptureStdout();
    controller.findFromKeyCmdMap(access.keyCmdMap(), 12, result);
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find("cand not find key-cmd while key=12\n"));
    root.setDebugLevel(5);
    testing::internal::CaptureStdout();
    controller.findFromKeyCmdMap(access.keyCmdMap(), 12, result);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

TEST(KeyCmdMapLifetime, BuiltByInitReleasedByUinit)
{
    TestRoot root;
    installSampleTree(root, "box");
    RecordingVideoModule video;
    ISensorController controller;
    ISensorControllerTestAccess access(controller);
    EXPECT_EQ(150u, access.keyCmdNum());
    EXPECT_EQ(nullptr, access.keyCmdMap());
    controller.setVideoStreamModule(&video);
    controller.init(makeModule());
    EXPECT_NE(nullptr, access.keyCmdMap());
    controller.uinit();
    EXPECT_EQ(nullptr, access.keyCmdMap());
    EXPECT_EQ(138u, access.keyCmdNum());
    // A later init builds the map into 138 rows again.
    controller.init(makeModule());
    EXPECT_EQ(138u, access.keyCmdNum());
    keycmd row;
    EXPECT_EQ(137, controller.findFromKeyCmdMap(access.keyCmdMap(), KEY_PANO_OFFSETY_4, row));
    controller.uinit();
}

}  // namespace
