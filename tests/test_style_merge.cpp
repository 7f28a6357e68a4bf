// Style merge: which diversity entries apply, what each operation does to
// the tabs, and what ends up in the style text and the merge file.

#include <stdlib.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include "ConsoleOutput.h"
#include "StyleXml.h"
#include "TestRoot.h"
#include "sensorcontroller/ISensorController.h"

using sensortest::TestRoot;
using sensortest::countOf;
using sensortest::headerFunction;
using sensortest::tabKeys;

namespace {

const char* const kMergeFile = "/tmp/merge_style.xml";

const char* const kStyle =
    "<style><tab key=\"a\"><p id=\"1\" value=\"1\"/></tab><tab key=\"b\"><p id=\"2\" value=\"2\"/></tab>"
    "<tab key=\"c\"/></style>";

struct MergeResult {
    int result;
    std::string style;
    std::string output;
};

ModuleConfig moduleWithDetail(const std::string& detail)
{
    ModuleConfig module;
    memset(&module, 0, sizeof(module));
    strncpy(module.szDetail, detail.c_str(), sizeof(module.szDetail) - 1);
    return module;
}

MergeResult merge(const std::string& detail, const std::string& style, const std::string& diversity)
{
    ModuleConfig module = moduleWithDetail(detail);
    // The whole text, zero bytes inside it included, as a host's block would hold it.
    char* szStyle = static_cast<char*>(malloc(style.size() + 1));
    memcpy(szStyle, style.c_str(), style.size() + 1);
    std::vector<char> div(diversity.begin(), diversity.end());
    div.push_back('\0');
    testing::internal::CaptureStdout();
    MergeResult out;
    out.result = mergeStyle(&module, &szStyle, div.data());
    out.output = testing::internal::GetCapturedStdout();
    out.style = szStyle ? szStyle : "";
    free(szStyle);
    return out;
}

using Keys = std::vector<std::string>;

// One diversity entry that inserts a tab "x" after "a" when it applies.
std::string addXEntry(const std::string& attributes)
{
    return "<entry " + attributes + "><AddAfter tab_key=\"a\"><tab key=\"x\"/></AddAfter></entry>";
}

class StyleMerge : public ::testing::Test {
protected:
    TestRoot root;
};

TEST_F(StyleMerge, EntrySelectionByDetailFields)
{
    struct Case {
        const char* name;
        const char* detail;
        const char* attributes;
        Keys expected;
    };
    const Keys applied = {"a", "x", "b", "c"};
    const Keys unchanged = {"a", "b", "c"};
    const Case cases[] = {
        {"first piece agrees in five characters", "(model=CAM12345)", "model=\"CAM12,XY\"", applied},
        {"a later piece agrees", "(model=CAM12345)", "model=\"XY,CAM12999\"", applied},
        {"a piece shorter than five must agree to its end", "(model=CAM12345)", "model=\"CAM1\"", unchanged},
        {"a short piece equal to a short value", "(lens=fix)", "lens=\"zoom,fix\"", applied},
        {"the whole list agrees where no piece does", "(model=AB,CD)", "model=\"AB,CD\"", applied},
        {"a detail value longer than nine characters", "(model=CAM1234567890)", "model=\"CAM12\"", applied},
        {"the key is missing from the detail", "(model=CAM12345)", "lens=\"fixed\"", unchanged},
        {"the second attribute selects", "(model=CAM12345)(lens=fixed)", "model=\"XY\" lens=\"fixed\"", applied},
        {"both attributes select: applied once", "(model=CAM12345)(lens=fixed)", "model=\"CAM12\" lens=\"fixed\"",
         applied},
        {"an entry without attributes never applies", "(model=CAM12345)", "", unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergeResult out = merge(c.detail, kStyle, addXEntry(c.attributes));
        EXPECT_EQ(0, out.result);
        EXPECT_EQ(c.expected, tabKeys(out.style));
    }
}

TEST_F(StyleMerge, MissingDetailFieldIsTracedWithEmptyMatchBuffer)
{
    root.setDebugLevel(6);
    MergeResult out = merge("(model=CAM12345)", kStyle, addXEntry("lens=\"fixed\""));
    EXPECT_EQ(1, countOf(out.output, "modi_attr->Name()(lens), modi_attr->Value()(fixed) nVal()\n"));
    EXPECT_EQ((Keys{"a", "b", "c"}), tabKeys(out.style));
}

TEST_F(StyleMerge, Operations)
{
    struct Case {
        const char* name;
        const char* diversity;
        Keys expected;
    };
    const Case cases[] = {
        {"Delete", "<e m=\"1\"><Delete tab_key=\"b\"/></e>", {"a", "c"}},
        {"Delete of a key no tab carries", "<e m=\"1\"><Delete tab_key=\"zz\"/></e>", {"a", "b", "c"}},
        {"AddAfter the last tab", "<e m=\"1\"><AddAfter tab_key=\"c\"><tab key=\"x\"/></AddAfter></e>",
         {"a", "b", "c", "x"}},
        {"Modify keeps the place, takes the new key",
         "<e m=\"1\"><Modify tab_key=\"b\"><tab key=\"y\"/></Modify><Delete tab_key=\"b\"/></e>", {"a", "y", "c"}},
        {"Modify without new content changes nothing", "<e m=\"1\"><Modify tab_key=\"b\"/></e>", {"a", "b", "c"}},
        {"AddAfter without new content changes nothing", "<e m=\"1\"><AddAfter tab_key=\"b\"/></e>", {"a", "b", "c"}},
        {"only the first child is new content",
         "<e m=\"1\"><AddAfter tab_key=\"a\"><tab key=\"x\"/><tab key=\"z\"/></AddAfter></e>", {"a", "x", "b", "c"}},
        {"unknown and lower-case operation names",
         "<e m=\"1\"><Remove tab_key=\"a\"/><modify tab_key=\"b\"><tab key=\"y\"/></modify></e>", {"a", "b", "c"}},
        {"an operation without tab_key", "<e m=\"1\"><Delete/></e>", {"a", "b", "c"}},
        {"a later entry acts on what an earlier one added",
         "<e m=\"1\"><AddAfter tab_key=\"a\"><tab key=\"x\"/></AddAfter></e><e m=\"1\"><Delete tab_key=\"x\"/></e>",
         {"a", "b", "c"}},
        {"operations apply in document order",
         "<e m=\"1\"><Delete tab_key=\"a\"/><AddAfter tab_key=\"b\"><tab key=\"a\"/></AddAfter></e>", {"b", "a", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergeResult out = merge("(m=1)", kStyle, c.diversity);
        EXPECT_EQ(0, out.result);
        EXPECT_EQ(c.expected, tabKeys(out.style));
    }
}

TEST_F(StyleMerge, ModifyCopiesTheWholeNewTabAndOnlyTheFirstOfTwoTabsWithOneKey)
{
    const std::string style = "<s><tab key=\"b\" n=\"1\"/><tab key=\"b\" n=\"2\"/></s>";
    MergeResult out = merge("(m=1)", style,
                            "<e m=\"1\"><Modify tab_key=\"b\"><tab key=\"b\" n=\"3\"><p id=\"7\" value=\"9\"/></tab>"
                            "</Modify></e>");
    sensortest::XmlDocument doc;
    ASSERT_TRUE(sensortest::parseXml(out.style, doc));
    const auto& tabs = doc.root()->children;
    ASSERT_EQ(2u, tabs.size());
    EXPECT_EQ("3", tabs[0].get("n"));
    ASSERT_EQ(1u, tabs[0].children.size());
    EXPECT_EQ("9", tabs[0].children[0].get("value"));
    EXPECT_EQ("2", tabs[1].get("n"));
}

TEST_F(StyleMerge, MatchingEntryWithoutOperationsIsReportedAndSkipped)
{
    MergeResult out = merge("(m=1)", kStyle, "<e m=\"1\"/>" + addXEntry("m=\"1\""));
    EXPECT_EQ(1, countOf(out.output, "NULL != (node_second = node_first->FirstChildElement())   ~~~Assertion failed."));
    EXPECT_EQ((Keys{"a", "x", "b", "c"}), tabKeys(out.style));
}

// The helpers that choose and apply an entry report as the merge.
TEST_F(StyleMerge, StatementsOfTheMergeAreHeadedWithMergeStyle)
{
    root.setDebugLevel(6);
    MergeResult out = merge("(m=1)", kStyle, addXEntry("m=\"2\"") + "<e m=\"1\"/>" + addXEntry("m=\"1\""));
    const char* const parts[] = {
        "modi_attr->Name()(m), modi_attr->Value()(2) nVal(1)\n",              // an entry that does not apply
        "NULL != (node_second = node_first->FirstChildElement())   ~~~Assertion failed.",  // one without operations
        "modi_attr->Name()(m), modi_attr->Value()(1)\n",                      // one applied
    };
    for (const char* part : parts) {
        SCOPED_TRACE(part);
        EXPECT_EQ("mergeStyle", headerFunction(out.output, part)) << out.output;
    }
    EXPECT_EQ("mergeStyle", headerFunction(root.read("/mnt/mtd/log/SensorError.log"), "node_first->FirstChildElement()"));
}

TEST_F(StyleMerge, DiversityWithoutElementStillRewritesTheStyle)
{
    for (const char* diversity : {"", "<!-- nothing differs -->"}) {
        SCOPED_TRACE(diversity);
        root.remove(kMergeFile);
        MergeResult out = merge("(m=1)", kStyle, diversity);
        EXPECT_EQ(0, out.result);
        EXPECT_EQ(1, countOf(out.output, "NULL != (node_first = doc_style_div.RootElement())   ~~~Assertion failed."));
        EXPECT_EQ((Keys{"a", "b", "c"}), tabKeys(out.style));
        EXPECT_EQ(root.read(kMergeFile), out.style);
    }
}

TEST_F(StyleMerge, StyleThatDoesNotParseEndsEmpty)
{
    MergeResult out = merge("(m=1)", "<style><tab key=\"a\">", "<e m=\"1\"><Delete tab_key=\"a\"/></e>");
    EXPECT_EQ(0, out.result);
    EXPECT_EQ("", out.style);
    EXPECT_EQ(1, countOf(out.output, "doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)   ~~~Assertion failed."));
    EXPECT_EQ(1, countOf(out.output,
                         "NULL != (tab_node = doc_style->RootElement()->FirstChildElement())   ~~~Assertion failed."));
    EXPECT_EQ(1, countOf(out.output,
                         "loadFromFile(\"/tmp/merge_style.xml\", *ui_style, file_len) > 0   ~~~Assertion failed."));
}

// The parser reads a multi-byte character whole even when the text ends
// inside it: neither text may be read on past its terminator.
TEST_F(StyleMerge, TextsEndAtTheirTerminatorEvenInsideACharacter)
{
    const char style[] = "<style><tab key=\"a\"/>\xec\0x<tab key=\"beyond\"/></style>";
    const char diversity[] = "<e m=\"1\">\xec\0x<Delete tab_key=\"a\"/></e>";

    MergeResult cutStyle = merge("(m=1)", std::string(style, sizeof(style) - 1), "");
    EXPECT_EQ("", cutStyle.style);
    EXPECT_EQ(1, countOf(cutStyle.output, "doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)   ~~~Assertion failed."));

    MergeResult cutDiversity = merge("(m=1)", kStyle, std::string(diversity, sizeof(diversity) - 1));
    EXPECT_EQ((Keys{"a", "b", "c"}), tabKeys(cutDiversity.style));
    EXPECT_EQ(1, countOf(cutDiversity.output,
                         "doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8)   ~~~Assertion failed."));
}

TEST_F(StyleMerge, StyleWithoutRootOrTabsIsReportedAndKept)
{
    const char* const report = "NULL != (tab_node = doc_style->RootElement()->FirstChildElement())   ~~~Assertion failed.";
    MergeResult noRoot = merge("(m=1)", "<!-- no settings -->", "<e m=\"1\"><Delete tab_key=\"a\"/></e>");
    EXPECT_EQ(1, countOf(noRoot.output, report));
    EXPECT_NE(std::string::npos, noRoot.style.find("<!-- no settings -->"));

    MergeResult noTab = merge("(m=1)", "<style/>", "<e m=\"1\"><AddAfter tab_key=\"a\"><tab key=\"x\"/></AddAfter></e>");
    EXPECT_EQ(1, countOf(noTab.output, report));
    EXPECT_EQ(Keys{}, tabKeys(noTab.style));
    EXPECT_NE(std::string::npos, noTab.style.find("<style />"));
}

TEST_F(StyleMerge, MergeFileHoldsExactlyTheNewStyle)
{
    ASSERT_FALSE(root.exists("/tmp"));
    MergeResult out = merge("(m=1)", "<?xml version=\"1.0\" ?>" + std::string(kStyle),
                            "<e m=\"1\"><Delete tab_key=\"c\"/></e>");
    ASSERT_TRUE(root.exists(kMergeFile));
    EXPECT_EQ(root.read(kMergeFile), out.style);
    EXPECT_EQ((Keys{"a", "b"}), tabKeys(out.style));
    EXPECT_NE(std::string::npos, out.style.find("<?xml version=\"1.0\" ?>"));
}

TEST_F(StyleMerge, UnwritableMergeFileStillGivesTheMergedStyle)
{
    root.write("/tmp", "a file where the folder should be");
    MergeResult out = merge("(m=1)", kStyle, "<e m=\"1\"><Delete tab_key=\"a\"/></e>");
    EXPECT_EQ(0, out.result);
    EXPECT_EQ(1, countOf(out.output, "doc_style.SaveFile(\"/tmp/merge_style.xml\")   ~~~Assertion failed."));
    EXPECT_EQ((Keys{"b", "c"}), tabKeys(out.style));
}

// Every controller saves its merge to the same file: merges on two threads
// must each get their own style back.
TEST_F(StyleMerge, ConcurrentMergesKeepTheirOwnResults)
{
    const int kRounds = 40;
    auto run = [](const std::string& key, std::vector<Keys>& results) {
        const std::string style = "<s><tab key=\"" + key + "\"/><tab key=\"end\"/></s>";
        for (int i = 0; i < kRounds; ++i) {
            ModuleConfig module = moduleWithDetail("(m=1)");
            char* szStyle = strdup(style.c_str());
            char diversity[] = "<e m=\"0\"/>";
            mergeStyle(&module, &szStyle, diversity);
            results.push_back(tabKeys(szStyle));
            free(szStyle);
        }
    };
    std::vector<Keys> left;
    std::vector<Keys> right;
    std::thread t1(run, "left", std::ref(left));
    std::thread t2(run, "right", std::ref(right));
    t1.join();
    t2.join();
    ASSERT_EQ(static_cast<size_t>(kRounds), left.size());
    ASSERT_EQ(static_cast<size_t>(kRounds), right.size());
    for (int i = 0; i < kRounds; ++i) {
        EXPECT_EQ((Keys{"left", "end"}), left[i]);
        EXPECT_EQ((Keys{"right", "end"}), right[i]);
    }
}

}  // namespace
