// Direct lens, iris and light controls, driven as a host drives them against
// the simulated processor.
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "HostHarness.h"
#include "sensorcontroller/sim/SensorDllSim.h"

using namespace sensortest;
namespace sim = sensordll_sim;

namespace {

class Lens : public HostTest {
protected:
    void setLock(bool p_bLock)
    {
        SensorZoomFocusParam param;
        param.setLockZoomFocusEnable(p_bLock);
        ASSERT_EQ(0, controller().setSensorZoomFocusParam(param));
    }

    int recorded(int key)
    {
        int value = -12345;
        EXPECT_TRUE(controller().getParameter(key, value)) << key;
        return value;
    }
};

TEST_F(Lens, ZoomRatioIsLinearBetweenTablePointsAndKeptPastTheEnd)
{
    const int kUnchanged = -7;
    struct Case {
        s32 position;
        int ratio;
    } cases[] = {
        {0, 1000},
        {16384, 1000},
        {20480, 1500},   // half-way from ratio 1 to ratio 2
        {24576, 2000},
        {24577, 2001},   // the division truncates
        {30000, 7945},
        {31423, 15995},
        {31424, 16000},  // last table point
        {31425, kUnchanged},
        {-1, kUnchanged},  // compared as unsigned: far past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        ASSERT_TRUE(sim::setValue(kChannel, KEY_MZ_POSITION, c.position));
        int position = 0;
        int ratio = kUnchanged;
        EXPECT_TRUE(controller().getZoomValue(position, ratio));
        EXPECT_EQ(c.position, position);
        EXPECT_EQ(c.ratio, ratio);
    }
}

TEST_F(Lens, FailedZoomReadLeavesBothOutputs)
{
    ASSERT_TRUE(sim::injectFailure(kChannel, KEY_MZ_POSITION, IA_CMD_OPT_GET, sim::kErrUnsupported));
    int position = 20480;
    int ratio = -7;
    EXPECT_FALSE(controller().getZoomValue(position, ratio));
    EXPECT_EQ(20480, position);
    EXPECT_EQ(-7, ratio);
}

TEST_F(Lens, IrisValueIsClampedAfterTheExposeMode)
{
    struct Case {
        int value;
        s32 sent;
    } cases[] = {
        {-5, 256}, {100, 256}, {255, 256}, {256, 256}, {25600, 25600}, {25601, 1048576}, {2000000000, 1048576},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        sim::clearCallLog();
        EXPECT_TRUE(controller().setIrisValue(c.value));
        EXPECT_EQ((Sets{{KEY_EXPOSE_MODE, 3}, {KEY_IRIS_POSITION, c.sent}}), m_h->setsInOrder());
    }
}

// Two-command operations: the iris ones give up when the exposure mode is
// refused, the focus steps go on without the focus mode.
TEST_F(Lens, TwoStepOperationsOnAFailedFirstCommand)
{
    struct Case {
        const char* name;
        std::function<bool(ISensorController&)> op;
        int firstCmd;
        Sets sets;  // with no failure
        bool stopsAtFirst;
    } cases[] = {
        {"irisUp", [](ISensorController& c) { return c.irisUp(); }, KEY_EXPOSE_MODE, {{16, 3}, {83, 1}}, true},
        {"irisDown", [](ISensorController& c) { return c.irisDown(); }, KEY_EXPOSE_MODE, {{16, 3}, {84, 1}}, true},
        {"setIrisValue", [](ISensorController& c) { return c.setIrisValue(512); }, KEY_EXPOSE_MODE,
         {{16, 3}, {82, 512}}, true},
        {"focusFar", [](ISensorController& c) { return c.focusFar(); }, KEY_AUTO_FOCUS_MODE,
         {{1536, 1}, {1554, 1}}, false},
        {"focusNear", [](ISensorController& c) { return c.focusNear(); }, KEY_AUTO_FOCUS_MODE,
         {{1536, 1}, {1553, 1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::clearFailures();
        sim::clearCallLog();
        EXPECT_TRUE(c.op(controller()));
        EXPECT_EQ(c.sets, m_h->setsInOrder());

        sim::clearCallLog();
        ASSERT_TRUE(sim::injectFailure(kChannel, c.firstCmd, IA_CMD_OPT_SET, sim::kErrNotAllowed));
        EXPECT_EQ(!c.stopsAtFirst, c.op(controller()));
        EXPECT_EQ(c.stopsAtFirst ? 0u : 1u, sim::countCalls(kChannel, c.sets[1].first, IA_CMD_OPT_SET));
    }
}

TEST_F(Lens, SingleCommandsSendTheirCommand)
{
    struct Case {
        const char* name;
        std::function<bool(ISensorController&)> op;
        int cmd;
        s32 value;
    } cases[] = {
        {"zoomIn", [](ISensorController& c) { return c.zoomIn(); }, 1569, 1},
        {"zoomOut", [](ISensorController& c) { return c.zoomOut(); }, 1570, 1},
        {"setZoomValue", [](ISensorController& c) { return c.setZoomValue(28672); }, 1568, 28672},
        {"setFocusValue", [](ISensorController& c) { return c.setFocusValue(321); }, 1552, 321},
        {"setFocusMode", [](ISensorController& c) { return c.setFocusMode(2); }, 1536, 2},
        {"setPTZRunState", [](ISensorController& c) { return c.setPTZRunState(3); }, 1632, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::clearFailures();
        sim::clearCallLog();
        EXPECT_TRUE(c.op(controller()));
        EXPECT_EQ((Sets{{c.cmd, c.value}}), m_h->setsInOrder());

        ASSERT_TRUE(sim::injectFailure(kChannel, c.cmd, IA_CMD_OPT_SET, sim::kErrUnsupported));
        EXPECT_FALSE(c.op(controller()));
    }
}

TEST_F(Lens, ReadOutsAskTheProcessorAndKeepTheOutputOnFailure)
{
    struct Case {
        const char* name;
        std::function<bool(ISensorController&, int&)> get;
        int cmd;
    } cases[] = {
        {"getFocusValue", [](ISensorController& c, int& v) { return c.getFocusValue(v); }, 1552},
        {"getFocusMode", [](ISensorController& c, int& v) { return c.getFocusMode(v); }, 1536},
        {"getWDR", [](ISensorController& c, int& v) { return c.getWDR(v); }, 2368},
        {"getIRSwitch", [](ISensorController& c, int& v) { return c.getIRSwitch(v); }, 160},
        {"getWhiteSwitch", [](ISensorController& c, int& v) { return c.getWhiteSwitch(v); }, 168},
        {"getWhiteMode", [](ISensorController& c, int& v) { return c.getWhiteMode(v); }, 169},
        {"getIrisValue", [](ISensorController& c, int& v) { return c.getIrisValue(v); }, 82},
        {"getAFStatistic",
         [](ISensorController& c, int& v) {
             unsigned u = static_cast<unsigned>(v);
             bool ok = c.getAFStatistic(u);
             v = static_cast<int>(u);
             return ok;
         },
         1648},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::clearFailures();
        ASSERT_TRUE(sim::setValue(kChannel, c.cmd, 4242));
        int value = -1;
        EXPECT_TRUE(c.get(controller(), value));
        EXPECT_EQ(4242, value);

        ASSERT_TRUE(sim::injectFailure(kChannel, c.cmd, IA_CMD_OPT_GET, sim::kErrUnsupported));
        value = -1;
        EXPECT_FALSE(c.get(controller(), value));
        EXPECT_EQ(-1, value);
    }
}

// The lock holds back the lens commands only: locked operations succeed
// without the processor hearing anything, getters keep their outputs.
TEST_F(Lens, ZoomFocusLockAffectsOnlyTheLensOperations)
{
    const int kHeld = 20480;
    struct Case {
        const char* name;
        std::function<bool(ISensorController&, int&)> op;  // the int is the getter's output
        bool locked;
    } cases[] = {
        {"focusFar", [](ISensorController& c, int&) { return c.focusFar(); }, true},
        {"focusNear", [](ISensorController& c, int&) { return c.focusNear(); }, true},
        {"zoomIn", [](ISensorController& c, int&) { return c.zoomIn(); }, true},
        {"zoomOut", [](ISensorController& c, int&) { return c.zoomOut(); }, true},
        {"setZoomValue", [](ISensorController& c, int&) { return c.setZoomValue(30000); }, true},
        {"setFocusValue", [](ISensorController& c, int&) { return c.setFocusValue(7); }, true},
        {"setFocusMode", [](ISensorController& c, int&) { return c.setFocusMode(1); }, true},
        {"getFocusValue", [](ISensorController& c, int& v) { return c.getFocusValue(v); }, true},
        {"getFocusMode", [](ISensorController& c, int& v) { return c.getFocusMode(v); }, true},
        {"setPTZRunState", [](ISensorController& c, int&) { return c.setPTZRunState(1); }, false},
        {"getAFStatistic",
         [](ISensorController& c, int&) {
             unsigned u = 0;
             return c.getAFStatistic(u);
         },
         false},
        {"irisUp", [](ISensorController& c, int&) { return c.irisUp(); }, false},
        {"irisDown", [](ISensorController& c, int&) { return c.irisDown(); }, false},
        {"setIrisValue", [](ISensorController& c, int&) { return c.setIrisValue(512); }, false},
        {"getIrisValue", [](ISensorController& c, int& v) { return c.getIrisValue(v); }, false},
    };
    setLock(true);
    SensorZoomFocusParam copy;
    ASSERT_EQ(0, controller().getSensorZoomFocusParam(copy));
    EXPECT_TRUE(copy.getLockZoomFocusEnable());
    ASSERT_TRUE(sim::setValue(kChannel, KEY_MF_POSITION, 99));
    ASSERT_TRUE(sim::setValue(kChannel, KEY_AUTO_FOCUS_MODE, 99));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::clearCallLog();
        int value = kHeld;
        EXPECT_TRUE(c.op(controller(), value));
        if (c.locked) {
            EXPECT_TRUE(sim::callLog().empty());
            EXPECT_EQ(kHeld, value);
        } else {
            EXPECT_FALSE(sim::callLog().empty());
        }
    }

    // The ratio is that of the position the caller held.
    sim::clearCallLog();
    int position = kHeld;
    int ratio = 0;
    EXPECT_TRUE(controller().getZoomValue(position, ratio));
    EXPECT_EQ(kHeld, position);
    EXPECT_EQ(1500, ratio);
    EXPECT_TRUE(sim::callLog().empty());

    setLock(false);
    EXPECT_TRUE(controller().zoomIn());
    EXPECT_EQ(1u, sim::countCalls(kChannel, KEY_ZOOM_IN, IA_CMD_OPT_SET));
}

// Switching one lamp on first switches the other off, through the apply
// path, so that both end up recorded.
TEST_F(Lens, LampInterlockInBothDirections)
{
    struct Lamp {
        const char* name;
        bool (ISensorController::*set)(int);
        int key;
        int cmd;
    };
    const Lamp infrared = {"infrared", &ISensorController::setIRSwitch, KEY_IR_SWITCH, 160};
    const Lamp white = {"white", &ISensorController::setWhiteSwitch, KEY_WHITE_SWITCH, 168};
    const std::pair<Lamp, Lamp> directions[] = {{infrared, white}, {white, infrared}};

    for (const auto& d : directions) {
        const Lamp& lamp = d.first;
        const Lamp& other = d.second;
        SCOPED_TRACE(lamp.name);
        ASSERT_TRUE((controller().*other.set)(1));
        ASSERT_EQ(1, m_h->processorValue(other.cmd));

        sim::clearCallLog();
        EXPECT_TRUE((controller().*lamp.set)(1));
        EXPECT_EQ((Sets{{other.cmd, 0}, {lamp.cmd, 1}}), m_h->setsInOrder());
        EXPECT_EQ(0, recorded(other.key));
        EXPECT_EQ(1, recorded(lamp.key));

        // Any other value goes straight through: the other lamp is not even read.
        sim::clearCallLog();
        EXPECT_TRUE((controller().*lamp.set)(0));
        EXPECT_EQ((Sets{{lamp.cmd, 0}}), m_h->setsInOrder());
        EXPECT_EQ(0u, sim::countCalls(kChannel, other.cmd, sim::kAny));
    }
}

// The processor may have a lamp on that the scheme records off (switched
// outside the scheme): the interlock still switches it off.
TEST_F(Lens, LampInterlockSwitchesOffALampTheSchemeRecordsOff)
{
    ASSERT_TRUE(controller().setIRSwitch(0));
    ASSERT_TRUE(controller().setWhiteSwitch(0));
    ASSERT_TRUE(sim::setValue(kChannel, 168, 1));
    sim::clearCallLog();
    EXPECT_TRUE(controller().setIRSwitch(1));
    EXPECT_EQ((Sets{{168, 0}, {160, 1}}), m_h->setsInOrder());
    EXPECT_EQ(0, m_h->processorValue(168));
    EXPECT_EQ(0, recorded(KEY_WHITE_SWITCH));
}

TEST_F(Lens, LampInterlockFailuresSetNothing)
{
    struct Case {
        const char* name;
        bool (ISensorController::*set)(int);
        bool (ISensorController::*setOther)(int);
        int key;
        int cmd;
        int otherCmd;
    } cases[] = {
        {"infrared", &ISensorController::setIRSwitch, &ISensorController::setWhiteSwitch, KEY_IR_SWITCH, 160, 168},
        {"white", &ISensorController::setWhiteSwitch, &ISensorController::setIRSwitch, KEY_WHITE_SWITCH, 168, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::clearFailures();
        ASSERT_TRUE((controller().*c.setOther)(1));
        const int before = recorded(c.key);

        // The other lamp cannot be read.
        sim::clearCallLog();
        ASSERT_TRUE(sim::injectFailure(kChannel, c.otherCmd, IA_CMD_OPT_GET, sim::kErrUnsupported, 1));
        EXPECT_FALSE((controller().*c.set)(1));
        EXPECT_TRUE(m_h->setsInOrder().empty());

        // The other lamp refuses to switch off.
        sim::clearCallLog();
        ASSERT_TRUE(sim::injectFailure(kChannel, c.otherCmd, IA_CMD_OPT_SET, sim::kErrNotAllowed, 1));
        EXPECT_FALSE((controller().*c.set)(1));
        EXPECT_EQ(0u, sim::countCalls(kChannel, c.cmd, IA_CMD_OPT_SET));
        EXPECT_EQ(before, recorded(c.key));
        EXPECT_EQ(1, m_h->processorValue(c.otherCmd));
    }
}

TEST_F(Lens, VersionTextIsCutAtTheBuffer)
{
    const std::string full(sim::kVersionTextSize, 'v');  // fills the buffer: no terminator
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"KX-2.4.1 build 77", "KX-2.4.1 build 77"},
        {"", ""},
        {full.substr(1), full.substr(1)},
        {full, full},
        {full + "tail", full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(sim::setVersionText(kChannel, c.text));
        std::string version = "old";
        EXPECT_TRUE(controller().getCameraVerInf(version));
        EXPECT_EQ(c.expected, version);
    }

    ASSERT_TRUE(sim::injectFailure(kChannel, IA_CMD_CAMERA_VERSION, IA_CMD_OPT_GET, sim::kErrUnsupported));
    std::string version = "old";
    EXPECT_FALSE(controller().getCameraVerInf(version));
    EXPECT_EQ("old", version);
}

TEST_F(Lens, RecordedSettersGoThroughTheCurrentScheme)
{
    struct Case {
        const char* name;
        bool (ISensorController::*set)(int);
        bool (ISensorController::*get)(int&);  // null: read through getParameter
        int key;
        int cmd;
        int value;
    } cases[] = {
        {"setWhiteMode", &ISensorController::setWhiteMode, nullptr, KEY_WHITE_MODE, 169, 1},
        {"setDNMode", &ISensorController::setDNMode, &ISensorController::getDNMode, KEY_DN_MODE, 144, 2},
        {"setMirrorMode", &ISensorController::setMirrorMode, &ISensorController::getMirrorValue, KEY_MIRROR, 2384,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::clearCallLog();
        EXPECT_TRUE((controller().*c.set)(c.value));
        EXPECT_EQ(std::vector<s32>{c.value}, m_h->valuesSet(c.cmd));
        int value = -1;
        if (c.get) {
            EXPECT_TRUE((controller().*c.get)(value));
        } else {
            value = recorded(c.key);
        }
        EXPECT_EQ(c.value, value);

        ASSERT_TRUE(sim::injectFailure(kChannel, c.cmd, IA_CMD_OPT_SET, sim::kErrNotAllowed, 1));
        EXPECT_FALSE((controller().*c.set)(c.value + 1));
        EXPECT_EQ(c.value, recorded(c.key));
    }

    int beaway = -1;
    EXPECT_TRUE(controller().getBeaway(beaway));
    EXPECT_EQ(recorded(KEY_BEAWAY), beaway);
}

// A day/night mode that cannot be read from anywhere is not reported as read.
TEST_F(Lens, UnreadableDayNightModeIsAFailure)
{
    ASSERT_NE(nullptr, m_h->access().row(static_cast<u32>(m_h->access().curScheme())));
    while (KeyVal* record = m_h->currentRecord(KEY_DN_MODE))
        record->key = 0xFFFFFFF0u;  // the row no longer holds the mode
    ASSERT_TRUE(sim::injectFailure(kChannel, KEY_DN_MODE, IA_CMD_OPT_GET, sim::kErrUnsupported));
    int mode = -1;
    EXPECT_FALSE(controller().getDNMode(mode));
}

class LensMirrorFile : public Lens {
protected:
    s32 mirrorInFile() { return valueOf(m_h->fileRecords(m_h->schemeFile(0)), KEY_MIRROR); }
};

TEST_F(LensMirrorFile, MirrorIsSavedAtOnce)
{
    ASSERT_EQ(0, m_h->access().curScheme());
    ASSERT_EQ(0, mirrorInFile());
    EXPECT_TRUE(controller().setMirrorMode(1));
    EXPECT_EQ(1, mirrorInFile());

    // A refused mirror is neither recorded nor saved.
    ASSERT_TRUE(sim::injectFailure(kChannel, KEY_MIRROR, IA_CMD_OPT_SET, sim::kErrNotAllowed, 1));
    EXPECT_FALSE(controller().setMirrorMode(2));
    EXPECT_EQ(1, mirrorInFile());
}

TEST_F(LensMirrorFile, FailedSaveDoesNotFailTheMirror)
{
    // A plain file where the folder should be: the scheme file cannot be written.
    std::filesystem::remove_all(m_h->root().path("/mnt/mtd/code/config_file"));
    m_h->root().write("/mnt/mtd/code/config_file", "not a folder");
    EXPECT_TRUE(controller().setMirrorMode(2));
    int mirror = -1;
    EXPECT_TRUE(controller().getMirrorValue(mirror));
    EXPECT_EQ(2, mirror);
    EXPECT_EQ(std::vector<s32>{2}, m_h->valuesSet(KEY_MIRROR));
}

}  // namespace
