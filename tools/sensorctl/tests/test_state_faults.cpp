// sensorctl on state that is damaged, edited by hand or cannot be written:
// every fault is named, and nothing that failed is reported as done.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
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

const char* const kParameterFolder = "mnt/mtd/code/config_file";

// A state folder that the tool, run unprivileged, cannot write: as root the
// tool runs as nobody and the tree stays root's; otherwise its parameter
// folder is made read-only for the test's length. Everything stays readable.
class UnwritableState {
public:
    explicit UnwritableState(const ToolHome& home) : m_folder(home.file(kParameterFolder))
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(home.state(), ec); !ec && it != fs::end(it); it.increment(ec))
            fs::permissions(it->path(), fs::perms::group_read | fs::perms::others_read, fs::perm_options::add, ec);
        for (auto it = fs::recursive_directory_iterator(home.state(), ec); !ec && it != fs::end(it); it.increment(ec))
            if (it->is_directory())
                fs::permissions(it->path(), fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add,
                                ec);
        if (geteuid() != 0)
            chmod(m_folder.c_str(), 0555);
    }
    ~UnwritableState() { chmod(m_folder.c_str(), 0755); }

private:
    std::string m_folder;
};

TEST(SensorctlReadOnlyState, ReadsWorkAndChangesNameTheFolderThatCannotBeWritten)
{
    ToolHome home;
    ASSERT_EQ(home.run({"set", "brightness=44"}).status, 0);
    const auto before = home.savedFiles();
    UnwritableState unwritable(home);
    for (const std::vector<std::string>& read :
         {std::vector<std::string>{"get", "brightness"}, {"show", "--tab", "image"}, {"ranges", "brightness"}}) {
        ToolResult run = home.runUnprivileged(read);
        EXPECT_EQ(run.status, 0) << read[0] << ": " << run.err;
        EXPECT_TRUE(read[0] == "ranges" || run.out.find("44") != std::string::npos) << read[0] << ": " << run.out;
    }
    const std::string folder = "the parameter folder " + home.file(kParameterFolder) + " cannot be written";
    ToolResult set = home.runUnprivileged({"set", "brightness=45"});
    EXPECT_EQ(set.status, 1);
    EXPECT_NE(set.err.find("not set: " + folder), std::string::npos) << set.err;
    // A reset that cannot delete the files fails, with the reason, and changes nothing.
    ToolResult reset = home.runUnprivileged({"--yes", "reset"});
    EXPECT_EQ(reset.status, 1);
    EXPECT_NE(reset.err.find("not reset: " + folder), std::string::npos) << reset.err;
    EXPECT_EQ(reset.out.find("back to factory settings"), std::string::npos) << reset.out;
    EXPECT_EQ(home.savedFiles(), before);
}

TEST(SensorctlBrokenState, ResetIsTheFixForAnEmptyOrCutParameterFile)
{
    struct Damage {
        const char* what;
        std::string content;
        std::string message;
    };
    const Damage cases[] = {
        {"empty", "", "sensor1.cfg is empty"},
        {"cut", "12345678", "sensor1.cfg holds 8 bytes"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        ToolHome home;
        ASSERT_EQ(home.run({"set", "brightness=44"}).status, 0);
        const std::string file = home.file(std::string(kParameterFolder) + "/sensor1.cfg");
        const std::string whole = sensorctl_test::readFile(file);
        sensorctl_test::writeFile(file, d.content);
        ToolResult get = home.run({"get", "brightness"});
        EXPECT_EQ(get.status, 1);
        EXPECT_NE(get.err.find(d.message), std::string::npos) << get.err;
        EXPECT_NE(get.err.find("sensorctl reset --yes"), std::string::npos) << get.err;
        ToolResult reset = home.run({"--yes", "reset"});
        EXPECT_EQ(reset.status, 0) << reset.err;
        EXPECT_EQ(sensorctl_test::readFile(file), whole);  // made again from the factory set
        ToolResult after = home.run({"get", "brightness"});
        EXPECT_EQ(after.status, 0) << after.err;
        EXPECT_NE(after.out.find("50"), std::string::npos) << after.out;
    }
}

TEST(SensorctlBadInput, ATimeWindowFlushWouldRefuseIsRefusedWhereItIsSet)
{
    struct Window {
        std::vector<std::string> args;
        std::string fields;
    };
    const Window cases[] = {
        {{"set", "scheme_start_hour=24", "scheme_start_min=30"}, "its start (scheme_start_hour, scheme_start_min) is past 24:00"},
        {{"set", "scheme_end_hour=24", "scheme_end_min=1"}, "its end (scheme_end_hour, scheme_end_min) is past 24:00"},
        {{"set", "scheme_start_hour=8", "scheme_start_min=0", "scheme_end_hour=8", "scheme_end_min=0"},
         "must start before it ends (scheme_start_hour, scheme_start_min, scheme_end_hour, scheme_end_min"},
    };
    ToolHome home;
    ASSERT_EQ(home.run({"scheme", "1"}).status, 0);
    const auto before = home.savedFiles();
    for (const Window& w : cases) {
        ToolResult run = home.run(w.args);
        EXPECT_EQ(run.status, 2) << w.fields;
        EXPECT_NE(run.err.find(w.fields), std::string::npos) << run.err;
    }
    EXPECT_EQ(home.savedFiles(), before);
    ToolResult good = home.run({"set", "scheme_start_hour=8", "scheme_end_hour=18"});
    EXPECT_EQ(good.status, 0) << good.err;
}

}  // namespace
