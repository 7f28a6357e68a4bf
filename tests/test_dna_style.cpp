// The DNA style: the style fitted to the ranges and defaults the processor
// reports, and the placeholders removed by the two show flags.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ConsoleOutput.h"
#include "StyleTest.h"
#include "StyleXml.h"
#include "sensorcontroller/ISensorController.h"
#include "sensorcontroller/sim/SensorDllSim.h"

namespace sim = sensordll_sim;
using sensortest::comboIndexes;
using sensortest::countOf;

namespace {

using Indexes = std::vector<std::string>;

struct DnaResult {
    int result;
    std::string style;
    std::string output;
};

// One setting with combo items of the given indexes.
std::string combo(int id, int value, const std::vector<int>& indexes)
{
    std::string text = "<param id=\"" + std::to_string(id) + "\" value=\"" + std::to_string(value) + "\">";
    for (int index : indexes)
        text += "<item index=\"" + std::to_string(index) + "\"/>";
    return text + "</param>";
}

std::string style(const std::string& settings)
{
    return "<style><tab key=\"t\">" + settings + "</tab></style>";
}

// The "value" of every element with this id, in document order.
std::vector<std::string> valuesOf(const std::string& text, int id)
{
    sensortest::XmlDocument doc;
    std::vector<std::string> values;
    if (!sensortest::parseXml(text, doc) || !doc.root())
        return values;
    for (const sensortest::XmlElement* e : sensortest::settings(*doc.root()))
        if (e->get("id") == std::to_string(id))
            values.push_back(e->get("value"));
    return values;
}

const char* const kRangeReport =
    "KTS_SUCCESS == ia_ioctrl_v2(p_channelID-1, (ia_cmd_e)dnaCmdList.cmd_list[i], IA_CMD_OPT_GET_PARAM_RNAGE, "
    "(void*)(&dnaParamList))   ~~~Assertion failed.";
const char* const kNoIndexReport =
    "KTS_SUCCESS == doDnaStyle(objStyleXmlDoc.RootElement(), dnaCmdList.cmd_list[i], &dnaParamList)   ~~~Assertion "
    "failed.";

class DnaStyle : public sensortest::StyleTest {
protected:
    // Lists exactly these commands on processor channel 0, each with its range.
    void offer(const std::vector<u32>& cmds) { ASSERT_TRUE(sim::setDynamicCmdList(0, cmds)); }

    DnaResult dna(const std::string& text, bool showWdr = false, int channelID = 1)
    {
        DnaResult out;
        testing::internal::CaptureStdout();
        out.result = getDnaStyle(channelID, text.c_str(), out.style, showWdr);
        out.output = testing::internal::GetCapturedStdout();
        return out;
    }
};

TEST_F(DnaStyle, FitsValueAndRemovesItemsTheProcessorDoesNotAllow)
{
    root.setDebugLevel(6);
    offer({16});
    ASSERT_TRUE(sim::setRange(0, 16, 1, {0, 1}));
    // Every match is fitted, in whichever tab it stands.
    const std::string text = "<style><tab key=\"a\">" + combo(16, 3, {0, 1, 2, 3}) + "</tab><tab key=\"b\">" +
                             combo(16, 0, {3, 1}) + "</tab></style>";
    DnaResult out = dna(text);
    EXPECT_EQ(0, out.result);
    EXPECT_EQ((std::vector<std::string>{"1", "1"}), valuesOf(out.style, 16));
    sensortest::XmlDocument doc;
    ASSERT_TRUE(sensortest::parseXml(out.style, doc));
    EXPECT_EQ((Indexes{"0", "1"}), comboIndexes(out.style, 16));
    EXPECT_EQ(1u, doc.root()->tab("b")->children[0].children.size());
    EXPECT_EQ("1", doc.root()->tab("b")->children[0].children[0].get("index"));
    EXPECT_EQ(1, countOf(out.output, "_________________delete comboitem(2)__________________\n"));
    EXPECT_EQ(2, countOf(out.output, "_________________delete comboitem(3)__________________\n"));
    EXPECT_EQ(2, countOf(out.output, "_________________cmd(16) default(1)__________________\n"));
    // The fitting reports as the exported operation that fits.
    EXPECT_EQ("doDnaStyle", sensortest::headerFunction(out.output, "_________________cmd(16)"));
    EXPECT_EQ("doDnaStyle", sensortest::headerFunction(out.output, "_________________delete comboitem(2)"));
}

// Ids are read as atoi reads them, wherever "id" stands among the attributes;
// an attribute merely starting with "id" is no id.
TEST_F(DnaStyle, IdsReadAsAtoiReadsThem)
{
    offer({16});
    ASSERT_TRUE(sim::setRange(0, 16, 1, {0, 1}));
    const std::string text = style("<param value=\"3\" id=\" +16\"><item index=\"2\"/></param>"
                                   "<param id=\"16abc\" value=\"3\"/>"
                                   "<param idx=\"16\" value=\"3\"/><param ID=\"16\" value=\"3\"/>");
    DnaResult out = dna(text);
    sensortest::XmlDocument doc;
    ASSERT_TRUE(sensortest::parseXml(out.style, doc));
    const std::vector<sensortest::XmlElement>& params = doc.root()->tab("t")->children;
    ASSERT_EQ(4u, params.size());
    EXPECT_EQ("1", params[0].get("value"));
    EXPECT_TRUE(params[0].children.empty());
    EXPECT_EQ("1", params[1].get("value"));
    EXPECT_EQ("3", params[2].get("value"));
    EXPECT_EQ("3", params[3].get("value"));
}

// Each step of the fitting sees the tree as the steps before it left it: an
// element inside one of the same id is never fitted, and what an earlier
// step removed is gone for the later ones.
TEST_F(DnaStyle, EachStepSeesTheTreeAsTheStepsBeforeLeftIt)
{
    root.setDebugLevel(6);
    offer({16, 66});
    ASSERT_TRUE(sim::setRange(0, 16, 0, {0}));
    ASSERT_TRUE(sim::setRange(0, 66, 4, {4}));
    // Item 1 of command 16 carries command 66's id; it goes before 66 is fitted.
    const std::string removedItem = "<param id=\"16\" value=\"1\"><item index=\"0\"/>"
                                    "<item index=\"1\" id=\"66\" value=\"9\"><item index=\"4\"/></item></param>";
    DnaResult out = dna(style(removedItem + combo(66, 9, {4})));
    EXPECT_EQ(1, countOf(out.output, "_________________cmd(66) default(4)__________________\n"));
    EXPECT_EQ((std::vector<std::string>{"4"}), valuesOf(out.style, 66));

    const std::string nested = "<param id=\"16\" value=\"1\"><item index=\"0\"/>" + combo(16, 7, {0, 3}) + "</param>";
    out = dna(style(nested));
    EXPECT_EQ(1, countOf(out.output, "_________________cmd(16) default(0)__________________\n"));
    EXPECT_EQ((std::vector<std::string>{"0", "7"}), valuesOf(out.style, 16));

    // The second placeholder stood inside the first and went with it.
    offer({});
    g_bShoWBeawayFalg.store(true);
    out = dna(style("<param id=\"10\" value=\"0\"><param id=\"11\" value=\"0\"/></param>" + combo(34, 50, {})),
              true);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{34, 50}}), sensortest::settingPairs(out.style));
}

TEST_F(DnaStyle, StyleValueWinsForShutterAndNearLimitWhenAllowed)
{
    struct Case {
        int cmd;
        int styleValue;
        const char* expected;
    };
    const Case cases[] = {
        {49, 3, "3"}, {49, 100, "1"}, {49, 7, "1"},       {50, 3, "3"},  {50, 100, "1"},
        {50, 7, "1"}, {1537, 3, "3"}, {1537, 100, "1"},   {1537, 7, "1"},
        {16, 3, "1"},  // any other command takes the processor's default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("cmd " + std::to_string(c.cmd) + " style value " + std::to_string(c.styleValue));
        sim::reset();
        offer({static_cast<u32>(c.cmd)});
        ASSERT_TRUE(sim::setRange(0, c.cmd, 1, {1, 2, 3}));
        DnaResult out = dna(style(combo(c.cmd, c.styleValue, {1, 2, 3})));
        EXPECT_EQ(std::vector<std::string>{c.expected}, valuesOf(out.style, c.cmd));
        bool listed = c.cmd != 16 && c.styleValue != 100;
        EXPECT_EQ(listed ? 1 : 0, countOf(out.output, "dnaCmdList.cmd_list[0] = dnaParamList.items_cnt(3)\n"));
        EXPECT_EQ(listed ? 1 : 0, countOf(out.output, " dnaParamList.item[0] = 1 nVal = " +
                                                          std::to_string(c.styleValue) + " \n"));
    }
}

TEST_F(DnaStyle, ChildWithoutIndexStopsTheFittingOfThatCommand)
{
    offer({16, 66});
    ASSERT_TRUE(sim::setRange(0, 16, 1, {1, 2}));
    ASSERT_TRUE(sim::setRange(0, 66, 5, {5, 6}));
    const std::string text = style("<param id=\"16\" value=\"0\"><item index=\"9\"/><label text=\"Mode\"/>"
                                   "<item index=\"8\"/></param>" +
                                   combo(16, 0, {9}) + combo(66, 0, {5, 7}));
    DnaResult out = dna(text);
    EXPECT_EQ(0, out.result);
    EXPECT_EQ(1, countOf(out.output, kNoIndexReport));
    sensortest::XmlDocument doc;
    ASSERT_TRUE(sensortest::parseXml(out.style, doc));
    const auto& settings = doc.root()->children[0].children;
    ASSERT_EQ(3u, settings.size());
    // The first match: 9 removed, the walk stopped at the label, 8 kept.
    EXPECT_EQ("1", settings[0].get("value"));
    ASSERT_EQ(2u, settings[0].children.size());
    EXPECT_EQ("label", settings[0].children[0].name);
    EXPECT_EQ("8", settings[0].children[1].get("index"));
    // A later match of the same command stays as it was.
    EXPECT_EQ("0", settings[1].get("value"));
    EXPECT_EQ(1u, settings[1].children.size());
    // The next command is still fitted.
    EXPECT_EQ("5", settings[2].get("value"));
    EXPECT_EQ((Indexes{"5"}), comboIndexes(out.style, 66));
}

TEST_F(DnaStyle, CommandWithoutRangeIsLeftAsTheStyleHasIt)
{
    offer({16, 66});
    ASSERT_TRUE(sim::setRange(0, 66, 5, {5, 6}));
    ASSERT_TRUE(sim::injectFailure(0, 16, IA_CMD_OPT_GET_PARAM_RNAGE, sim::kErrUnsupported));
    DnaResult out = dna(style(combo(16, 3, {0, 1, 2, 3}) + combo(66, 0, {5, 7})));
    EXPECT_EQ(0, out.result);
    EXPECT_EQ(1, countOf(out.output, kRangeReport));
    EXPECT_EQ((std::vector<std::string>{"3"}), valuesOf(out.style, 16));
    EXPECT_EQ((Indexes{"0", "1", "2", "3"}), comboIndexes(out.style, 16));
    EXPECT_EQ((std::vector<std::string>{"5"}), valuesOf(out.style, 66));
    EXPECT_EQ((Indexes{"5"}), comboIndexes(out.style, 66));
}

TEST_F(DnaStyle, RangeOfAnotherKindThanAValueListLeavesTheElementAsTheStyleHasIt)
{
    offer({34, 66});
    ASSERT_TRUE(sim::setRange(0, 66, 5, {5, 6}));
    // Brightness keeps the simulator's own range: 0 to 100 (a min/max pair), default 50.
    DnaResult out = dna(style(combo(34, 70, {0, 50, 100}) + combo(66, 0, {5, 7})));
    EXPECT_EQ(0, out.result);
    EXPECT_EQ((std::vector<std::string>{"70"}), valuesOf(out.style, 34));
    EXPECT_EQ((Indexes{"0", "50", "100"}), comboIndexes(out.style, 34));
    EXPECT_EQ((std::vector<std::string>{"5"}), valuesOf(out.style, 66));
    EXPECT_EQ((Indexes{"5"}), comboIndexes(out.style, 66));
}

TEST_F(DnaStyle, ItemCountsOfNoneAndMoreThanTheRecordHolds)
{
    offer({16});
    ASSERT_TRUE(sim::setRange(0, 16, 0, {}));
    DnaResult none = dna(style(combo(16, 2, {0, 1, 2})));
    EXPECT_EQ(Indexes{}, comboIndexes(none.style, 16));
    EXPECT_EQ((std::vector<std::string>{"0"}), valuesOf(none.style, 16));

    // 70 items reported, 64 held: items beyond the record are never read.
    std::vector<s32> items;
    for (int i = 0; i < 70; ++i)
        items.push_back(i);
    ASSERT_TRUE(sim::setRange(0, 16, 0, items));
    ASSERT_TRUE(sim::setRange(0, 49, 60, items));
    offer({16, 49});
    DnaResult many = dna(style(combo(16, 0, {0, 63, 64, 69}) + combo(49, 65, {63, 65})));
    EXPECT_EQ(2, countOf(many.output, "dnaParamList.items_cnt <= IA_DNA_ITEM_MAX   ~~~Assertion failed."));
    EXPECT_EQ((Indexes{"0", "63"}), comboIndexes(many.style, 16));
    // 65 lies beyond the record: not allowed, so the processor's default stands.
    EXPECT_EQ((std::vector<std::string>{"60"}), valuesOf(many.style, 49));
    EXPECT_EQ(1, countOf(many.output, "dnaCmdList.cmd_list[1] = dnaParamList.items_cnt(70)\n"));
}

TEST_F(DnaStyle, CommandCountAboveTheListIsClamped)
{
    std::vector<u32> cmds;
    for (u32 i = 0; i < 16; ++i)
        cmds.push_back(i == 15 ? 16 : 2000 + i);
    offer(cmds);
    ASSERT_TRUE(sim::setDynamicCmdCountRaw(0, 40));
    ASSERT_TRUE(sim::setRange(0, 16, 1, {1}));
    DnaResult out = dna(style(combo(16, 0, {0, 1})));
    EXPECT_EQ(1, countOf(out.output, "dnaCmdList.cmd_cnt <= IA_DNA_CMD_MAX   ~~~Assertion failed."));
    EXPECT_EQ("getDnaStyle", sensortest::headerFunction(out.output, "dnaCmdList.cmd_cnt <= IA_DNA_CMD_MAX"));
    EXPECT_EQ(16u, sim::countCalls(0, sim::kAny, IA_CMD_OPT_GET_PARAM_RNAGE));
    EXPECT_EQ((Indexes{"1"}), comboIndexes(out.style, 16));
}

TEST_F(DnaStyle, PlaceholdersRemovedByTheShowFlags)
{
    offer({});
    const std::string text = style(combo(10, 0, {}) + combo(11, 0, {}) + combo(34, 50, {}));
    struct Case {
        bool showWdr;
        bool showBeaway;
        std::vector<std::pair<int, int>> expected;
    };
    const Case cases[] = {
        {false, false, {{10, 0}, {11, 0}, {34, 50}}},
        {true, false, {{11, 0}, {34, 50}}},
        {false, true, {{10, 0}, {34, 50}}},
        {true, true, {{34, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("wdr ") + (c.showWdr ? "shown" : "hidden") + ", beaway " +
                     (c.showBeaway ? "shown" : "hidden"));
        g_bShoWBeawayFalg.store(c.showBeaway);
        DnaResult out = dna(text, c.showWdr);
        EXPECT_EQ(0, out.result);
        EXPECT_EQ(c.expected, sensortest::settingPairs(out.style));
        EXPECT_EQ(0, countOf(out.output, "~~~Assertion failed."));
    }

    // Only the last of two placeholders goes; a style without one loses nothing.
    g_bShoWBeawayFalg.store(true);
    DnaResult two = dna(style(combo(10, 1, {}) + combo(10, 2, {})), true);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{10, 1}}), sensortest::settingPairs(two.style));
    DnaResult none = dna(style(combo(34, 50, {})), true);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{34, 50}}), sensortest::settingPairs(none.style));
    EXPECT_EQ(0, countOf(none.output, "~~~Assertion failed."));
}

TEST_F(DnaStyle, ProcessorAndStyleFailures)
{
    offer({16});
    ASSERT_TRUE(sim::setRange(0, 16, 1, {1}));
    ASSERT_TRUE(sim::injectFailure(0, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, sim::kErrArgument));
    const std::string text = style(combo(16, 0, {0, 1}));
    DnaResult refused = dna(text);
    EXPECT_EQ(0, refused.result);
    EXPECT_EQ(1, countOf(refused.output, "KTS_SUCCESS == ia_ioctrl_v2(p_channelID-1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, "
                                         "IA_CMD_OPT_GET, (void*)(&dnaCmdList))   ~~~Assertion failed."));
    EXPECT_EQ((Indexes{"0", "1"}), comboIndexes(refused.style, 16));

    DnaResult broken = dna("<style><tab key=\"t\">");
    EXPECT_EQ(0, broken.result);
    EXPECT_EQ("", broken.style);
    EXPECT_EQ(1, countOf(broken.output, "objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)   ~~~Assertion failed."));
}

TEST_F(DnaStyle, CameraNumberAddressesProcessorChannelBelowIt)
{
    ASSERT_TRUE(sim::setDynamicCmdList(1, {16}));
    ASSERT_TRUE(sim::setRange(1, 16, 2, {2}));
    ASSERT_TRUE(sim::setDynamicCmdList(0, {}));
    DnaResult out = dna(style(combo(16, 0, {0, 2})), false, 2);
    EXPECT_EQ((Indexes{"2"}), comboIndexes(out.style, 16));
    EXPECT_EQ(1u, sim::countCalls(1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET));
    EXPECT_EQ(0u, sim::countCalls(0, sim::kAny, sim::kAny));
}

TEST_F(DnaStyle, NullArguments)
{
    TiXmlElement* node = nullptr;
    int value = 42;
    ia_dynamic_params_attr_st range = {};
    EXPECT_EQ(0, doDnaStyle(nullptr, 16, &range));
    EXPECT_EQ(0, getDnaValbyCmdId(nullptr, 49, value));
    EXPECT_EQ(42, value);
    EXPECT_EQ(0, getNodebyCmdId(nullptr, 10, node));
    EXPECT_EQ(nullptr, node);
    EXPECT_EQ(-1, DeleteNode(nullptr, nullptr));
    EXPECT_EQ(0, ModifyNodebyCmdId(nullptr, 112));
}

}  // namespace
