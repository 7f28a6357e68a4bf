// sensorctl as its users drive it: exit statuses, output, the files it
// leaves, one run after another.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ToolRun.h"

using nlohmann::json;
using sensorctl_test::ToolResult;
using sensorctl_test::ToolHome;

namespace {

json parsed(const ToolResult& run)
{
    json value = json::parse(run.out, nullptr, false);
    EXPECT_FALSE(value.is_discarded()) << "stdout is not JSON:\n" << run.out;
    return value;
}

// Whatever the command, the library's own prints never reach stdout.
void expectNoLibraryOutput(const ToolResult& run)
{
    for (const char* trace : {"[sensor", "@@ out_Parameters", "cmd=", "\033[0m\033["})
        EXPECT_EQ(run.out.find(trace), std::string::npos) << "library output on stdout:\n" << run.out;
}

// One run of the tool and what it must answer: the exit status and a text
// that stdout (or, for refusals, stderr) contains.
struct Case {
    std::vector<std::string> args;
    int status;
    std::string text;
};

std::string commandLine(const std::vector<std::string>& args)
{
    std::string line = "sensorctl";
    for (const std::string& arg : args)
        line += " " + arg;
    return line;
}

// The JSON objects of a stream of JSON lines (watch --json); other lines are skipped.
std::vector<json> jsonLines(const std::string& text)
{
    std::vector<json> events;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        json event = json::parse(line, nullptr, false);
        if (event.is_object())
            events.push_back(event);
    }
    return events;
}

TEST(SensorctlCommands, AnswerWithStatusAndOutput)
{
    ToolHome home;
    const Case cases[] = {
        {{"get", "brightness"}, 0, "brightness  34   50"},
        {{"get", "34", "Exposure mode", "KEY_DN_MODE"}, 0, "expose_mode  16   0 (Auto)"},
        {{"set", "brightness=60", "exposure_mode=manual"}, 0, "expose_mode  16   1 (Manual)"},
        {{"get", "brightness", "expose_mode"}, 0, "brightness   34   60"},
        {{"set", "fixed_shutter=1/50"}, 0, "fix_shutter  50   10 (1/50)"},
        {{"set", "brightness=60"}, 0, "unchanged"},
        {{"ranges", "brightness"}, 0, "page:       0..100, default 50"},
        {{"ranges", "max_shutter"}, 0, "library:    2 4 6 8 10 12 14 16 18 20, default 8"},
        {{"show", "--tab", "exposure"}, 0, "16    expose_mode  Exposure mode      1 (Manual)"},
        {{"scheme", "2"}, 0, "box channel 1, scheme 2"},
        {{"scheme"}, 0, "scheme 2"},
        {{"mode"}, 0, "automatic scheme switching: on (scheme mode normal)"},
        {{"set", "scheme_mode=day_night"}, 0, "this is scheme 2's, kept but of no effect ('scheme 0' first)"},
        {{"flush"}, 0, "saved scheme 2"},
        {{"version"}, 0, "parameter files  layout 8"},
        {{"lamp", "ir", "on"}, 0, "infrared lamp     on"},
        {{"shutter", "get"}, 0, "shutter_index = 3"},
        {{"shutter"}, 0, "max shutter    8 (1/25)"},  // its status, as lens and lamp show theirs
        // The factory scheme puts the lens at the wide end and the nearest focus.
        {{"lens", "zoom", "in"}, 0, "zoom_position = 1024"},
        {{"lens", "focus", "far"}, 0, "focus_position = 50"},
        {{"get", "mz_position", "mf_position"}, 0, "mf_position  1552  50"},  // the settings follow the lens
        {{"set", "zoom_in=1"}, 0, "mz_position (1568) follows the lens: 2048"},
        {{"scheme", "4"}, 0, "the factory set"},
        {{"set", "brightness=61"}, 0, "the change is applied but not kept"},
        {{"scheme", "2"}, 0, "scheme 2"},
        {{"profiles"}, 0, "thermal"},
        {{"--color", "always", "get", "brightness"}, 0, "\033[1mSETTING\033[0m"},
        {{"get", "brightness"}, 0, "SETTING     KEY"},  // not a terminal: no colour
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandLine(c.args));
        ToolResult run = home.run(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.out.find(c.text), std::string::npos) << run.out;
        expectNoLibraryOutput(run);
    }
}

TEST(SensorctlCommands, JsonForScripts)
{
    ToolHome home;
    ASSERT_EQ(home.run({"set", "brightness=70"}).status, 0);
    json show = parsed(home.run({"--json", "show"}));
    ASSERT_TRUE(show["settings"].is_array());
    bool found = false;
    for (const json& setting : show["settings"]) {
        if (setting["key"] == 34) {
            found = true;
            EXPECT_EQ(setting["name"], "brightness");
            EXPECT_EQ(setting["value"], 70);
            EXPECT_EQ(setting["page"]["min"], 0);
            EXPECT_EQ(setting["page"]["max"], 100);
        }
        // The box module's detail says pano=0: no panorama settings on its page.
        EXPECT_LT(setting["key"].get<int>(), 9000) << setting.dump();
    }
    EXPECT_TRUE(found);

    json got = parsed(home.run({"get", "expose_mode", "--json"}));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["item"], "Auto");

    // Library traces asked for go to stderr; stdout stays JSON.
    ToolResult traced = home.run({"--json", "--trace", "7", "get", "brightness"});
    EXPECT_EQ(parsed(traced)[0]["value"], 70);
    EXPECT_NE(traced.err.find("[sensor dbg]"), std::string::npos);
    EXPECT_FALSE(std::ifstream(home.file("mnt/mtd/sign/Debug.sign")).good()) << "the sign file outlived the session";
}

// The library colours its statements; the tool's colour rule decides whether
// the escapes reach the trace's destination (here a file, as with 2>FILE).
TEST(SensorctlTrace, ColourFollowsTheColourRule)
{
    ToolHome home;
    const std::string escape = "\033[";
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        bool coloured;
    } cases[] = {
        {{"--trace", "7", "get", "brightness"}, {}, false},
        {{"--color", "never", "--trace", "7", "get", "brightness"}, {}, false},
        {{"--color", "always", "--trace", "7", "get", "brightness"}, {}, true},
        {{"--color", "always", "--trace", "7", "get", "brightness"}, {{"NO_COLOR", "1"}}, true},
    };
    for (const Case& c : cases) {
        ToolResult run = home.run(c.args, "", c.env);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("[sensor dbg] file:"), std::string::npos) << "the trace lost its text";
        EXPECT_EQ(run.err.find(escape) != std::string::npos, c.coloured) << c.args[1];
        EXPECT_EQ(run.out.find("[sensor"), std::string::npos) << run.out;
    }
}

TEST(SensorctlState, PersistsFromOneRunToTheNext)
{
    ToolHome home;
    ASSERT_EQ(home.run({"scheme", "1"}).status, 0);
    ASSERT_EQ(home.run({"set", "brightness=42", "mirror=1"}).status, 0);
    ToolResult next = home.run({"--json", "get", "brightness", "mirror"});
    json values = parsed(next);
    EXPECT_EQ(values[0]["value"], 42);
    EXPECT_EQ(values[1]["value"], 1);
    EXPECT_NE(home.run({"scheme"}).out.find("scheme 1"), std::string::npos);
    // Scheme 0 was not touched.
    ASSERT_EQ(home.run({"scheme", "0"}).status, 0);
    EXPECT_EQ(parsed(home.run({"--json", "get", "brightness"}))[0]["value"], 50);

    // The calls of the last command are kept for the next run's `log`.
    ToolResult log = home.run({"log", "--last"});
    EXPECT_EQ(log.status, 0);
    EXPECT_NE(log.out.find("calls of: sensorctl --json get brightness"), std::string::npos) << log.out;

    ASSERT_EQ(home.run({"wipe", "--yes"}).status, 0);
    EXPECT_EQ(parsed(home.run({"--json", "get", "brightness"}))[0]["value"], 50);
}

// The lens stays where a run left it, and the position settings say where
// that is, run after run.
TEST(SensorctlState, TheLensKeepsItsPlaceBetweenRuns)
{
    ToolHome home;
    auto lens = [&](std::vector<std::string> words) {
        words.insert(words.begin(), {"--profile", "dome", "--json", "lens"});
        ToolResult run = home.run(words);
        EXPECT_EQ(run.status, 0) << run.err;
        return parsed(run);
    };
    EXPECT_EQ(lens({"zoom", "in"})["zoom_position"], 1024);
    EXPECT_EQ(lens({"zoom", "in"})["zoom_position"], 2048);
    EXPECT_EQ(lens({"focus", "far"})["focus_position"], 50);
    EXPECT_EQ(lens({"focus", "far"})["focus_position"], 100);
    json now = lens({});
    EXPECT_EQ(now["zoom_position"], 2048);
    EXPECT_EQ(now["focus"], 100);
    json settings = parsed(home.run({"--profile", "dome", "--json", "get", "mz_position", "mf_position"}));
    EXPECT_EQ(settings[0]["value"], 2048);
    EXPECT_EQ(settings[1]["value"], 100);
    // A factory reset moves the lens to the factory positions, and there it stays.
    ASSERT_EQ(home.run({"--profile", "dome", "reset", "--yes"}).status, 0);
    EXPECT_EQ(lens({})["zoom_position"], 0);
}

TEST(SensorctlState, ProfilesKeepTheirOwnFolders)
{
    ToolHome home;
    ASSERT_EQ(home.run({"--profile", "dome", "set", "brightness=33"}).status, 0);
    EXPECT_EQ(parsed(home.run({"--json", "get", "brightness"}))[0]["value"], 50);
    EXPECT_EQ(parsed(home.run({"--json", "--profile", "dome", "get", "brightness"}))[0]["value"], 33);
    // The double-sensor device drives its thermal sensor as channel 2.
    ToolResult thermal = home.run({"--profile", "thermal", "--json", "show"});
    EXPECT_EQ(parsed(thermal)["channel"], 2);
    EXPECT_EQ(home.run({"--profile", "thermal", "--channel", "1", "show"}).status, 2);
}

// The keys whose processor command is not their own number: the log names
// what the library really sent, so the tool's table cannot drift from it.
TEST(SensorctlCommands, LogNamesTheCommandsSent)
{
    ToolHome home;
    ToolResult run = home.run({"shell"}, "set white_switch=1 iris_size=1 sensor_fps=1\nlog --last --json\n");
    ASSERT_EQ(run.status, 0) << run.err;
    size_t start = run.out.find("[\n");
    ASSERT_NE(start, std::string::npos) << run.out;
    json calls = json::parse(run.out.substr(start));
    std::map<int, std::string> sent;
    for (const json& call : calls)
        if (call["kind"] == "set")
            sent[call["command"].get<int>()] = call["name"].get<std::string>();
    EXPECT_EQ(sent[168], "white_switch");
    EXPECT_EQ(sent[85], "iris_size");
    EXPECT_EQ(sent[2464], "sensor_fps");
}

TEST(SensorctlShell, DrivenThroughAPipe)
{
    ToolHome home;
    std::string script =
        "get brightness\n"
        "set brightness=61\n"
        "revert\n"
        "get brightness\n"
        "set brightness=62 contrast=40\n"
        "flush\n"
        "set brightness=63\n"
        "bogus\n"
        "set brightness=500\n"
        "get brightness\n";
    ToolResult run = home.run({"shell"}, script);
    EXPECT_NE(run.out.find("brightness  34   50"), std::string::npos) << run.out;  // revert went back to the file
    EXPECT_NE(run.out.find("saved scheme 0"), std::string::npos);
    EXPECT_NE(run.out.find("brightness  34   63"), std::string::npos);
    EXPECT_NE(run.err.find("bogus"), std::string::npos);
    EXPECT_NE(run.err.find("500 is outside 0..100"), std::string::npos) << run.err;
    expectNoLibraryOutput(run);
    // Only the flushed values outlive the shell, and it says so as it ends.
    EXPECT_NE(run.err.find("channel 1, scheme 0: changes not saved are lost now"), std::string::npos) << run.err;
    json values = parsed(home.run({"--json", "get", "brightness", "contrast"}));
    EXPECT_EQ(values[0]["value"], 62);
    EXPECT_EQ(values[1]["value"], 40);
    // Nothing to lose, nothing said.
    ToolResult saved = home.run({"shell"}, "set brightness=64\nflush\n");
    EXPECT_EQ(saved.err.find("not saved"), std::string::npos) << saved.err;
}

TEST(SensorctlWatch, SeesAScheduleSwitchOnAFastClock)
{
    ToolHome home;
    // Scheme 1 from 08:00 to 18:00, chosen by time.
    std::string script =
        "scheme 1\n"
        "set scheme_start_hour=8 scheme_start_min=0 scheme_end_hour=18 scheme_end_min=0 brightness=77\n"
        "flush\n"
        "scheme 0\n"
        "set scheme_mode=schedule\n"
        "flush\n";
    ASSERT_EQ(home.run({"shell"}, script, {{"SENSOR_CLOCK", "07:00"}}).status, 0);
    // 07:58 at 600 times: 08:00 comes after about a fifth of a second.
    ToolResult watch = home.run({"--json", "watch", "--clock", "07:58", "--speed", "600", "--duration", "3"});
    ASSERT_EQ(watch.status, 0) << watch.err;
    bool switched = false, brightnessSent = false;
    for (const json& event : jsonLines(watch.out)) {
        if (event.value("event", "") == "switch" && event["to"] == 1)
            switched = true;
        if (event.value("event", "") == "record" && event.value("name", "") == "brightness" && event["value"] == 77)
            brightnessSent = true;
    }
    EXPECT_TRUE(switched) << watch.out;
    EXPECT_TRUE(brightnessSent) << watch.out;
    // The summary's hour is the fast clock's, and says so.
    std::vector<json> events = jsonLines(watch.out);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().value("hour", ""), "simulated") << watch.out;
    ToolResult shown = home.run({"watch", "--clock", "07:58", "--speed", "600", "--duration", "1"});
    EXPECT_NE(shown.out.find("in the last simulated hour, the clock at 600 times the real speed"), std::string::npos)
        << shown.out;
}

// Light that falls and rises again and again: every crossing switches, and
// more than a few switches in an hour is hunting.
TEST(SensorctlWatch, WarnsWhenTheChannelHuntsBetweenDayAndNight)
{
    ToolHome home;
    ASSERT_EQ(home.run({"set", "scheme_mode=day_night", "brightness=70"}).status, 0);
    ToolResult watch =
        home.run({"--json", "watch", "--light-ramp", "100:10:1:100:1:10:1:100:1:10:1", "--duration", "6"});
    ASSERT_EQ(watch.status, 0) << watch.err;
    size_t switches = 0;
    bool hunting = false;
    for (const json& event : jsonLines(watch.out)) {
        switches += event.value("event", "") == "switch";
        hunting |= event.value("event", "") == "hunting";
    }
    EXPECT_GE(switches, 4u) << watch.out;
    EXPECT_TRUE(hunting) << watch.out;
}

// A shell's watches on the real clock count their switches in one hour: the
// dawn watch knows of the dusk watch's switch. A fast clock's hour is the
// watch's own, so a simulated day never looks like hunting to a later watch.
TEST(SensorctlWatch, ShellWatchesOnTheRealClockCountTogether)
{
    ToolHome home;
    std::string script =
        "set scheme_mode=day_night\n"
        "watch --light 5 --duration 2.5\n"
        "watch --light 100 --duration 2.5\n"
        "watch --light 5 --speed 60 --duration 2.5\n"
        "watch --light 100 --duration 2.5\n";
    ToolResult run = home.run({"--json", "shell"}, script);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<int> switches, ends;
    for (const json& event : jsonLines(run.out)) {
        if (event.value("event", "") == "switch")
            switches.push_back(event["last_hour"]);
        if (event.value("event", "") == "end")
            ends.push_back(event["last_hour"]);
    }
    EXPECT_EQ(switches, (std::vector<int>{1, 2, 1, 3})) << run.out;
    EXPECT_EQ(ends, (std::vector<int>{1, 2, 1, 3})) << run.out;
}

TEST(SensorctlBadInput, RefusedWithoutTouchingSavedFiles)
{
    ToolHome home;
    ASSERT_EQ(home.run({"set", "brightness=55"}).status, 0);
    const auto before = home.savedFiles();
    ASSERT_FALSE(before.empty());
    const Case cases[] = {
        {{"set", "brightness=150"}, 2, "150 is outside 0..100"},
        {{"set", "brightness=99999999999"}, 2, "does not fit in a 32-bit value"},
        {{"set", "brightness=abc"}, 2, "'abc' is not a number"},
        {{"set", "brightness="}, 2, "is not NAME=VALUE"},
        {{"set", "(34,"}, 2, "is not NAME=VALUE"},
        {{"set", "abc=5"}, 2, "unknown setting 'abc'"},
        {{"set", "brightnes=5"}, 2, "did you mean brightness"},
        {{"set", "exposure_mode=7"}, 2, "7 is not one of 0 Auto"},
        {{"set", "contrast=40", "brightness=101"}, 2, "101 is outside"},
        {{"set", "pano_yaw_1=3"}, 2, "not a setting of this channel"},
        {{"get", "(abc,1)"}, 2, "unknown setting"},
        {{"get", ""}, 2, "unknown setting"},
        {{"scheme", "x"}, 2, "whole number"},
        {{"scheme", "-1"}, 2, "does not exist"},
        {{"scheme", "5"}, 2, "does not exist"},
        {{"mode", "maybe"}, 2, "on or off"},
        {{"lens", "focus", "set", "9000"}, 2, "the focus position is 0..3000, not 9000"},
        {{"lens", "zoom", "set", "-1"}, 2, "the zoom position is 0..31424, not -1"},
        {{"show", "--tab", "nosuch"}, 2, "no tab 'nosuch'"},
        {{"--profile", "nosuch", "get", "brightness"}, 2, "unknown profile 'nosuch'"},
        {{"--channel", "3", "get", "brightness"}, 2, "no channel 3"},
        {{"nosuch"}, 2, "unknown command 'nosuch'"},
        {{"shel"}, 2, "did you mean shell"},
        {{"reset"}, 2, "--yes"},
        {{"watch", "--clock", "25:00"}, 2, "HH:MM"},
        {{"watch", "--light-ramp", "100:x:3"}, 2, "--light-ramp wants"},
        {{"shutter", "set", "99"}, 1, "not in the processor's list"},
        {{"--root", home.file("mnt/mtd/code/config_file/sensor0.cfg") + "/state", "get", "brightness"}, 1,
         "cannot create the state folder"},
        {{"--root", home.file("hd1"), "get", "brightness"}, 2, "was not made by sensorctl"},
        {{"--root", home.file("hd1"), "wipe", "--yes"}, 2, "was not made by sensorctl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandLine(c.args));
        ToolResult run = home.run(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.text), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line: " << run.err;
        EXPECT_EQ(home.savedFiles(), before);
    }
}

// The tour scripts/demo shows: every step does what its title says, on a
// state of its own that it removes, and the user's own state is not made.
TEST(SensorctlDemo, TourRunsOnAStateOfItsOwn)
{
    ToolHome home;
    std::string tmp = home.dir() + "/demo-tmp";
    std::filesystem::create_directories(tmp);
    ToolResult run = home.run({"demo"}, "", {{"TMPDIR", tmp}});
    EXPECT_EQ(run.status, 0) << run.err;
    // The one refusal of the tour, and nothing else on stderr.
    EXPECT_NE(run.err.find("150 is outside 0..100"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    expectNoLibraryOutput(run);
    size_t dusk = run.out.find("scheme 0 -> 1 (automatic");
    size_t dawn = run.out.find("scheme 1 -> 0 (automatic");
    size_t reverted = run.out.find("brightness  34   60", run.out.find("> revert"));
    size_t factory = run.out.find("brightness  34   50", run.out.find("> reset"));
    EXPECT_NE(dusk, std::string::npos) << run.out;
    EXPECT_NE(dawn, std::string::npos) << run.out;
    EXPECT_NE(reverted, std::string::npos) << run.out;
    EXPECT_NE(factory, std::string::npos) << run.out;
    // Its state is gone; the picture of every step stays, in the folder it names.
    std::vector<std::filesystem::path> left(std::filesystem::directory_iterator(tmp), {});
    ASSERT_EQ(1u, left.size()) << "only the pictures' folder";
    EXPECT_NE(run.out.find("the picture after each step: " + left[0].string()), std::string::npos) << run.out;
    size_t pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(left[0])) {
        std::string bytes = sensorctl_test::readFile(entry.path().string());
        EXPECT_EQ(".jpg", entry.path().extension());
        EXPECT_TRUE(bytes.size() > 2 && (unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xD8);
        ++pictures;
    }
    EXPECT_EQ(16u, pictures) << "one a step";
    EXPECT_FALSE(std::filesystem::exists(home.state("box")));
    // It ends by naming what comes next: the server, its page and ONVIF.
    size_t done = run.out.find("demo done in");
    ASSERT_NE(done, std::string::npos) << run.out;
    std::string end = run.out.substr(done);
    for (const char* next : {" shell", " serve,", "http://127.0.0.1:8080/", " serve --onvif-users FILE", "ONVIF"})
        EXPECT_NE(end.find(next), std::string::npos) << next << " in\n" << end;
}

TEST(SensorctlBadInput, StateEditedByHandIsRefusedAsItIs)
{
    struct Damage {
        const char* what;
        std::string file;
        std::string content;
        std::string message;
    };
    const Damage cases[] = {
        {"truncated scheme", "mnt/mtd/code/config_file/sensor1.cfg", "12345678", "sensor1.cfg holds 8 bytes"},
        {"odd scheme", "mnt/mtd/code/config_file/sensor0.cfg", "123", "not whole 8-byte records"},
        {"broken style", "hd1/moduleConfig/sensorConfig/style/Style.xml", "<sensorStyle><tab", "not well-formed XML"},
        {"cut stamp", "mnt/mtd/code/config_file/ktsversion.cfg", "\x08", "version stamp"},
        {"broken modules", "hd1/moduleConfig/moduleConfig.xml", "<moduleConfigs", "moduleConfig.xml is not well-formed"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        ToolHome home;
        ASSERT_EQ(home.run({"set", "brightness=44"}).status, 0);
        sensorctl_test::writeFile(home.file(d.file), d.content);
        const auto before = home.savedFiles();
        ToolResult run = home.run({"set", "brightness=45"});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(d.message), std::string::npos) << run.err;
        EXPECT_EQ(home.savedFiles(), before);
    }
}

}  // namespace

namespace {

// Every setting of every profile's page, set by its name and read back by
// its label in one shell: the names, the labels, the page's values and the
// processor agree.
TEST(SensorctlShell, ReadsAndChangesEverySettingOfEveryProfileByName)
{
    for (const char* profile : {"box", "dome", "thermal", "lpr"}) {
        SCOPED_TRACE(profile);
        ToolHome home;
        json style = parsed(home.run({"--profile", profile, "--json", "style"}));
        std::string script;
        size_t count = 0;
        for (const json& tab : style["tabs"]) {
            for (const json& setting : tab["settings"]) {
                ASSERT_FALSE(setting["name"].is_null()) << "no name for key " << setting["key"];
                // A note is text on the page, not a setting.
                if (setting["type"] == "note")
                    continue;
                std::string name = setting["name"];
                // Another value than the default where the page offers one.
                int value = setting["default"];
                if (setting.contains("items") && setting["items"].size() > 1)
                    value = setting["items"].back()["value"];
                else if (setting.contains("max"))
                    value = setting["max"];
                // The scheme's time window stays one (a set that would leave
                // none is refused): its start stays, its end moves to 23:59.
                if (name.rfind("scheme_start_", 0) == 0)
                    value = setting["default"];
                else if (name == "scheme_end_hour")
                    value = 23;
                // Set by the map's name, read back by the page's label where it has one.
                std::string label = setting.value("label", "");
                script += "set --json " + name + "=" + std::to_string(value) + "\n";
                script += "get --json " + (label.empty() ? name : "\"" + label + "\"") + "\n";
                ++count;
            }
        }
        ASSERT_GT(count, 20u);
        ToolResult run = home.run({"--profile", profile, "shell"}, script);
        // Nothing is flushed here, so the shell ends by saying so, and says nothing else.
        EXPECT_EQ(run.err.find('\n'), run.err.rfind('\n')) << run.err;
        EXPECT_EQ(run.err.rfind("sensorctl: channel ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("changes not saved are lost now"), std::string::npos) << run.err;
        EXPECT_EQ(run.status, 0);

        // Each set answers what was kept, and get reads that back.
        std::istringstream out(run.out);
        std::vector<std::string> changedByTheLibrary;
        size_t pairs = 0;
        while ((out >> std::ws) && out.peek() != EOF) {
            json set, got;
            out >> set >> got;
            ASSERT_TRUE(set.contains("applied")) << set.dump();
            const json& applied = set["applied"][0];
            EXPECT_EQ(got[0]["key"], applied["key"]) << "the label of " << applied["name"] << " names another setting";
            EXPECT_EQ(got[0]["value"], applied["value"]) << applied["name"];
            if (applied["value"] != applied["requested"]) {
                changedByTheLibrary.push_back(applied["name"]);
                // The answer says why.
                EXPECT_NE(applied.value("note", "").find("offers no"), std::string::npos) << applied.dump();
            }
            ++pairs;
        }
        EXPECT_EQ(pairs, count);
        // The dome streams at 60 fps, where wide dynamic range is not offered.
        std::vector<std::string> expected;
        if (std::string(profile) == "dome")
            expected = {"wdr_mode"};
        EXPECT_EQ(changedByTheLibrary, expected);
    }
}

}  // namespace

// The tool drives whatever processor library it is given: one that is not
// the simulator takes and answers the settings, and what only the simulator
// has (the light, its call log) is said to be absent.
TEST(SensorctlProcessor, AnotherProcessorLibraryIsDrivenWithoutTheSimulatorsParts)
{
    ToolHome home;
    const std::map<std::string, std::string> tiny = {{"SENSORCTL_PROCESSOR", SENSORCTL_TINY_PROCESSOR}};
    struct ProcessorCase {
        std::vector<std::string> args;
        int status;
        std::string text;  // in stdout, or in stderr when the run fails
    } const cases[] = {
        {{"get", "brightness"}, 0, "brightness  34   50"},
        {{"set", "brightness=70"}, 0, "brightness  34   70"},
        {{"get", "brightness"}, 0, "brightness  34   70"},
        {{"version"}, 0, "processor        tiny processor 1.0"},
        {{"lens", "zoom", "set", "2048"}, 0, "zoom_position = 2048"},
        {{"watch", "--light", "5", "--duration", "1"}, 2, "is not the simulator"},
        {{"watch", "--light-ramp", "100:5:1", "--duration", "1"}, 2, "--light-ramp needs the simulated light"},
        {{"log"}, 0, "the processor's calls are logged by the simulator alone"},
        // The library moves a double-sensor device to channel 2; the tool
        // sees that in its own entry, whichever processor answers.
        {{"--profile", "thermal", "scheme"}, 0, "thermal channel 2, scheme 0"},
        // The picture is drawn from the simulator's state alone.
        {{"snapshot", "--out", home.dir() + "/tiny.jpg"}, 1, "no picture: the processor library"},
    };
    for (const ProcessorCase& c : cases) {
        SCOPED_TRACE(commandLine(c.args));
        ToolResult run = home.run(c.args, "", tiny);
        EXPECT_EQ(run.status, c.status) << run.err;
        const std::string& shown = c.status == 0 ? run.out : run.err;
        EXPECT_NE(shown.find(c.text), std::string::npos) << run.out << run.err;
        expectNoLibraryOutput(run);
    }

    // The simulator, loaded by default, still answers and logs every call.
    ToolResult simulated = home.run({"set", "brightness=71"});
    EXPECT_EQ(0, simulated.status) << simulated.err;
    ToolResult log = home.run({"log", "--last"});
    EXPECT_NE(log.out.find("set brightness (34) = 71"), std::string::npos) << log.out;
    EXPECT_EQ(log.out.find("logged by the simulator alone"), std::string::npos) << log.out;

    // A library that cannot be loaded, or is no processor library, is named.
    const struct {
        std::string library, text;
    } unusable[] = {
        {home.dir() + "/no-such-processor.so", "cannot load the processor library"},
        {"libm.so.6", "the processor library libm.so.6 has no ia_ioctrl_v2"},
    };
    for (const auto& u : unusable) {
        SCOPED_TRACE(u.library);
        ToolResult run = home.run({"get", "brightness"}, "", {{"SENSORCTL_PROCESSOR", u.library}});
        EXPECT_EQ(2, run.status);
        EXPECT_NE(run.err.find(u.text), std::string::npos) << run.err;
        EXPECT_EQ("", run.out);
    }
}
