// sensorctl on state that is damaged, edited by hand or cannot be written:
// every fault is named, and nothing that failed is reported as done.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ToolRun.h"

using nlohmann::json;
using sensorctl_test::ToolHome;
using sensorctl_test::ToolResult;

namespace {

const char* const kStyle = "hd1/moduleConfig/sensorConfig/style/Style.xml";

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The sample box style with a range upside down, a value that is no number
// and an id given twice.
void breakStyle(const ToolHome& home)
{
    std::string style = sensorctl_test::readFile(home.file(kStyle));
    style = replaced(style, "<param id=\"34\" value=\"50\" type=\"slider\" min=\"0\" max=\"100\"",
                     "<param id=\"34\" value=\"50\" type=\"slider\" min=\"100\" max=\"0\"");
    style = replaced(style, "<param id=\"2337\" value=\"50\"", "<param id=\"2337\" value=\"abc\"");
    style = replaced(style, "<param id=\"2321\" value=\"50\"", "<param id=\"34\" value=\"50\"");
    sensorctl_test::writeFile(home.file(kStyle), style);
}

TEST(SensorctlStyleCheck, NamesEachWrongElementAndWhatThePageLeavesOut)
{
    ToolHome home;
    ToolResult clean = home.run({"check", "style"});
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_NE(clean.out.find("no findings"), std::string::npos) << clean.out;

    breakStyle(home);
    ToolResult run = home.run({"check", "style"});
    EXPECT_EQ(run.status, 1);
    for (const char* finding :
         {"<param id=\"34\" label=\"Brightness\"> in tab \"image\": min 100 is above max 0",
          "<param id=\"2337\" label=\"Saturation\"> in tab \"image\": value \"abc\" is not a whole number (read as 0)",
          "<param id=\"34\" label=\"Sharpness\"> in tab \"image\": id 34 is already the setting <param id=\"34\" "
          "label=\"Brightness\">",
          "page: the setting \"Saturation\" (id=\"2337\") is left off the page: its value \"abc\" is no whole number",
          "page: the setting \"Sharpness\" (id=\"34\") has the id of \"Brightness\": the page shows both"})
        EXPECT_NE(run.out.find(finding), std::string::npos) << finding << "\n" << run.out;
    EXPECT_NE(run.err.find("has 5 findings"), std::string::npos) << run.err;

    // The same findings for scripts.
    ToolResult data = home.run({"--json", "check", "style"});
    json findings = json::parse(data.out, nullptr, false)["findings"];
    EXPECT_EQ(findings.size(), 5u) << data.out;
}

}  // namespace
