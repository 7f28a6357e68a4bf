// The (key,value) text form of setting lists and the processor's correction
// of values into their run-time ranges.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ConsoleOutput.h"
#include "TestRoot.h"
#include "sensorcontroller/ISensorController.h"
#include "sensorcontroller/sim/SensorDllSim.h"

using namespace sensortest;

namespace {

std::string describe(const std::vector<KeyVal>& list)
{
    std::string text;
    for (const KeyVal& kv : list)
        text += "(" + std::to_string(kv.key) + "," + std::to_string(kv.value) + ")";
    return text;
}

// Parses into a heap block of exactly `capacity` records, so that a write
// past it is caught, and returns what was stored.
std::vector<KeyVal> parse(const std::string& text, u32 capacity)
{
    std::unique_ptr<KeyVal[]> list(new KeyVal[capacity > 0 ? capacity : 1]);
    u32 count = 12345;
    keyval_str2st(text, capacity > 0 ? list.get() : nullptr, &count, capacity);
    EXPECT_LE(count, capacity);
    return std::vector<KeyVal>(list.get(), list.get() + (count <= capacity ? count : 0));
}

TEST(KeyValText, ParsesPairsAndSkipsWhatLiesBetweenThem)
{
    TestRoot root;
    struct Case {
        const char* text;
        std::vector<KeyVal> expected;
    } cases[] = {
        {"(34,50)(2384,1)", {{34, 50}, {2384, 1}}},
        {" (34, 50); (35,-7) ", {{34, 50}, {35, -7}}},
        {"(34,50)\n\t(35,+7)x", {{34, 50}, {35, 7}}},
        {"( 1,2 )", {{1, 2}}},
        {"(1,2x)", {{1, 2}}},  // nothing after the value is looked at
        {"", {}},
        {"no pairs", {}},
        {"34,50", {}},
        {"(", {}},
        {"(34,50", {}},            // no closing parenthesis
        {"(1,2)(", {{1, 2}}},      // a trailing "(" is the last character
        {"(1,2)(3,4", {{1, 2}}},   // the pairs before an unclosed one stay
        {"(1,2;(3,4)", {{1, 2}}},  // a pair runs to the first ")" after its "("
        // Pairs that do not read as two integers yield no record; the rest still do.
        {"(34 ,50)(35,1)", {{35, 1}}},
        {"(a,b)(35,1)", {{35, 1}}},
        {"(1,)(,1)(1;2)((1,2)", {}},
        {"(+,1)(-,1)(1,-)", {}},
        // Numbers are 32-bit signed: a negative key is a key of 2^31 or more.
        {"(-1,0)", {{0xFFFFFFFFu, 0}}},
        {"(-2147483648,2147483647)", {{0x80000000u, 2147483647}}},
        {"(2147483647,-2147483648)", {{0x7FFFFFFFu, -2147483647 - 1}}},
        // Beyond 32 bits a number does not read (no wrap into another key).
        {"(2147483648,1)(4294967330,1)(1,2147483648)(1,-2147483649)(1,99999999999999999999)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        EXPECT_EQ(describe(c.expected), describe(parse(c.text, 16)));
    }
}

TEST(KeyValText, NeverWritesPastTheCapacity)
{
    TestRoot root;
    struct Case {
        const char* text;
        u32 capacity;
        std::vector<KeyVal> expected;
        bool reported;
    } cases[] = {
        {"(1,1)(2,2)(3,3)", 2, {{1, 1}, {2, 2}}, true},
        {"(1,1)(2,2)", 2, {{1, 1}, {2, 2}}, false},
        {"(x,1)(1,1)(y)(2,2)", 2, {{1, 1}, {2, 2}}, false},  // dropped pairs take no room
        {"(1,1)", 0, {}, true},
        {"", 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " into " + std::to_string(c.capacity));
        testing::internal::CaptureStdout();
        std::vector<KeyVal> got = parse(c.text, c.capacity);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(describe(c.expected), describe(got));
        EXPECT_EQ(c.reported, contains(out, "*count < p_nCapacity   ~~~Assertion failed.")) << out;
    }
}

TEST(KeyValText, FormatsPairsAndAppends)
{
    TestRoot root;
    KeyVal list[] = {{34, 50}, {2384, 1}, {0x80000000u, -1}, {0xFFFFFFFFu, 2147483647}};
    std::string text;
    keyval_st2str(text, list, 2);
    EXPECT_EQ("(34,50)(2384,1)", text);
    std::vector<KeyVal> back = parse(text, 4);
    EXPECT_EQ(describe({{34, 50}, {2384, 1}}), describe(back));

    text = "X";
    KeyVal one[] = {{1, static_cast<s32>(-1)}};
    keyval_st2str(text, one, 1);
    EXPECT_EQ("X(1,-1)", text);
    keyval_st2str(text, one, 0);
    EXPECT_EQ("X(1,-1)", text);

    text.clear();
    keyval_st2str(text, list + 2, 2);
    EXPECT_EQ("(-2147483648,-1)(-1,2147483647)", text);
    EXPECT_EQ(describe({list[2], list[3]}), describe(parse(text, 2)));
}

class KeyValCorrection : public ::testing::Test {
protected:
    void SetUp() override
    {
        sensordll_sim::reset();
        root.setDebugLevel(6);
    }
    void TearDown() override { sensordll_sim::reset(); }

    // Runs the correction with standard output captured.
    int correct(int channel, KeyVal* list, u32 count)
    {
        testing::internal::CaptureStdout();
        int result = keyval_correct(channel, list, count);
        out = testing::internal::GetCapturedStdout();
        return result;
    }

    TestRoot root;
    std::string out;
};

TEST_F(KeyValCorrection, ListedValuesMoveIntoTheProcessorsRanges)
{
    // Default list of the simulator: 16, 49, 50, 82, 1537.
    KeyVal list[] = {{KEY_BRIGHTNESS, 60}, {KEY_EXPOSE_MODE, 7}, {KEY_MAX_SHUTTER, 3},
                     {KEY_IRIS_POSITION, 1048576}, {KEY_AUTO_FOCUS_NEAR_LIMIT, 5}, {KEY_EXPOSE_MODE, 9}};
    EXPECT_EQ(0, correct(0, list, 6));
    EXPECT_EQ(60, list[0].value);       // not listed
    EXPECT_EQ(3, list[1].value);        // nearest item
    EXPECT_EQ(2, list[2].value);        // a tie goes to the lower item
    EXPECT_EQ(1048576, list[3].value);  // already allowed
    EXPECT_EQ(10, list[4].value);
    EXPECT_EQ(9, list[5].value);        // only the first record of a key
    EXPECT_TRUE(contains(out, "before correct: (16,7)\n")) << out;
    EXPECT_TRUE(contains(out, "after correct: (16,3)\n")) << out;
    // Missing from the list: the fix shutter (50).
    EXPECT_EQ(1u, occurrences(out, "-1 != index   ~~~Assertion failed.")) << out;
    EXPECT_EQ(4u, sensordll_sim::countCalls(0, sensordll_sim::kAny, IA_CMD_OPT_CORRECT_PARAM));
}

TEST_F(KeyValCorrection, UnknownListedCommandIsReportedAndTheOthersStillCorrected)
{
    ASSERT_TRUE(sensordll_sim::setDynamicCmdList(1, {777, KEY_EXPOSE_MODE}));
    KeyVal list[] = {{KEY_BRIGHTNESS, 60}, {KEY_EXPOSE_MODE, 7}};
    EXPECT_EQ(0, correct(1, list, 2));
    EXPECT_EQ(3, list[1].value);
    EXPECT_EQ(60, list[0].value);
    EXPECT_EQ(1u, occurrences(out, "-1 != index   ~~~Assertion failed.")) << out;
    EXPECT_EQ(1u, sensordll_sim::countCalls(1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET));
    EXPECT_EQ(0u, sensordll_sim::countCalls(0, sensordll_sim::kAny, sensordll_sim::kAny));
}

TEST_F(KeyValCorrection, RangesSetAtRunTimeAreFollowed)
{
    ASSERT_TRUE(sensordll_sim::setDynamicCmdList(0, {KEY_MAX_SHUTTER}));
    ASSERT_TRUE(sensordll_sim::setRange(0, KEY_MAX_SHUTTER, 30, {30, 40, 50}));
    KeyVal list[] = {{KEY_MAX_SHUTTER, 2}};
    EXPECT_EQ(0, correct(0, list, 1));
    EXPECT_EQ(30, list[0].value);
}

TEST_F(KeyValCorrection, AnEmptyListCorrectsNothing)
{
    ASSERT_TRUE(sensordll_sim::setDynamicCmdList(0, {}));
    KeyVal list[] = {{KEY_EXPOSE_MODE, 7}};
    EXPECT_EQ(0, correct(0, list, 1));
    EXPECT_EQ(7, list[0].value);
    EXPECT_EQ("", out);
}

TEST_F(KeyValCorrection, ACountAboveTheRecordIsClampedAndReported)
{
    std::vector<u32> cmds;
    for (u32 i = 0; i < 16; ++i)
        cmds.push_back(1000 + i);
    cmds[15] = KEY_EXPOSE_MODE;  // the last entry the record holds
    ASSERT_TRUE(sensordll_sim::setDynamicCmdList(0, cmds));
    ASSERT_TRUE(sensordll_sim::setDynamicCmdCountRaw(0, 1000));
    KeyVal list[] = {{KEY_EXPOSE_MODE, 7}};
    EXPECT_EQ(0, correct(0, list, 1));
    EXPECT_EQ(3, list[0].value);
    EXPECT_TRUE(contains(out, "dnaCmdList.cmd_cnt <= IA_DNA_CMD_MAX   ~~~Assertion failed.")) << out;
    EXPECT_TRUE(contains(out, "cmd_cnt(1000)")) << out;
    EXPECT_EQ("keyval_correct", headerFunction(out, "dnaCmdList.cmd_cnt <= IA_DNA_CMD_MAX"));
    EXPECT_EQ(15u, occurrences(out, "-1 != index   ~~~Assertion failed.")) << out;
}

TEST_F(KeyValCorrection, ProcessorRefusalsAreReportedAndTheResultStaysZero)
{
    struct Case {
        const char* name;
        int cmd;
        int option;
        int refusal;
        const char* report;
        s32 exposeMode;  // the values after the correction
        s32 maxShutter;
    };
    const Case cases[] = {
        {"the command list", IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, -5,
         "KTS_SUCCESS == ia_ioctrl_v2(p_nChannel_id, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, "
         "(void*)(&dnaCmdList))   ~~~Assertion failed.",
         7, 3},
        {"one correction", KEY_EXPOSE_MODE, IA_CMD_OPT_CORRECT_PARAM, -4,
         "KTS_SUCCESS == ia_ioctrl_v2(p_nChannel_id, (ia_cmd_e)p_pKeyval[index].key, IA_CMD_OPT_CORRECT_PARAM, "
         "&p_pKeyval[index].value)   ~~~Assertion failed.",
         7, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        KeyVal list[] = {{KEY_EXPOSE_MODE, 7}, {KEY_MAX_SHUTTER, 3}};
        ASSERT_TRUE(sensordll_sim::injectFailure(0, k.cmd, k.option, k.refusal, 1));
        EXPECT_EQ(0, correct(0, list, 2));
        EXPECT_TRUE(contains(out, k.report)) << out;
        EXPECT_EQ("keyval_correct", headerFunction(out, k.report));
        EXPECT_EQ(k.exposeMode, list[0].value);
        EXPECT_EQ(k.maxShutter, list[1].value);
    }
}

TEST_F(KeyValCorrection, ANullListIsRefused)
{
    EXPECT_EQ(-1, correct(0, nullptr, 3));
    EXPECT_TRUE(contains(out, "NULL != p_pKeyval   ~~~Assertion failed.")) << out;
    EXPECT_EQ(0u, sensordll_sim::countCalls(sensordll_sim::kAny, sensordll_sim::kAny, sensordll_sim::kAny));
}

}  // namespace
