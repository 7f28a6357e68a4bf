// Handlers and video notification: what the processor and the video side
// hear, in which order, and whose answer becomes the handler's result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostHarness.h"
#include "sensorcontroller/sim/SensorDllSim.h"

using namespace sensortest;
namespace sim = sensordll_sim;

namespace {

class HandlersTest : public HostTest {
protected:
    void TearDown() override
    {
        HostTest::TearDown();
        setshowBeawayFalg(true);
    }

    ISensorController& c() { return controller(); }
    Events events() { return m_h->video().events(); }
};

TEST_F(HandlersTest, LensLockSkipsExactlyTheLensCommands)
{
    struct Case {
        u32 cmd;
        bool sentWhileLocked;
    };
    const Case cases[] = {{1535, true}, {1536, false}, {1570, false}, {1616, false}, {1617, true}, {1632, true}};
    for (bool locked : {true, false}) {
        m_h->access().setLensLock(locked);
        for (const Case& k : cases) {
            SCOPED_TRACE("cmd " + std::to_string(k.cmd) + (locked ? " locked" : " unlocked"));
            m_h->clearLogs();
            s32 nValue = 0;
            int nRet = c().doIaCmd(k.cmd, IA_CMD_OPT_SET, &nValue);
            const bool bSent = !locked || k.sentWhileLocked;
            EXPECT_EQ(bSent ? 1u : 0u, sim::countCalls(0, static_cast<int>(k.cmd), sim::kAny));
            if (!bSent) {
                EXPECT_EQ(0, nRet);
            }
        }
    }
}

TEST_F(HandlersTest, SkippedLensCommandWritesTheBeginLineOnly)
{
    m_h->root().setDebugLevel(6);
    m_h->access().setLensLock(true);
    s32 nValue = 1;
    testing::internal::CaptureStdout();
    c().doIaCmd(KEY_AUTO_FOCUS_MODE, IA_CMD_OPT_SET, &nValue);
    std::string strLocked = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              strLocked.find("====================== cmd:1536 dir:0 val:1 ======m_nCameraID=(1)===============begin\n"));
    EXPECT_EQ(std::string::npos, strLocked.find("=====================end"));

    m_h->access().setLensLock(false);
    testing::internal::CaptureStdout();
    c().doIaCmd(KEY_AUTO_FOCUS_MODE, IA_CMD_OPT_SET, &nValue);
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find(
                                     "====================== cmd:1536 dir:0 val:1 =====================end\n"));
}

TEST_F(HandlersTest, DoIaCmdPassesTheProcessorsAnswerAndReadsBack)
{
    s32 nValue = 0;
    ASSERT_TRUE(sim::setValue(0, KEY_BRIGHTNESS, 77));
    EXPECT_EQ(0, c().doIaCmd(KEY_BRIGHTNESS, IA_CMD_OPT_GET, &nValue));
    EXPECT_EQ(77, nValue);
    sim::injectFailure(0, KEY_BRIGHTNESS, IA_CMD_OPT_SET, -4);
    nValue = 10;
    EXPECT_EQ(-4, c().doIaCmd(KEY_BRIGHTNESS, IA_CMD_OPT_SET, &nValue));
}

TEST_F(HandlersTest, OneShotActionsAreDroppedWhileASchemeIsApplied)
{
    const u32 nSaved = m_h->access().flags();
    struct Case {
        u32 flags;
        bool sent;
    };
    const Case cases[] = {{initialising_flag, false}, {resetting_flag, false}, {restoring_flag, false},
                          {switching_flag, false},    {initialised_flag, true}, {uninitialising_flag, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE("flags " + std::to_string(k.flags));
        m_h->clearLogs();
        m_h->access().setFlags(k.flags);
        s32 nValue = 1;
        EXPECT_EQ(0, c().doIaCmd_User(KEY_AUTO_FOCUS_ONCE, IA_CMD_OPT_SET, &nValue));
        EXPECT_EQ(k.sent ? 1u : 0u, sim::countCalls(sim::kAny, sim::kAny, sim::kAny));
    }
    m_h->access().setFlags(nSaved);
}

// Each handler's order of processor calls and notifications, and whose
// answer is its result when the processor or the video side refuses.
TEST_F(HandlersTest, OrderOfCallsAndWhichAnswerIsTheResult)
{
    struct Case {
        const char* name;
        IaCmdFunc handler;
        u32 cmd;
        s32 value;
        Events order;
        int whenProcessorFails;  // processor answers -4
        int whenVideoFails;      // video side answers -3
    };
    const Case cases[] = {
        {"doHwdr", &ISensorController::doHwdr, KEY_WDR_MODE, 1,
         {"V 2370=0", "V 2368=1", "P 2368/0=1", "V 2370=1"}, 0, -3},
        {"doImageAdjust", &ISensorController::doImageAdjust, KEY_CAP_OFF_ADJ_H_CUR, 8,
         {"P 2436/0=8", "V 2436=8"}, 0, -3},
        {"doDIS", &ISensorController::doDIS, KEY_ANTI_SHAKE_SWITCH, 1, {"V 2416=1", "P 2416/0=1"}, -4, 0},
        {"doIaCmd_PanoTuning", &ISensorController::doIaCmd_PanoTuning, KEY_PANO_YAW_1, 3, {"V 9102=3"}, 0, 0},
        {"doMirror", &ISensorController::doMirror, KEY_MIRROR, 1, {"V 2384=1", "P 2384/0=1"}, -4, 0},
        {"doBeaway", &ISensorController::doBeaway, KEY_BEAWAY, 1, {"V 2384=0", "V 2385=1", "P 2385/0=1"}, -4, 0},
        {"doIaCmd", &ISensorController::doIaCmd, KEY_BRIGHTNESS, 60, {"P 34/0=60"}, -4, 0},
    };
    // The mirror and Beaway cases read each other's stored value.
    ASSERT_EQ(0, c().setParameters("(2384,0)(2385,0)", true));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        m_h->clearLogs();
        s32 nValue = k.value;
        EXPECT_EQ(0, (c().*k.handler)(k.cmd, IA_CMD_OPT_SET, &nValue));
        EXPECT_EQ(k.order, events());
        for (const VideoNotification& n : m_h->video().notifications())
            EXPECT_EQ(1, n.channel);

        sim::injectFailure(sim::kAny, static_cast<int>(k.cmd), sim::kAny, -4);
        nValue = k.value;
        EXPECT_EQ(k.whenProcessorFails, (c().*k.handler)(k.cmd, IA_CMD_OPT_SET, &nValue));
        sim::clearFailures();

        m_h->video().setNotifyResult(-3);
        nValue = k.value;
        EXPECT_EQ(k.whenVideoFails, (c().*k.handler)(k.cmd, IA_CMD_OPT_SET, &nValue));
        m_h->video().setNotifyResult(0);
    }
}

TEST_F(HandlersTest, WithoutVideoModuleNotificationsSucceed)
{
    c().setVideoStreamModule(nullptr);
    EXPECT_EQ(0, c().notifyToVideo(KEY_MIRROR, 1));
    s32 nValue = 1;
    EXPECT_EQ(0, c().doImageAdjust(KEY_CAP_OFF_ADJ_DIRECTION, IA_CMD_OPT_SET, &nValue));
    EXPECT_EQ(0, c().doIaCmd_PanoTuning(KEY_PANO_SAVE, IA_CMD_OPT_SET, &nValue));
    EXPECT_EQ(0, c().doHwdr(KEY_WDR_MODE, IA_CMD_OPT_SET, &nValue));
    sim::injectFailure(sim::kAny, KEY_ANTI_SHAKE_SWITCH, sim::kAny, -4);
    EXPECT_EQ(-4, c().doDIS(KEY_ANTI_SHAKE_SWITCH, IA_CMD_OPT_SET, &nValue));
    EXPECT_TRUE(m_h->video().notifications().empty());
}

// The video module hears settings under the controller's lock: one that
// calls back into the controller would deadlock, and checked builds say so.
class CallingBackVideoModule : public VideoStreamModule {
public:
    explicit CallingBackVideoModule(ISensorController& controller) : m_controller(controller) {}
    int notifySensorParam(int, int, int) const override
    {
        int nScheme = 0;
        m_controller.getParamScheme(nScheme);
        return 0;
    }

private:
    ISensorController& m_controller;
};

TEST_F(HandlersTest, AVideoModuleCallingBackIsReportedNotHung)
{
#if defined(SENSOR_CHECKED_MUTEX)
    CallingBackVideoModule callingBack(c());
    c().setVideoStreamModule(&callingBack);
    EXPECT_DEATH(c().setParameter(KEY_MIRROR, 1, true), "locks a mutex its thread holds already");
    c().setVideoStreamModule(&m_h->video());
#else
    GTEST_SKIP() << "plain mutex in this build";
#endif
}

TEST(HandlersThermalTest, DoubleSensorDeviceNotifiesVideoChannelOne)
{
    HostSetup setup;
    setup.machine = "thermal";
    HostHarness h(setup);
    ASSERT_EQ(2, h.access().cameraID());
    s32 nValue = 1;
    EXPECT_EQ(0, h.controller().doDIS(KEY_ANTI_SHAKE_SWITCH, IA_CMD_OPT_SET, &nValue));
    ASSERT_EQ(1u, h.video().notifications().size());
    EXPECT_EQ(1, h.video().notifications()[0].channel);
    EXPECT_EQ(1u, sim::countCalls(1, KEY_ANTI_SHAKE_SWITCH, IA_CMD_OPT_SET));
    EXPECT_EQ(0u, sim::countCalls(0, sim::kAny, sim::kAny));
}

// A feature the device does not offer: the row records 0 and nobody is
// told. WDR is this controller's to offer, Beaway the whole process's.
TEST_F(HandlersTest, FeatureNotOfferedRecordsZeroAndTellsNobody)
{
    struct Case {
        const char* name;
        u32 key;
        s32 value;
        void (ISensorController::*offer)(bool);
        bool (ISensorController::*offered)(bool&);
    };
    const Case cases[] = {
        {"WDR", KEY_WDR_MODE, 2, &ISensorController::setShowWDRFalg, &ISensorController::getShowWDRFalg},
        {"Beaway", KEY_BEAWAY, 1, &ISensorController::setShowBeawayFalg, &ISensorController::getShowBeawayFalg},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        m_h->clearLogs();
        (c().*k.offer)(false);
        bool bShown = true;
        EXPECT_TRUE((c().*k.offered)(bShown));
        EXPECT_FALSE(bShown);
        EXPECT_EQ(KEY_BEAWAY != k.key, getshowBeawayFalg());
        EXPECT_EQ(0, c().setParameter(k.key, k.value, true));
        s32 nStored = -1;
        ASSERT_TRUE(m_h->stored(k.key, nStored));
        EXPECT_EQ(0, nStored);
        EXPECT_TRUE(events().empty());
    }
}

// Beaway turns the picture, so mirror values 1 and 2 trade places on their
// way out; the row keeps the host's value.
TEST_F(HandlersTest, MirrorUnderBeaway)
{
    struct Case {
        s32 beaway;
        s32 mirror;
        s32 sent;
    };
    const Case cases[] = {{1, 1, 2}, {1, 2, 1}, {1, 0, 0}, {1, 3, 3}, {0, 1, 1}, {0, 2, 2}, {5, 1, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE("beaway " + std::to_string(k.beaway) + " mirror " + std::to_string(k.mirror));
        // Beaway as the scheme row holds it: 5 can only come from a file,
        // the processor refuses it as a setting.
        KeyVal* pBeaway = m_h->currentRecord(KEY_BEAWAY);
        ASSERT_NE(nullptr, pBeaway);
        pBeaway->value = k.beaway;
        // A value the new one differs from.
        ASSERT_EQ(0, c().setParameter(KEY_MIRROR, (k.mirror + 1) % 4, true));
        m_h->clearLogs();
        EXPECT_EQ(0, c().setParameter(KEY_MIRROR, k.mirror, true));
        EXPECT_EQ((Events{"V 2384=" + std::to_string(k.sent), "P 2384/0=" + std::to_string(k.sent)}), events());
        s32 nStored = -1;
        ASSERT_TRUE(m_h->stored(KEY_MIRROR, nStored));
        EXPECT_EQ(k.mirror, nStored);
    }
}

TEST_F(HandlersTest, BeawayTellsTheVideoSideTheSwappedMirrorAndTheProcessorBeawayOnly)
{
    ASSERT_EQ(0, c().setParameter(KEY_MIRROR, 2, true));
    m_h->clearLogs();
    EXPECT_EQ(0, c().setParameter(KEY_BEAWAY, 1, true));
    EXPECT_EQ((Events{"V 2384=1", "V 2385=1", "P 2385/0=1"}), events());
    s32 nStored = -1;
    ASSERT_TRUE(m_h->stored(KEY_MIRROR, nStored));
    EXPECT_EQ(2, nStored);
}

// The processor takes each day/night group as one record: the new value and
// the current scheme's stored values of the other keys; fields a command
// does not carry are 0.
TEST_F(HandlersTest, DayNightRecordsCarryTheStoredFields)
{
    struct Case {
        const char* name;
        std::vector<KeyVal> rowBefore;
        KeyVal set;
        std::vector<s32> words;
    };
    const std::vector<KeyVal> evening = {{KEY_DTN_H, 18}, {KEY_DTN_M, 0}, {KEY_NTD_H, 6}, {KEY_NTD_M, 30}};
    const Case cases[] = {
        {"day-to-night threshold", {{KEY_NTD_THR, 70}}, {KEY_DTN_THR, 20}, {20, 70, 0}},
        {"night-to-day threshold", {{KEY_DTN_THR, 25}}, {KEY_NTD_THR, 80}, {25, 80, 0}},
        {"sensitivity alone", {{KEY_DTN_THR, 25}, {KEY_NTD_THR, 80}}, {KEY_DN_SENSITIVITY, 7}, {0, 0, 7}},
        {"night-to-day minute", evening, {KEY_NTD_M, 15}, {18, 0, 6, 15}},
        {"day-to-night hour", evening, {KEY_DTN_H, 19}, {19, 0, 6, 30}},
        {"night-to-day hour", evening, {KEY_NTD_H, 5}, {18, 0, 5, 30}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (const KeyVal& kv : k.rowBefore)
            ASSERT_EQ(0, c().setParameter(static_cast<int>(kv.key), kv.value, true));
        m_h->clearLogs();
        ASSERT_EQ(0, c().setParameter(static_cast<int>(k.set.key), k.set.value, true));
        const std::vector<sim::CallRecord> calls = sim::callLog();
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(static_cast<int>(k.set.key), calls[0].cmd);
        ASSERT_EQ(k.words.size(), calls[0].wordCount);
        EXPECT_EQ(k.words, std::vector<s32>(calls[0].words, calls[0].words + calls[0].wordCount));
    }
}

TEST_F(HandlersTest, RefusedThresholdIsIgnoredOnlyWhileRestoring)
{
    sim::injectFailure(sim::kAny, KEY_DTN_THR, sim::kAny, -4);
    s32 nValue = 20;
    EXPECT_EQ(-4, c().doDNThr(KEY_DTN_THR, IA_CMD_OPT_SET, &nValue));
    const u32 nSaved = m_h->access().flags();
    m_h->access().setFlags(nSaved | restoring_flag);
    EXPECT_EQ(0, c().doDNThr(KEY_DTN_THR, IA_CMD_OPT_SET, &nValue));
    sim::injectFailure(sim::kAny, KEY_NTD_M, sim::kAny, -4);
    EXPECT_EQ(-4, c().doDNTime(KEY_NTD_M, IA_CMD_OPT_SET, &nValue));
    m_h->access().setFlags(nSaved);
}

}  // namespace
