// The apply path: which records reach the processor and the video side,
// what is recorded in which scheme row, and the result of a list.
#include <gtest/gtest.h>

#include <limits.h>

#include <functional>
#include <string>
#include <vector>

#include "ConsoleOutput.h"
#include "HostHarness.h"
#include "sensorcontroller/sim/SensorDllSim.h"

using namespace sensortest;
namespace sim = sensordll_sim;

namespace {

// Standard output of one action at trace level.
std::string traced(const TestRoot& root, const std::function<void()>& action)
{
    root.setDebugLevel(6);
    std::string out = captured(action);
    root.setDebugLevel(1);
    return out;
}

class ApplyTest : public HostTest {
protected:
    ISensorController& c() { return controller(); }
    s32 storedIn(u32 scheme, u32 key)
    {
        s32 nValue = -12345;
        EXPECT_TRUE(m_h->storedIn(scheme, key, nValue)) << "scheme " << scheme << " key " << key;
        return nValue;
    }
};

TEST_F(ApplyTest, AListAlreadyInEffectIsSkippedWhenSaving)
{
    const std::string strList = "(34,61)(2337,62)";
    EXPECT_EQ(0, c().setParameters(strList, true));
    EXPECT_EQ((Events{"P 34/0=61", "P 2337/0=62"}), m_h->video().events());
    EXPECT_EQ(61, storedIn(0, KEY_BRIGHTNESS));

    m_h->clearLogs();
    std::string strOut = traced(m_h->root(), [&] { EXPECT_EQ(0, c().setParameters(strList, true)); });
    EXPECT_EQ(0u, processorCalls());
    EXPECT_TRUE(contains(strOut, "ignore, (34,61) is newest, m_nFlags.switching_flag(0), m_nLastScheme(-1), "
                                 "m_nCurScheme(0)!!!\n"));
    EXPECT_TRUE(contains(strOut, "ignore, (2337,62) is newest"));
}

TEST_F(ApplyTest, WithoutSavingEveryRecordIsSentAndNothingRecorded)
{
    const s32 nBrightness = storedIn(0, KEY_BRIGHTNESS);
    const s32 nSaturation = storedIn(0, KEY_SATURATION);
    for (int nPass = 0; nPass < 2; ++nPass) {
        SCOPED_TRACE(nPass);
        m_h->clearLogs();
        EXPECT_EQ(0, c().setParameters("(34,61)(2337,62)", false));
        EXPECT_EQ((Events{"P 34/0=61", "P 2337/0=62"}), m_h->video().events());
    }
    EXPECT_EQ(nBrightness, storedIn(0, KEY_BRIGHTNESS));
    EXPECT_EQ(nSaturation, storedIn(0, KEY_SATURATION));
}

TEST_F(ApplyTest, SchemeModeOnSchemeZeroSetsTheModeAndTheOtherUserRows)
{
    struct Case {
        s32 mode;
        bool schedule;
        bool dayNight;
        s32 otherRows;
    };
    // Each mode differs from the one before, so none is skipped as unchanged.
    const Case cases[] = {{2, false, true, 2}, {1, true, false, 1}, {7, false, false, 0}, {0, false, false, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        m_h->clearLogs();
        EXPECT_EQ(0, c().setParameter(KEY_SCHEME_MODE, k.mode, true));
        EXPECT_EQ(k.schedule, m_h->access().scheduleMode());
        EXPECT_EQ(k.dayNight, m_h->access().dayNightMode());
        EXPECT_EQ(k.mode, storedIn(0, KEY_SCHEME_MODE));
        for (u32 s = 1; s < m_h->schemeSum(); ++s)
            EXPECT_EQ(k.otherRows, storedIn(s, KEY_SCHEME_MODE)) << "row " << s;
        EXPECT_EQ(0, storedIn(m_h->schemeSum(), KEY_SCHEME_MODE)) << "factory row";
        EXPECT_EQ(0u, processorCalls());
    }
}

TEST_F(ApplyTest, SchemeModeOnAnotherSchemeIsOnlyRecorded)
{
    ASSERT_TRUE(c().setParamScheme(1));
    EXPECT_EQ(0, c().setParameter(KEY_SCHEME_MODE, 2, true));
    EXPECT_FALSE(m_h->access().dayNightMode());
    EXPECT_FALSE(m_h->access().scheduleMode());
    EXPECT_EQ(2, storedIn(1, KEY_SCHEME_MODE));
    EXPECT_EQ(0, storedIn(0, KEY_SCHEME_MODE));
    EXPECT_EQ(0, storedIn(2, KEY_SCHEME_MODE));
}

TEST_F(ApplyTest, DayNightKeysFollowSchemeZeroWhileTheModeIsOn)
{
    ASSERT_EQ(0, c().setParameter(KEY_SCHEME_MODE, 2, true));
    const s32 nDayThreshold = storedIn(0, KEY_DTN_THR);

    // Scheme 0 sends and copies into the night row first, even if the processor then refuses.
    sim::injectFailure(sim::kAny, KEY_DTN_THR, sim::kAny, -4);
    m_h->clearLogs();
    EXPECT_EQ(-KEY_DTN_THR, c().setParameter(KEY_DTN_THR, 33, true));
    EXPECT_EQ(1u, sim::countCalls(0, KEY_DTN_THR, IA_CMD_OPT_SET));
    EXPECT_EQ(33, storedIn(1, KEY_DTN_THR));
    EXPECT_EQ(nDayThreshold, storedIn(0, KEY_DTN_THR));
    sim::clearFailures();

    // Scheme 1 only records them; other keys are sent as usual.
    ASSERT_TRUE(c().setParamScheme(1));
    m_h->clearLogs();
    EXPECT_EQ(0, c().setParameter(KEY_DTN_THR, 44, true));
    EXPECT_EQ(0, c().setParameter(KEY_DN_MODE, 2, true));
    EXPECT_EQ(0u, processorCalls());
    EXPECT_EQ(44, storedIn(1, KEY_DTN_THR));
    EXPECT_EQ(2, storedIn(1, KEY_DN_MODE));
    EXPECT_EQ(nDayThreshold, storedIn(0, KEY_DTN_THR));
    EXPECT_EQ(0, c().setParameter(KEY_BRIGHTNESS, 70, true));
    EXPECT_EQ(1u, sim::countCalls(0, KEY_BRIGHTNESS, IA_CMD_OPT_SET));
}

TEST_F(ApplyTest, SingleUserSchemeNeverCopiesDayNightKeysIntoTheFactoryRow)
{
    HostSetup setup;
    setup.detail = "(max_scheme=1)";
    restart(setup);
    ASSERT_EQ(1u, m_h->schemeSum());
    const s32 nFactory = storedIn(1, KEY_DTN_THR);
    ASSERT_EQ(0, c().setParameter(KEY_SCHEME_MODE, 2, true));
    EXPECT_EQ(0, c().setParameter(KEY_DTN_THR, 33, true));
    EXPECT_EQ(33, storedIn(0, KEY_DTN_THR));
    EXPECT_EQ(nFactory, storedIn(1, KEY_DTN_THR)) << "factory row";
}

// The list stops at the first refused record; only some refusals are named.
TEST_F(ApplyTest, FirstRefusedRecordStopsTheList)
{
    struct Case {
        int refusal;
        bool named;
    };
    const Case cases[] = {{-4, true}, {-1, true}, {-5, true}, {-2, false}, {3, false}};
    const s32 nContrast = storedIn(0, KEY_CONTRAST);
    const s32 nSharpness = storedIn(0, KEY_SHARPNESS);
    s32 nBase = 60;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.refusal);
        // New values each time, so no record is skipped as unchanged.
        nBase += 4;
        const std::string strList = "(34," + std::to_string(nBase + 1) + ")(2337," + std::to_string(nBase + 2) +
                                    ")(2353," + std::to_string(nBase + 3) + ")(2321," + std::to_string(nBase + 4) +
                                    ")";
        m_h->clearLogs();
        sim::injectFailure(sim::kAny, KEY_CONTRAST, sim::kAny, k.refusal);
        int nRet = 0;
        std::string strOut = traced(m_h->root(), [&] { nRet = c().setParameters(strList, true); });
        sim::clearFailures();
        EXPECT_EQ(-KEY_CONTRAST, nRet);
        EXPECT_EQ((Events{"P 34/0=" + std::to_string(nBase + 1), "P 2337/0=" + std::to_string(nBase + 2),
                          "P 2353/0=" + std::to_string(nBase + 3)}),
                  m_h->video().events());
        EXPECT_EQ(nBase + 1, storedIn(0, KEY_BRIGHTNESS));
        EXPECT_EQ(nBase + 2, storedIn(0, KEY_SATURATION));
        EXPECT_EQ(nContrast, storedIn(0, KEY_CONTRAST));
        EXPECT_EQ(nSharpness, storedIn(0, KEY_SHARPNESS));
        const std::string strFailed = "set KEY_CONTRAST (2353," + std::to_string(nBase + 3) +
                                      ") func:&ISensorController::doIaCmd ia_cmd:2353 ~~~failed ia_ret=" +
                                      std::to_string(k.refusal) + "\n";
        EXPECT_EQ(k.named, contains(strOut, "[sensor err]"));
        EXPECT_EQ(k.named, contains(strOut, strFailed));
    }
}

TEST_F(ApplyTest, DeclinedOneShotActionIsRecordedAnyway)
{
    const u32 nSaved = m_h->access().flags();
    m_h->access().setFlags(nSaved | switching_flag);
    EXPECT_EQ(0, c().setParameter(KEY_AUTO_FOCUS_ONCE, 1, true));
    m_h->access().setFlags(nSaved);
    EXPECT_EQ(0u, processorCalls());
    EXPECT_EQ(1, storedIn(0, KEY_AUTO_FOCUS_ONCE));
}

TEST_F(ApplyTest, UnknownKeyIsReportedAndSentAsItsOwnCommand)
{
    int nRet = 0;
    std::string strOut = traced(m_h->root(), [&] { nRet = c().setParameters("(5,9)", true); });
    EXPECT_TRUE(contains(strOut, "-1 != findFromKeyCmdMap(m_pKeyCmdMap, p_pKeyval[i].key, stKeyCmdTmp)   "
                                 "~~~Assertion failed.\n"));
    EXPECT_TRUE(contains(strOut, "p_pKeyval[0].key(5)"));
    EXPECT_TRUE(contains(strOut, "\033[0m\033[32mnot find (5) \n\033[0m"));
    EXPECT_TRUE(contains(strOut, "\033[0m\033[31m====================== set unknow key (5,9) "
                                 "func:ISensorController::doIaCmd ia_cmd:5 =====================\n\033[0m"));
    EXPECT_EQ(1u, sim::countCalls(0, 5, IA_CMD_OPT_SET));
    // The simulated processor does not know command 5 either.
    EXPECT_EQ(-5, nRet);
}

// The failure result is minus the key as the host wrote it; where that is
// 0 or no int it is INT_MIN, so a failure never reads as success.
TEST_F(ApplyTest, FailureResultOfAnyKey)
{
    struct Case {
        const char* text;
        int result;
    } cases[] = {
        {"(5,9)", -5}, {"(-5,9)", 5}, {"(0,9)", INT_MIN}, {"(-2147483648,9)", INT_MIN}, {"(2147483647,9)", -2147483647},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        int nRet = 0;
        captured([&] { nRet = c().setParameters(k.text, true); });
        EXPECT_EQ(k.result, nRet);
    }

    // A scheme file may hold such a key too: the switch reports it and goes on.
    KeyVal* pRecord = m_h->recordIn(1, KEY_BRIGHTNESS);
    ASSERT_NE(nullptr, pRecord);
    pRecord->key = 0x80000000u;
    std::string strOut = captured([&] { EXPECT_TRUE(c().setParamScheme(1)); });
    EXPECT_TRUE(contains(strOut, "KTS_SUCCESS == setParameters(m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum, true)"));
}

TEST_F(ApplyTest, TracesOfTheWrappersAndOfEachSetting)
{
    std::string strText = traced(m_h->root(), [&] { c().setParameters("(34,61)", true); });
    EXPECT_TRUE(contains(strText, "p_Parameters1111111111((34,61))\n"));
    EXPECT_TRUE(contains(strText, "\033[0m\033[31m====================== set KEY_BRIGHTNESS (34,61) "
                                  "func:&ISensorController::doIaCmd ia_cmd:34 =====================\n\033[0m"));
    std::string strSingle = traced(m_h->root(), [&] { c().setParameter(KEY_IRIS_UP, 1, false); });
    EXPECT_TRUE(contains(strSingle, "p_Parameters22222222222(17, 1)\n"));
    EXPECT_TRUE(contains(strSingle, "set KEY_IRIS_UP (17,1) func:&ISensorController::doIaCmd_User ia_cmd:83 "));
    EXPECT_EQ(1u, sim::countCalls(0, 83, IA_CMD_OPT_SET));
}

TEST_F(ApplyTest, KeyMissingFromTheRowIsAppliedAndNoted)
{
    int nRet = -1;
    std::string strOut = traced(m_h->root(), [&] { nRet = c().setParameter(KEY_CAP_OFF_ADJ_STEP, 3, true); });
    EXPECT_EQ(0, nRet);
    EXPECT_EQ(1u, sim::countCalls(0, KEY_CAP_OFF_ADJ_STEP, IA_CMD_OPT_SET));
    EXPECT_TRUE(contains(strOut, "SET_KEY_VAL FAILED, m_nCurScheme(0), p_pKeyval[0].key(2433), "
                                 "p_pKeyval[0].value(3),  maybe jixin\n"));
}

// The steps of the apply path report as the operation they belong to.
TEST_F(ApplyTest, StatementsOfTheStepsAreHeadedWithSetParameters)
{
    const std::string strSteps = traced(m_h->root(), [&] {
        c().setParameter(KEY_CAP_OFF_ADJ_STEP, 3, true);       // a key missing from the row
        c().setParameters("(5,9)", true);                       // a key missing from the map
        c().setParameters("(4112,1)", true);                    // one that carries a record
        sim::injectFailure(sim::kAny, KEY_CONTRAST, sim::kAny, -4, 1);
        c().setParameter(KEY_CONTRAST, 7, true);                // a refusal
    });
    for (const char* part : {"SET_KEY_VAL FAILED, m_nCurScheme(0), p_pKeyval[0].key(2433)",
                             "-1 != findFromKeyCmdMap(m_pKeyCmdMap, p_pKeyval[i].key, stKeyCmdTmp)   ~~~Assertion",
                             "0 == nRecordSize   ~~~Assertion", "~~~failed ia_ret=-4"}) {
        SCOPED_TRACE(part);
        EXPECT_EQ("setParameters", headerFunction(strSteps, part)) << strSteps;
    }
    EXPECT_EQ("setParameters", headerFunction(m_h->root().read("/mnt/mtd/log/SensorError.log"), "0 == nRecordSize"));
}

TEST_F(ApplyTest, StoreOnlyKeysAreNeverSent)
{
    EXPECT_EQ(0, c().setParameters("(8001,7)(8002,30)(8003,19)(8004,15)(10,1)(11,2)", true));
    EXPECT_EQ(0u, processorCalls());
    EXPECT_EQ(7, storedIn(0, KEY_SCHEME_START_HOUR));
    EXPECT_EQ(15, storedIn(0, KEY_SCHEME_END_MIN));
}

TEST_F(ApplyTest, FactoryRowCurrentAppliesButKeepsItsValues)
{
    ASSERT_TRUE(c().setParamScheme(static_cast<int>(m_h->schemeSum())));
    const s32 nFactory = storedIn(m_h->schemeSum(), KEY_BRIGHTNESS);
    ASSERT_NE(61, nFactory);
    m_h->clearLogs();
    std::string strOut = traced(m_h->root(), [&] { EXPECT_EQ(0, c().setParameter(KEY_BRIGHTNESS, 61, true)); });
    EXPECT_EQ(1u, sim::countCalls(0, KEY_BRIGHTNESS, IA_CMD_OPT_SET));
    EXPECT_EQ(nFactory, storedIn(m_h->schemeSum(), KEY_BRIGHTNESS));
    EXPECT_FALSE(contains(strOut, "SET_KEY_VAL FAILED"));
}

TEST_F(ApplyTest, TextWithoutPairsAppliesNothing)
{
    for (const char* text : {"", "34,50", "hello", "(", "(34,50"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(0, c().setParameters(text, true));
        EXPECT_EQ(0u, processorCalls());
    }
}

// The scratch row holds one record per row record: later pairs never land.
TEST_F(ApplyTest, TextLongerThanTheScratchRowIsCut)
{
    const u32 nCapacity = m_h->access().keyValSum();
    const s32 nBrightness = storedIn(0, KEY_BRIGHTNESS);
    std::string strText;
    for (u32 i = 0; i < nCapacity; ++i)
        strText += "(10,1)";
    strText += "(34,77)(34,78)(34,79)";
    EXPECT_EQ(0, c().setParameters(strText, true));
    EXPECT_EQ(0u, sim::countCalls(sim::kAny, KEY_BRIGHTNESS, sim::kAny));
    EXPECT_EQ(nBrightness, storedIn(0, KEY_BRIGHTNESS));
}

// The thermal channel routes four keys past the map and ignores their outcome.
TEST_F(ApplyTest, ThermalChannelKeys)
{
    HostSetup setup;
    setup.channel = 2;
    restart(setup);
    struct Case {
        KeyVal set;
        Events events;
    };
    const Case cases[] = {
        {{KEY_NONE_COLOR_MODE, 1}, {"V 8201=1"}},
        {{KEY_TEMPERATURE_STRIP_SWITCH, 1}, {"V 8217=1"}},
        {{KEY_MIRROR, 1}, {"V 2384=1", "P 2384/0=1"}},
        {{KEY_ANTI_SHAKE_SWITCH, 1}, {"V 2416=1", "P 2416/0=1"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.set.key);
        m_h->clearLogs();
        m_h->video().setNotifyResult(-3);
        sim::injectFailure(sim::kAny, static_cast<int>(k.set.key), sim::kAny, -4);
        EXPECT_EQ(0, c().setParameter(static_cast<int>(k.set.key), k.set.value, true));
        EXPECT_EQ(k.events, m_h->video().events());
        for (const VideoNotification& n : m_h->video().notifications())
            EXPECT_EQ(2, n.channel);
        sim::clearFailures();
        m_h->video().setNotifyResult(0);
    }
    s32 nStored = -1;
    EXPECT_TRUE(m_h->stored(KEY_MIRROR, nStored));
    EXPECT_EQ(1, nStored);
}

// Every row of the map, set as a host sets it: the processor hears the row's
// command once, except for the store-only keys and panorama tuning (video only).
TEST_F(ApplyTest, EveryMapKeyReachesItsCommand)
{
    const keycmd* pMap = m_h->access().keyCmdMap();
    ASSERT_NE(nullptr, pMap);
    ASSERT_EQ(138u, m_h->access().keyCmdNum());
    for (u32 i = 0; i < m_h->access().keyCmdNum(); ++i) {
        const keycmd& row = pMap[i];
        SCOPED_TRACE(row.key_name);
        const std::string strHandler = row.func_name;
        s32 nValue = 1;
        sim::getValue(0, static_cast<int>(row.ia_cmd), nValue);  // a value the processor accepts
        m_h->clearLogs();
        EXPECT_EQ(0, c().setParameter(static_cast<int>(row.key), nValue, false));
        if (nullptr == row.func) {
            EXPECT_EQ(0u, processorCalls());
        } else if (strHandler == "&ISensorController::doIaCmd_PanoTuning") {
            EXPECT_EQ(0u, processorCalls());
            EXPECT_EQ((std::vector<VideoNotification>{{1, static_cast<int>(row.key), nValue}}),
                      m_h->video().notifications());
        } else {
            EXPECT_EQ(1u, processorCalls());
            EXPECT_EQ(1u, sim::countCalls(0, static_cast<int>(row.ia_cmd), IA_CMD_OPT_SET));
        }
    }
}

TEST_F(ApplyTest, OnOtherChannelsThoseKeysGoThroughTheMap)
{
    EXPECT_EQ(0, c().setParameter(KEY_NONE_COLOR_MODE, 1, false));
    EXPECT_EQ((Events{"P 8201/0=1"}), m_h->video().events());
}

TEST(ApplyBeforeInitTest, FailsWithoutTouchingAnything)
{
    HostHarness h(HostSetup().withoutVideo().createOnly());
    ISensorController& c = h.controller();
    KeyVal stKeyVal = {KEY_BRIGHTNESS, 61};
    EXPECT_EQ(-1, c.setParameters(&stKeyVal, 1, true));
    EXPECT_EQ(-1, c.setParameters("(34,61)", true));
    EXPECT_EQ(-1, c.setParameter(KEY_BRIGHTNESS, 61, true));
    ASSERT_TRUE(c.init(makeModule()));
    c.uinit();
    sim::clearCallLog();
    EXPECT_EQ(-1, c.setParameter(KEY_BRIGHTNESS, 61, true));
    EXPECT_EQ(0u, sim::countCalls(sim::kAny, sim::kAny, sim::kAny));
}

}  // namespace
