// The style check at init: each setting element of a hand-edited style that
// reads otherwise than it says is named in the error log, and the style is
// read as before.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostHarness.h"

using sensortest::HostHarness;
using sensortest::HostSetup;

namespace {

const char* const kStyleFile = "/hd1/moduleConfig/sensorConfig/style/Style.xml";
const char* const kErrorLog = "/mnt/mtd/log/SensorError.log";
// Has to match the element in the sample style character for character, because replaced() finds
// it by plain text search.
const char* const kBrightness =
    "<param id=\"34\" value=\"50\" type=\"slider\" min=\"0\" max=\"100\" step=\"1\" label=\"Brightness\"/>";

// The error log's style findings, without time stamps and tags.
std::vector<std::string> findings(const HostHarness& host)
{
    std::vector<std::string> out;
    // A log that was never written counts as no findings, so a clean start and an absent file give
    // the same empty result.
    if (!host.root().exists(kErrorLog))
        return out;
    const std::string log = host.root().read(kErrorLog);
    const std::string mark = "] style: ";
    // Each finding runs from just after the mark to the end of its line. On a last line without a
    // newline, find gives npos and the huge length is cut to what is left of the log.
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        const size_t start = at + mark.size();
        out.push_back(log.substr(start, log.find('\n', start) - start));
    }
    return out;
}

// Swaps the first occurrence only. If the text is absent the test is marked failed and the text
// comes back unchanged, since replace at npos would throw instead.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

}  // namespace

TEST(StyleCheck, SampleStylesHaveNoFindings)
{
    // A new harness for each machine, so one machine's log can't add to the findings of the next.
    for (const char* machine : {"box", "dome", "thermal", "lpr"}) {
        HostHarness host(HostSetup().onMachine(machine).withSampleModule());
        ASSERT_TRUE(host.initialised()) << machine;
        EXPECT_EQ(findings(host), std::vector<std::string>()) << machine;
    }
}

TEST(StyleCheck, EachWrongElementIsNamedWithWhatIsWrong)
{
    struct Case {
        const char* replacement;  // for the brightness element
        const char* finding;
    };
    // Every replacement below keeps id 34 and the label Brightness, so this one prefix fits all
    // the findings.
    const std::string inTab = "<param id=\"34\" label=\"Brightness\"> in tab \"image\": ";
    // Each case expects exactly one finding, even where the wrong value upsets another check: max
    // "1e3" is read as 1, which puts value 50 above it, yet only the max is named.
    const Case cases[] = {
        {"<param id=\"34\" value=\"50\" type=\"slider\" min=\"100\" max=\"0\" label=\"Brightness\"/>",
         "min 100 is above max 0"},
        {"<param id=\"34\" value=\"abc\" type=\"slider\" min=\"0\" max=\"100\" label=\"Brightness\"/>",
         "value \"abc\" is not a whole number (read as 0)"},
        {"<param id=\"34\" value=\"50\" type=\"slider\" min=\"0\" max=\"1e3\" label=\"Brightness\"/>",
         "max \"1e3\" is not a whole number (read as 1)"},
        {"<param id=\"34\" value=\"150\" type=\"slider\" min=\"0\" max=\"100\" label=\"Brightness\"/>",
         "value 150 is outside 0..100"},
        {"<param id=\"34\" value=\"50\" type=\"slider\" min=\"0\" max=\"100\" step=\"0\" label=\"Brightness\"/>",
         "step 0 is not above 0"},
        {"<param id=\"34\" value=\"0\" type=\"combo\" label=\"Brightness\"><item index=\"0\"/><item index=\"0\"/></param>",
         "item index 0 is given twice"},
        {"<param id=\"34\" type=\"slider\" min=\"0\" max=\"100\" label=\"Brightness\"/>",
         "it has an id but no value, so it is no setting: the factory set and the page leave it out"},
    };
    for (const Case& c : cases) {
        // Created but not started, because the style has to be edited before init reads and checks
        // it.
        HostHarness host(HostSetup().createOnly());
        host.root().write(kStyleFile, replaced(host.root().read(kStyleFile), kBrightness, c.replacement));
        ASSERT_TRUE(host.start()) << c.replacement;
        EXPECT_EQ(findings(host), std::vector<std::string>{inTab + c.finding}) << c.replacement;
    }
}

TEST(StyleCheck, ASecondSettingOfOneIdIsNamedAndBothRowsStayAsBefore)
{
    HostHarness host(HostSetup().createOnly());
    const std::string sharpness =
        "<param id=\"2321\" value=\"50\" type=\"slider\" min=\"0\" max=\"100\" step=\"1\" label=\"Sharpness\"/>";
    // Takes the place of the sharpness element but carries the brightness id, so the label tells
    // the two apart in the finding.
    const std::string twice =
        "<param id=\"34\" value=\"70\" type=\"slider\" min=\"0\" max=\"100\" step=\"1\" label=\"Sharpness\"/>";
    host.root().write(kStyleFile, replaced(host.root().read(kStyleFile), sharpness, twice));
    ASSERT_TRUE(host.start());
    EXPECT_EQ(findings(host),
              std::vector<std::string>{"<param id=\"34\" label=\"Sharpness\"> in tab \"image\": id 34 is already "
                                       "the setting <param id=\"34\" label=\"Brightness\"> in tab \"image\""});
    // The check reports; the factory set still holds both rows.
    size_t rows = 0;
    // Schemes count from 0, so the row at schemeSum() is the one after the last scheme: the
    // factory set.
    for (const auto& record : host.row(host.schemeSum()))
        rows += record.first == 34u ? 1 : 0;
    EXPECT_EQ(rows, 2u);
}

TEST(StyleCheck, AValueThatIsNoNumberIsStillReadAsBefore)
{
    HostHarness host(HostSetup().createOnly());
    host.root().write(kStyleFile, replaced(host.root().read(kStyleFile), kBrightness,
                                           "<param id=\"34\" value=\"12abc\" type=\"slider\" min=\"0\" "
                                           "max=\"100\" label=\"Brightness\"/>"));
    ASSERT_TRUE(host.start());
    // Starts at a value that neither a full nor a failed number read would give, so a 12 can only
    // come from the stored row.
    s32 value = -1;
    ASSERT_TRUE(host.storedIn(host.schemeSum(), 34, value));
    EXPECT_EQ(value, 12);
    // The leading digits give 12, which lies within 0..100, so no range finding joins the one
    // about the number.
    EXPECT_EQ(findings(host).size(), 1u);
}
