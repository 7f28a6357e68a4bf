// The factory set: one row per style element with both "id" and "value",
// read from the fitted style; and the whole chain from the sample device
// tree to the rows that every scheme starts from.

#include <string.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "SampleTree.h"
#include "StyleTest.h"
#include "StyleXml.h"
#include "TestRoot.h"
#include "sensorcontroller/ISensorController.h"
#include "sensorcontroller/platform/MachineInfo.h"
#include "sensorcontroller/platform/ModuleConfigure.h"
#include "sensorcontroller/sim/SensorDllSim.h"

namespace sim = sensordll_sim;
using sensortest::countOf;
using sensortest::TestRoot;

namespace {

using Rows = std::vector<std::pair<int, int>>;

// Capacity of the factory array from the second init on (the map's row count).
const u32 kKeyCmdRows = 138;

struct FactoryResult {
    int result;
    u32 count;
    Rows rows;
    std::string output;
};

class FactorySet : public sensortest::StyleTest {
protected:
    // The rows of a style, read into an array of exactly `capacity` records
    // so that a write past it is caught.
    FactoryResult factory(const std::string& style, u32 capacity = 32, bool showWdr = false, int camera = 1)
    {
        std::unique_ptr<KeyVal[]> rows(new KeyVal[capacity]);
        std::vector<char> text(style.begin(), style.end());
        text.push_back('\0');
        FactoryResult out;
        out.count = 12345;
        testing::internal::CaptureStdout();
        out.result = getFctData(camera, text.data(), rows.get(), &out.count, showWdr, capacity);
        out.output = testing::internal::GetCapturedStdout();
        for (u32 i = 0; i < out.count && i < capacity; ++i)
            out.rows.emplace_back(static_cast<int>(rows[i].key), rows[i].value);
        return out;
    }
};

TEST_F(FactorySet, RowsFromSmallStyles)
{
    ASSERT_TRUE(sim::setDynamicCmdList(0, {}));
    struct Case {
        const char* name;
        const char* style;
        Rows expected;
    };
    const Case cases[] = {
        {"a nested setting gives its own row", "<s><p id=\"34\" value=\"50\"><p id=\"35\" value=\"2\"/></p></s>",
         {{34, 50}, {35, 2}}},
        {"one attribute only: no row, children still read",
         "<s><g id=\"7\"><p id=\"1\" value=\"1\"/></g><h value=\"3\"><p id=\"2\" value=\"2\"/></h></s>",
         {{1, 1}, {2, 2}}},
        {"the root element itself", "<s id=\"5\" value=\"6\"><p id=\"1\" value=\"1\"/></s>", {{5, 6}, {1, 1}}},
        {"a key carried twice gives two rows", "<s><p id=\"16\" value=\"1\"/><p id=\"16\" value=\"2\"/></s>",
         {{16, 1}, {16, 2}}},
        {"tabs and combo items give nothing",
         "<s><tab key=\"a\"><p id=\"1\" value=\"1\"><item index=\"0\"/><item index=\"1\"/></p></tab></s>",
         {{1, 1}}},
        {"numbers read as atoi does",
         "<s><p id=\"1\" value=\"abc\"/><p id=\"2\" value=\"12x\"/><p id=\"3\" value=\"-3\"/>"
         "<p id=\" 4\" value=\" +9\"/><p id=\"5abc\" value=\"\"/></s>",
         {{1, 0}, {2, 12}, {3, -3}, {4, 9}, {5, 0}}},
        {"no settings at all", "<s><tab key=\"a\"/></s>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FactoryResult out = factory(c.style);
        EXPECT_EQ(0, out.result);
        EXPECT_EQ(c.expected.size(), out.count);
        EXPECT_EQ(c.expected, out.rows);
        EXPECT_EQ(0, countOf(out.output, "~~~Assertion failed."));
    }
}

TEST_F(FactorySet, ElementsTheFittingRemovedGiveNoRow)
{
    ASSERT_TRUE(sim::setDynamicCmdList(0, {16}));
    ASSERT_TRUE(sim::setRange(0, 16, 0, {0}));
    g_bShoWBeawayFalg.store(true);
    FactoryResult out = factory(
        "<s><p id=\"10\" value=\"0\"><p id=\"99\" value=\"1\"/></p><p id=\"11\" value=\"0\"/>"
        "<p id=\"16\" value=\"3\"><item index=\"0\"/><item index=\"1\" id=\"77\" value=\"1\"/></p></s>",
        32, true);
    EXPECT_EQ((Rows{{16, 0}}), out.rows);
}

TEST_F(FactorySet, StyleThatDoesNotParseGivesNoRows)
{
    FactoryResult out = factory("<s><p id=\"1\" value=\"1\">");
    EXPECT_EQ(0, out.result);
    EXPECT_EQ(0u, out.count);
    EXPECT_EQ(1, countOf(out.output, "objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)   ~~~Assertion failed."));
    EXPECT_EQ(1, countOf(out.output,
                         "objDnaStyleDoc.LoadMem(strDnaStyle.c_str(), TIXML_ENCODING_UTF8)   ~~~Assertion failed."));
}

// The parser reads a multi-byte character whole even when the text ends
// inside it: what lies behind the terminator must never become a row.
TEST_F(FactorySet, TheStyleEndsAtItsTerminatorEvenInsideACharacter)
{
    ASSERT_TRUE(sim::setDynamicCmdList(0, {}));
    // Each character starts in one of the last three bytes and reaches past
    // the terminator; the bytes behind it are laid out so that the parser's
    // step would land on the setting there.
    struct Case {
        const char* what;
        std::string tail;    // the last bytes before the terminator
        std::string filler;  // the bytes between the terminator and the setting behind it
    } cases[] = {
        {"three bytes, one left", "\xec", "x"},
        {"four bytes, one left", "\xf0", "xy"},
        {"four bytes, two left", "\xf0" "a", "x"},
        {"four bytes, three left", "\xf0" "ab", ""},
        {"three bytes, two left", "\xe0" "a", ""},
        {"two bytes, one left", "\xc2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = "<s><p id=\"1\" value=\"1\"/>" + c.tail + std::string(1, '\0') + c.filler +
                                 "<p id=\"34\" value=\"7\"/></s>";
        FactoryResult out = factory(text);
        EXPECT_EQ(Rows{}, out.rows);
        EXPECT_EQ(1,
                  countOf(out.output, "objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)   ~~~Assertion failed."));
    }
}

TEST_F(FactorySet, FullArrayStopsTheWalkAndIsReported)
{
    ASSERT_TRUE(sim::setDynamicCmdList(0, {}));
    const std::string style =
        "<s><p id=\"1\" value=\"1\"/><p id=\"2\" value=\"2\"><p id=\"3\" value=\"3\"/></p><p id=\"4\" value=\"4\"/>"
        "<p id=\"5\" value=\"5\"/></s>";

    FactoryResult exact = factory(style, 5);
    EXPECT_EQ(5u, exact.count);
    EXPECT_EQ(0, countOf(exact.output, "~~~Assertion failed."));

    FactoryResult full = factory(style, 3);
    EXPECT_EQ(0, full.result);
    EXPECT_EQ(3u, full.count);
    EXPECT_EQ((Rows{{1, 1}, {2, 2}, {3, 3}}), full.rows);
    EXPECT_EQ(1, countOf(full.output, "KTS_SUCCESS == style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum)   ~~~Assertion "
                                      "failed."));
    EXPECT_EQ(1, countOf(full.output, "p_pnKeyValNum(3)\n"));
    // How many settings are in no row, and which, reach the error log too.
    const char* const dropped = "the row holds 3 of the style's 5 settings; 2 are in no row: ids 4 5\n";
    EXPECT_EQ(1, countOf(full.output, "0 == nDropped   ~~~Assertion failed."));
    EXPECT_EQ(1, countOf(full.output, dropped));
    EXPECT_EQ(1, countOf(root.read("/mnt/mtd/log/SensorError.log"), dropped));

    FactoryResult none = factory(style, 0);
    EXPECT_EQ(0u, none.count);
    EXPECT_EQ(1, countOf(none.output, "p_pnKeyValNum(0)\n"));
    EXPECT_EQ(1, countOf(none.output, "the row holds 0 of the style's 5 settings; 5 are in no row: ids 1 2 3 4 5\n"));

    // More ids than a report names: the count is whole, the list ends in "...".
    std::string many = "<s>";
    for (int id = 10000; id < 10100; ++id)
        many += "<p id=\"" + std::to_string(id) + "\" value=\"0\"/>";
    FactoryResult cut = factory(many + "</s>", 2);
    EXPECT_EQ(1, countOf(cut.output, "the row holds 2 of the style's 100 settings; 98 are in no row: ids 10002 10003"));
    EXPECT_EQ(1, countOf(cut.output, " ...\n"));
    EXPECT_EQ(0, countOf(cut.output, "10099"));
}

// From the sample device tree to the factory rows, as init derives them.
TEST_F(FactorySet, SampleTreePipeline)
{
    struct Case {
        const char* machine;
        int camera;  // what setChannelID makes of channel 1 on this device
        std::vector<std::string> tabs;
    };
    const Case cases[] = {
        {"box", 1, {"scheme", "image", "exposure", "iris", "whiteBalance", "dayNight", "lamp", "noiseReduction",
                    "backlight", "enhance", "orientation", "lens"}},
        {"dome", 1, {"scheme", "image", "exposure", "iris", "whiteBalance", "dayNight", "lamp", "noiseReduction",
                     "backlight", "enhance", "orientation", "lens"}},
        {"thermal", 2, {"scheme", "image", "thermal", "noiseReduction", "orientation", "lens"}},
        {"lpr", 1, {"scheme", "image", "exposure", "iris", "whiteBalance", "dayNight", "lamp", "noiseReduction",
                    "backlight", "enhance", "orientation", "lens", "captureOffset"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        sim::reset();
        TestRoot tree;
        sensortest::installSampleTree(tree, c.machine);

        MachineInfo info;
        ASSERT_TRUE(SystemInfoParser::parseMachineInfo("/mnt/mtd/code/factory_setting/machineinfo.ini", info));
        std::vector<ModuleConfigure> modules;
        ASSERT_TRUE(ModuleConfigureParser::parse("/hd1/moduleConfig/moduleConfig.xml", info.getHardwareModel(),
                                                 info.getHardwareCode(), modules));
        ASSERT_FALSE(modules.empty());

        SysConfig conf;
        memset(&conf, 0, sizeof(conf));
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, initSysConf(c.camera, modules.front(), &conf));
        std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(0, countOf(output, "~~~Assertion failed.")) << output;
        ASSERT_NE(nullptr, conf.szUIStyle);
        const std::string merged = conf.szUIStyle;
        EXPECT_EQ(c.tabs, sensortest::tabKeys(merged));

        // Flags clear: every setting of the merged style gives its row, in order.
        g_bShoWBeawayFalg.store(false);
        FactoryResult out = factory(merged, kKeyCmdRows, false, c.camera);
        EXPECT_EQ(0, out.result);
        EXPECT_EQ(0, countOf(out.output, "~~~Assertion failed.")) << out.output;
        Rows styleRows = sensortest::settingPairs(merged);
        ASSERT_EQ(styleRows.size(), out.rows.size());
        ASSERT_GE(out.rows.size(), 5u);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(KEY_SCHEME_MODE + i, out.rows[i].first) << "position " << i;
        // Values are the style's, except where the processor decides the default.
        const std::vector<std::pair<int, int>> fitted = {
            {KEY_EXPOSE_MODE, 0}, {KEY_MAX_SHUTTER, 8}, {KEY_FIX_SHUTTER, 12}, {KEY_IRIS_POSITION, 1024},
            {KEY_AUTO_FOCUS_NEAR_LIMIT, 150}};
        for (size_t i = 0; i < styleRows.size(); ++i) {
            EXPECT_EQ(styleRows[i].first, out.rows[i].first) << "row " << i;
            int expected = styleRows[i].second;
            for (const auto& f : fitted)
                if (f.first == styleRows[i].first)
                    expected = f.second;
            EXPECT_EQ(expected, out.rows[i].second) << "key " << styleRows[i].first;
        }

        // Flags set, as init leaves them by default: the two placeholders go.
        g_bShoWBeawayFalg.store(true);
        FactoryResult shown = factory(merged, kKeyCmdRows, true, c.camera);
        Rows expectedShown;
        for (const auto& row : out.rows)
            if (row.first != KEY_EMPTY1 && row.first != KEY_EMPTY2)
                expectedShown.push_back(row);
        EXPECT_EQ(out.rows.size() - 2, expectedShown.size());
        EXPECT_EQ(expectedShown, shown.rows);

        uinitSysConf(&conf);
    }
}

}  // namespace
