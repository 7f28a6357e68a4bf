// The read path: values from the current row or the processor, id-list
// texts from the host's web page, ranges, execution status and the raw
// sensor check.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ConsoleOutput.h"
#include "HostHarness.h"
#include "sensorcontroller/sim/SensorDllSim.h"

using namespace sensortest;
namespace sim = sensordll_sim;

namespace {

class ReadTest : public HostTest {
protected:
    ISensorController& c() { return controller(); }
};

TEST_F(ReadTest, CachedValueWinsOverTheProcessor)
{
    ASSERT_EQ(0, c().setParameter(KEY_BRIGHTNESS, 61, true));
    m_h->clearLogs();
    ASSERT_TRUE(sim::setValue(0, KEY_BRIGHTNESS, 99));
    int nValue = 0;
    EXPECT_TRUE(c().getParameter(KEY_BRIGHTNESS, nValue));
    EXPECT_EQ(61, nValue);
    EXPECT_EQ(0u, processorCalls());
}

TEST_F(ReadTest, KeyMissingFromTheRowIsAskedOfTheProcessor)
{
    ASSERT_TRUE(sim::setValue(0, KEY_CAP_OFF_ADJ_STEP, 6));
    int nValue = 0;
    EXPECT_TRUE(c().getParameter(KEY_CAP_OFF_ADJ_STEP, nValue));
    EXPECT_EQ(6, nValue);
    EXPECT_EQ(1u, sim::countCalls(0, KEY_CAP_OFF_ADJ_STEP, IA_CMD_OPT_GET));

    // Command 3 exists nowhere.
    bool bRead = true;
    std::string strOut = captured([&] { bRead = c().getParameter(3, nValue); });
    EXPECT_FALSE(bRead);
    EXPECT_TRUE(contains(strOut, "KTS_SUCCESS == doIaCmd(p_nKey, IA_CMD_OPT_GET, &p_nVal)   ~~~Assertion failed.\n"));
    EXPECT_TRUE(contains(strOut, "get key(3) val from 2a err"));
}

// The thermal style has no infrared lamp: those keys read -1 without a question.
TEST_F(ReadTest, InfraredKeysMissingFromTheRowReadMinusOne)
{
    HostSetup setup;
    setup.machine = "thermal";
    restart(setup);
    for (int nKey : {KEY_IR_SWITCH, KEY_IR_MODE, KEY_IR_MANUAL_STRG_NEAR, KEY_IR_MANUAL_STRG_MEDIUM,
                     KEY_IR_MANUAL_STRG_FAR}) {
        SCOPED_TRACE(nKey);
        ASSERT_EQ(nullptr, m_h->currentRecord(static_cast<u32>(nKey)));
        int nValue = 0;
        EXPECT_TRUE(c().getParameter(nKey, nValue));
        EXPECT_EQ(-1, nValue);
    }
    EXPECT_EQ(0u, processorCalls());
}

TEST_F(ReadTest, IdListsThatParse)
{
    struct Case {
        const char* ids;
        const char* out;
    };
    const Case cases[] = {
        {"(34)", "(34,61)"},
        {"(34,2384,144)", "(34,61)(2384,1)(144,2)"},
        {"(34,999)", "(34,61)"},  // 999 can be read from nowhere
        {"( 34,+2384)", "(34,61)(2384,1)"},
        {"(3)", ""},
    };
    ASSERT_EQ(0, c().setParameters("(34,61)(2384,1)(144,2)", true));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.ids);
        std::string strOut = "stale";
        bool bOk = false;
        std::string strPrinted = captured([&] { bOk = c().getParameters(k.ids, strOut); });
        EXPECT_TRUE(bOk);
        EXPECT_EQ(k.out, strOut);
        EXPECT_TRUE(contains(strPrinted, std::string("@@ out_Parameters = ") + k.out + " @@\n"));
    }
    std::vector<std::string> ids = {"first"};
    EXPECT_TRUE(c().parseSensorParameter("(34,-7)", ids));
    EXPECT_EQ((std::vector<std::string>{"first", "34", "-7"}), ids);
}

// Id texts come from a web page: anything but "(" numbers separated by ","
// ")" fails as a whole, before a single key is read.
TEST_F(ReadTest, MalformedIdListsFail)
{
    const char* cases[] = {"",         " (34)",    "(34) ",  "()",  "(34)5)", "(3)4)",   "34",   "(34",
                           ")",        "(34,abc)", "(,)",    "(34,)", "(,34)", "(34 )", "(+)",  "(3 4)",
                           "(99999999999)", "(2147483648)", "(34;35)", "((34))"};
    for (const char* text : cases) {
        SCOPED_TRACE(std::string("[") + text + "]");
        std::string strOut = "kept";
        bool bOk = true;
        std::string strPrinted = captured([&] { bOk = c().getParameters(text, strOut); });
        EXPECT_FALSE(bOk);
        EXPECT_EQ("kept", strOut);
        EXPECT_TRUE(contains(strPrinted, std::string("getParameters fail p_strIds = ") + text + " \n"));
        std::vector<std::string> ids;
        EXPECT_FALSE(c().parseSensorParameter(text, ids));
        EXPECT_TRUE(ids.empty());
        std::string strCheck = text;
        EXPECT_EQ(-1, c().SensorCheck(strCheck));
        EXPECT_EQ(text, strCheck);
    }
    EXPECT_EQ(0u, processorCalls());
}

TEST_F(ReadTest, AllParametersAreCorrectedInPlaceAndAppended)
{
    KeyVal* pShutter = m_h->currentRecord(KEY_MAX_SHUTTER);
    ASSERT_NE(nullptr, pShutter);
    pShutter->value = 9;  // between 8 and 10 of the processor's list: goes to the lower

    std::string strFirst = "X";
    EXPECT_TRUE(c().getAllParameters(strFirst));
    EXPECT_EQ(8, pShutter->value);
    EXPECT_TRUE(contains(strFirst, "(49,8)"));
    std::string strRow;
    keyval_st2str(strRow, m_h->access().row(0), m_h->access().keyValSum());
    EXPECT_EQ("X" + strRow, strFirst);
    EXPECT_EQ(0u, strRow.find("(8000,")) << "row order";

    std::string strSecond;
    EXPECT_TRUE(c().getAllParameters(strSecond));
    EXPECT_EQ(strFirst.substr(1), strSecond);
}

TEST(ReadBeforeInitTest, NothingToHandOutAndNoCrash)
{
    HostHarness h(HostSetup().withoutVideo().createOnly());
    ISensorController& c = h.controller();
    std::string strOut = "kept";
    EXPECT_FALSE(c.getAllParameters(strOut));
    EXPECT_EQ("kept", strOut);
    int nValue = 0;
    EXPECT_TRUE(c.getParameter(KEY_BRIGHTNESS, nValue));  // nothing cached: the processor answers
    EXPECT_EQ(50, nValue);
    EXPECT_TRUE(c.getParameters("(34,3)", strOut));
    EXPECT_EQ("(34,50)", strOut);
}

TEST_F(ReadTest, ParameterRanges)
{
    ASSERT_TRUE(sim::setRange(0, KEY_MAX_SHUTTER, 8, {2, 4, 6, 8, 10}));
    int nDefault = -7;
    std::string strRange;
    std::string strPrinted = captured([&] { EXPECT_TRUE(c().getSensorParamRange(KEY_MAX_SHUTTER, nDefault, strRange)); });
    EXPECT_EQ(8, nDefault);
    EXPECT_EQ("2 4 6 8 10", strRange);
    EXPECT_TRUE(contains(strPrinted, "cmd=49 DefaltParam=8 strParamRange=2 4 6 8 10\n"));

    struct Case {
        const char* name;
        int cmd;
    };
    // 34 has no range here; 16 has one but is not one of the four.
    for (const Case& k : {Case{"brightness", KEY_BRIGHTNESS}, Case{"expose mode", KEY_EXPOSE_MODE}}) {
        SCOPED_TRACE(k.name);
        nDefault = -7;
        strRange = "kept";
        EXPECT_FALSE(c().getSensorParamRange(k.cmd, nDefault, strRange));
        EXPECT_EQ(-7, nDefault);
        EXPECT_EQ("kept", strRange);
    }

    // A range of another kind is not reported.
    ASSERT_TRUE(sim::setRange(0, KEY_FIX_SHUTTER, 10, {0, 2}, 1));
    nDefault = -7;
    strRange.clear();
    EXPECT_TRUE(c().getSensorParamRange(KEY_FIX_SHUTTER, nDefault, strRange));
    EXPECT_EQ(-7, nDefault);
    EXPECT_EQ("", strRange);

    // Not listed by the processor this time.
    ASSERT_TRUE(sim::setDynamicCmdList(0, {KEY_MAX_SHUTTER}));
    EXPECT_FALSE(c().getSensorParamRange(KEY_IRIS_POSITION, nDefault, strRange));
}

TEST_F(ReadTest, RangeUnderTheLensLockStaysEmpty)
{
    m_h->access().setLensLock(true);
    int nDefault = -7;
    std::string strRange;
    EXPECT_TRUE(c().getSensorParamRange(KEY_AUTO_FOCUS_NEAR_LIMIT, nDefault, strRange));
    EXPECT_EQ(0, nDefault);
    EXPECT_EQ("", strRange);
    EXPECT_EQ(0u, sim::countCalls(0, KEY_AUTO_FOCUS_NEAR_LIMIT, IA_CMD_OPT_GET_PARAM_RNAGE));
}

// Counts beyond the records' room are cut to it and reported.
TEST_F(ReadTest, OversizedCountsNeverReadPastTheRecords)
{
    std::vector<s32> items;
    for (s32 i = 0; i < 70; ++i)
        items.push_back(i);
    ASSERT_TRUE(sim::setRange(0, KEY_MAX_SHUTTER, 3, items));
    std::vector<u32> cmds(15, 7777);
    cmds.push_back(KEY_MAX_SHUTTER);  // the last entry that fits
    ASSERT_TRUE(sim::setDynamicCmdList(0, cmds));
    ASSERT_TRUE(sim::setDynamicCmdCountRaw(0, 40));

    int nDefault = -7;
    std::string strRange;
    std::string strPrinted = captured([&] { EXPECT_TRUE(c().getSensorParamRange(KEY_MAX_SHUTTER, nDefault, strRange)); });
    EXPECT_TRUE(contains(strPrinted, "cmd_cnt(40)"));
    EXPECT_TRUE(contains(strPrinted, "items_cnt(70)"));
    EXPECT_EQ("getSensorParamRange", headerFunction(strPrinted, "dnaCmdList.cmd_cnt <= IA_DNA_CMD_MAX"));
    std::string strExpected;
    for (s32 i = 0; i < IA_DNA_ITEM_MAX; ++i)
        strExpected += (i ? " " : "") + std::to_string(i);
    EXPECT_EQ(strExpected, strRange);
    EXPECT_EQ(3, nDefault);
    // A command missing from the 16 listed makes the search run over all of them, and no further.
    EXPECT_FALSE(c().getSensorParamRange(KEY_IRIS_POSITION, nDefault, strRange));
}

TEST_F(ReadTest, ExecutionStatus)
{
    ASSERT_TRUE(sim::setExecStatus(0, KEY_AUTO_FOCUS_ONCE, 3));
    int nStatus = -1;
    EXPECT_TRUE(c().getCmdExecStatus(KEY_AUTO_FOCUS_ONCE, nStatus));
    EXPECT_EQ(3, nStatus);
    sim::injectFailure(0, KEY_AUTO_FOCUS_ONCE, IA_CMD_OPT_GET_EXEC_STATUS, -4);
    EXPECT_FALSE(c().getCmdExecStatus(KEY_AUTO_FOCUS_ONCE, nStatus));
}

TEST_F(ReadTest, SensorCheckSetsAndReads)
{
    std::string strSet = "(5,1,7)";
    EXPECT_EQ(0, c().SensorCheck(strSet));
    EXPECT_EQ("(5,1,7)", strSet);
    EXPECT_EQ(1u, sim::countCalls(0, IA_CMD_SENSOR_CHECK, IA_CMD_OPT_SET));

    std::string strRead = "(5,2,0)";
    EXPECT_EQ(0, c().SensorCheck(strRead));
    EXPECT_EQ("7", strRead);
    EXPECT_EQ(1u, sim::countCalls(0, IA_CMD_SENSOR_CHECK, IA_CMD_OPT_GET));

    // Numbers after the third are not part of the request.
    std::string strLong = "(6,1,9,4)";
    EXPECT_EQ(0, c().SensorCheck(strLong));
    ia_sensor_check_st stLast;
    ASSERT_TRUE(sim::lastSensorCheck(0, stLast));
    EXPECT_EQ(6, stLast.param[0]);
    EXPECT_EQ(1, stLast.param[1]);
    EXPECT_EQ(9, stLast.param[2]);

    // A refused read still hands back the (untouched) answer field.
    sim::injectFailure(0, IA_CMD_SENSOR_CHECK, IA_CMD_OPT_GET, -4);
    std::string strRefused = "(5,2,0)";
    EXPECT_EQ(-4, c().SensorCheck(strRefused));
    EXPECT_EQ("0", strRefused);
}

TEST_F(ReadTest, SensorCheckWithFewerThanThreeNumbersSendsNothing)
{
    for (const char* text : {"(5)", "(5,2)"}) {
        SCOPED_TRACE(text);
        std::string strIds = text;
        EXPECT_EQ(-1, c().SensorCheck(strIds));
        EXPECT_EQ(text, strIds);
    }
    EXPECT_EQ(0u, processorCalls());
}

}  // namespace
