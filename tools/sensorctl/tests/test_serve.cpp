// sensorctl serve through real HTTP on loopback: what each request answers,
// what the simulated processor heard, what is left on disk, the security
// rules, several writers at once, event streams and their clients going
// away, and a clean stop on a signal.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "HttpClient.h"
#include "SampleTree.h"
#include "ServeProcess.h"
#include "ToolRun.h"
#include "sensorcontroller/SensorKeyCatalogue.h"

using nlohmann::json;
using sensorctl_test::Answer;
using sensorctl_test::Clock;
using sensorctl_test::eventually;
using sensorctl_test::HttpHeaders;
using sensorctl_test::HttpReply;
using sensorctl_test::kPatience;
using sensorctl_test::Served;
using sensorctl_test::readFile;
using sensorctl_test::writeFile;
using sensorctl_test::ToolHome;
using sensorctl_test::usernameToken;
using sensorctl_test::ToolProcess;

namespace {

// The (key, value) records of a parameter file.
std::map<unsigned, int> recordsOf(const std::string& bytes)
{
    std::map<unsigned, int> records;
    // Reads four bytes, lowest first. The step through unsigned char matters: a plain char of 0x80
    // or more may be negative, and its sign bits would spread over the higher bytes of the word.
    auto word = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
    };
    // A record is eight bytes, key then value: 22 00 00 00 3C 00 00 00 gives key 34 with value 60.
    // An incomplete record at the end is skipped, a repeated key keeps its last value, and an
    // empty or missing text gives an empty map, in which [34] then reads as 0.
    for (size_t at = 0; at + 8 <= bytes.size(); at += 8)
        records[word(at)] = static_cast<int>(word(at + 4));
    return records;
}

// A page's event stream on a connection of its own, for streams and
// clients that go away without a word.
class RawClient {
public:
    // from: the source address, any of 127/8 (the server limits connections per address).
    explicit RawClient(int port, const std::string& from = "127.0.0.1")
        : m_link(port, from), m_host("127.0.0.1:" + std::to_string(port))
    {
    }
    void close() { m_link.close(); }
    bool openStream(const std::string& lastEventId = "")
    {
        return m_link.send("GET /api/events HTTP/1.1\r\nHost: " + m_host + "\r\nAccept: text/event-stream\r\n" +
                           (lastEventId.empty() ? "" : "Last-Event-ID: " + lastEventId + "\r\n") + "\r\n");
    }
    // Reads until the text has arrived; false when it does not in time.
    bool waitFor(const std::string& text) { return m_link.waitFor(text, kPatience); }
    const std::string& received() const { return m_link.received(); }

private:
    sensorctl_test::Connection m_link;
    std::string m_host;
};

// The file that holds scheme 0's records, as a path for ToolHome::file(). Tests read it to tell
// what was saved from what is merely set in the running server.
const char kScheme0[] = "mnt/mtd/code/config_file/sensor0.cfg";

// One row of a request table. Rows run in order against one server, so a row may depend on what
// the rows above it changed.
struct RequestCase {
    const char* method;
    const char* path;
    std::string body;
    int status;
    const char* pointer;  // a JSON pointer into the answer, or ""
    json expected;        // what it points at
    // Compared exactly and in order; an empty list demands that the request sent no set at all.
    std::vector<std::string> heard;  // the processor's sets, "command=value"
};

TEST(ServeApi, RequestsAnswerAndReachTheProcessor)
{
    ToolHome home;
    Served served(home);
    ASSERT_GT(served.port(), 0) << served.out();
    const std::string huge = "{\"brightness\": 1" + std::string(30, '0') + "}";
    json tooMany = json::object();
    for (int i = 0; i <= 256; ++i)
        tooMany["s" + std::to_string(i)] = 1;
    const RequestCase cases[] = {
        {"GET", "/api/device", "", 200, "/profile", "box", {}},
        {"GET", "/api/device", "", 200, "/languages/1/name", "Deutsch", {}},
        {"GET", "/api/style", "", 200, "/tabs/1/settings/0/max", 100, {}},
        {"GET", "/api/style", "", 200, "/tabs/1/settings/0/value", 50, {}},
        {"PUT", "/api/settings", R"({"brightness": 60, "Exposure mode": "manual"})", 200, "/values/34", 60,
         {"34=60", "16=1"}},
        {"GET", "/api/settings/brightness", "", 200, "/value", 60, {}},
        {"PUT", "/api/settings/34", R"({"value": 60})", 200, "/applied/0/value", 60, {}},
        {"PUT", "/api/settings/saturation", R"({"value": 101})", 400, "/values/2337", 50, {}},
        {"PUT", "/api/settings", R"({"brightness": -1})", 400, "/error", "brightness (34): -1 is outside 0..100", {}},
        // A window that flush would refuse is refused here, naming its fields, and nothing is sent.
        {"PUT", "/api/settings", R"({"scheme_start_hour": 24, "scheme_start_min": 30})", 400, "/error",
         "the time window would be 24:30 to 00:01: its start (scheme_start_hour, scheme_start_min) is past 24:00", {}},
        // Past 32 bits or no whole number: the setting's own range is quoted.
        {"PUT", "/api/settings", huge, 400, "/error",
         "brightness (34) must be a whole number in 0..100, not 1e+30", {}},
        {"PUT", "/api/settings", R"({"mirror": 1.5})", 400, "/error",
         "mirror (2384) must be one of 0 Off | 1 Horizontal | 2 Vertical | 3 Horizontal and vertical, not 1.5", {}},
        {"PUT", "/api/settings", R"({"brightness": 50.5})", 400, "/status", 400, {}},
        {"PUT", "/api/settings", R"({"brightness": true})", 400, "/status", 400, {}},
        {"PUT", "/api/settings", R"({"brightness": "bright"})", 400, "/status", 400, {}},
        {"PUT", "/api/settings", R"({"no_such_setting": 1})", 404, "/status", 404, {}},
        {"PUT", "/api/settings", R"({})", 400, "/status", 400, {}},
        {"PUT", "/api/settings", tooMany.dump(), 400, "/status", 400, {}},
        {"PUT", "/api/settings", R"([34, 60])", 400, "/error", "the body must be a JSON object", {}},
        {"PUT", "/api/settings", R"({"brightness": )", 400, "/error", "the body is not JSON", {}},
        {"PUT", "/api/settings/brightness", R"({"value": 1, "save": true})", 400, "/status", 400, {}},
        {"GET", "/api/settings/no_such_setting", "", 404, "/status", 404, {}},
        // The zoom position setting follows the motor the button moved.
        {"POST", "/api/settings/zoom_in/press", "{}", 200, "/values/1568", 1024, {"1569=1", "1568=1024"}},
        {"POST", "/api/settings/zoom_in/press", "{}", 200, "/values/1568", 2048,
         {"1569=1", "1568=2048"}},  // again, though unchanged
        {"POST", "/api/settings/brightness/press", "{}", 400, "/status", 400, {}},
        {"GET", "/api/ranges/max_shutter", "", 200, "/processor/values/0", 2, {}},
        {"GET", "/api/ranges", "", 200, "/1/page/max", 24, {}},
        {"GET", "/api/style?channel=7", "", 404, "/status", 404, {}},
        {"GET", "/api/style?channel=x", "", 400, "/status", 400, {}},
        {"GET", "/api/no/such/route", "", 404, "/status", 404, {}},
        {"POST", "/api/flush", "{}", 200, "/scheme", 0, {}},
        {"PUT", "/api/scheme", R"({"scheme": 5})", 400, "/status", 400, {}},
        // Scheme 1's zoom position moves the lens back.
        {"PUT", "/api/scheme", R"({"scheme": 1})", 200, "/scheme", 1, {"34=50", "16=0", "1568=0"}},
        {"PUT", "/api/mode", R"({"automatic": "yes"})", 400, "/status", 400, {}},
        {"PUT", "/api/mode", R"({"automatic": false})", 200, "/mode", "off", {}},
        {"PUT", "/api/sim", R"({"light": -1})", 400, "/status", 400, {}},
        {"PUT", "/api/sim", R"({"clock": "24:00"})", 400, "/status", 400, {}},
        {"PUT", "/api/sim", R"({"light": 5, "clock": "23:30"})", 200, "/clock", "23:30", {}},
        {"GET", "/api/status", "", 200, "/day_night", "night", {}},
        {"PUT", "/api/sim", R"({"light": 100, "clock": ""})", 200, "/clock", nullptr, {}},
        {"POST", "/api/reset", "{}", 400, "/status", 400, {}},
        {"POST", "/api/lens", R"({"zoom": "sideways"})", 400, "/status", 400, {}},
        // Outside the lens's range: the client's mistake, with the range; nothing sent.
        {"POST", "/api/lens", R"({"focus": "set", "value": 5000})", 400, "/error",
         "the focus position is 0..3000, not 5000", {}},
        {"POST", "/api/lens", R"({"zoom": "set", "value": -1})", 400, "/error", "the zoom position is 0..31424, not -1",
         {}},
        {"GET", "/api/lamp", "", 200, "/dn_state", "day", {}},
        {"GET", "/api/languages/2", "", 200, "/page/Brightness", "Helligkeit", {}},
        {"GET", "/api/languages/9", "", 200, "/page", json::object(), {}},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.body);
        Answer answer = served.request(c.method, c.path, c.body);
        EXPECT_EQ(c.status, answer.status) << answer.text;
        if (*c.pointer) {
            json::json_pointer pointer(c.pointer);
            json found = answer.body.contains(pointer) ? answer.body[pointer] : json("(absent)");
            EXPECT_EQ(c.expected, found) << answer.text;
        }
        EXPECT_EQ(c.heard, served.heardSets());
    }
    EXPECT_EQ(60, recordsOf(readFile(home.file(kScheme0)))[34]) << "the flush saved scheme 0";

    // Everything but the saved files goes back to the factory.
    ASSERT_EQ(200, served.post("/api/reset", {{"confirm", true}}).status);
    EXPECT_EQ(50, recordsOf(readFile(home.file(kScheme0)))[34]);
    EXPECT_EQ(0, served.get("/api/scheme").body["scheme"]);
}

TEST(ServeApi, RefusedValueAnswersWithWhatTheProcessorHas)
{
    ToolHome home;
    Served served(home);
    ASSERT_EQ(200, served.put("/api/settings", {{"contrast", 70}}).status);
    ASSERT_EQ(200, served.post("/api/sim/fault", {{"setting", "contrast"}}).status);
    served.heardSets();

    Answer refused = served.put("/api/settings", {{"brightness", 40}, {"contrast", 20}});
    EXPECT_EQ(500, refused.status);
    // In an operator's words; the processor's code is kept for the log.
    EXPECT_EQ(refused.body["error"], "the processor refused contrast (2353) = 20, which its range 0..100 allows: it may "
                                     "be busy, or another setting rules it out now; the settings before it were applied");
    EXPECT_EQ(-4, refused.body["/refused/result"_json_pointer]) << refused.text;
    json calls = served.get("/api/calls").body["calls"];
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const json& call) {
        return call.value("command", 0) == 2353 && call.value("result", 0) == -4;
    })) << calls;
    EXPECT_EQ(40, refused.body["values"]["34"]) << "applied before the refusal";
    EXPECT_EQ(70, refused.body["values"]["2353"]) << "the refused one keeps what the processor has";
    EXPECT_EQ(70, served.get("/api/settings/contrast").body["value"]);
    EXPECT_EQ((std::vector<std::string>{"34=40", "2353=20 refused"}), served.heardSets());

    // The fault was for one call only.
    EXPECT_EQ(200, served.put("/api/settings", {{"contrast", 20}}).status);
    EXPECT_EQ(200, served.request("DELETE", "/api/sim/fault", "{}").status);
}

// Two presses of Zoom in on the page: the lens, the Zoom position control
// and the setting agree, each press answers alike, and the lens stays there
// when the server has ended.
TEST(ServeApi, TheZoomAndFocusSettingsFollowTheLens)
{
    ToolHome home;
    {
        Served served(home, {"serve", "--listen", "127.0.0.1:0"}, "dome");
        ASSERT_GT(served.port(), 0) << served.out();
        for (int press = 1; press <= 2; ++press) {
            SCOPED_TRACE("press " + std::to_string(press));
            Answer pressed = served.post("/api/settings/zoom_in/press", json::object());
            ASSERT_EQ(200, pressed.status) << pressed.text;
            EXPECT_EQ(1, pressed.body["/pressed/applied/0/value"_json_pointer]) << pressed.text;
            EXPECT_EQ(1, pressed.body["/pressed/applied/0/requested"_json_pointer]) << pressed.text;
            EXPECT_EQ(1024 * press, pressed.body["/values/1568"_json_pointer]) << pressed.text;
        }
        Answer lens = served.get("/api/lens"), setting = served.get("/api/settings/mz_position");
        ASSERT_EQ(200, lens.status) << lens.text;
        EXPECT_EQ(2048, lens.body["zoom_position"]) << lens.text;
        ASSERT_EQ(200, setting.status) << setting.text;
        EXPECT_EQ(2048, setting.body["value"]) << setting.text;
        Answer style = served.get("/api/style");
        ASSERT_EQ(200, style.status) << style.text;
        json zoomControl;
        for (const json& tab : style.body["tabs"])
            for (const json& setting : tab["settings"])
                if (setting["key"] == 1568)
                    zoomControl = setting;
        EXPECT_EQ(2048, zoomControl["value"]) << zoomControl;

        // The lens route moves the setting along, focus as zoom.
        Answer focus = served.post("/api/lens", {{"focus", "set"}, {"value", 300}});
        ASSERT_EQ(200, focus.status) << focus.text;
        Answer focusSetting = served.get("/api/settings/mf_position");
        ASSERT_EQ(200, focusSetting.status) << focusSetting.text;
        EXPECT_EQ(300, focusSetting.body["value"]) << focusSetting.text;
    }
    // The next run finds the lens where the server left it.
    sensorctl_test::ToolResult next = home.run({"--profile", "dome", "--json", "lens"});
    ASSERT_EQ(0, next.status) << next.err;
    json lens = json::parse(next.out, nullptr, false);
    EXPECT_EQ(2048, lens.value("zoom_position", 0)) << next.out;
    EXPECT_EQ(300, lens.value("focus", 0)) << next.out;
}

struct RuleCase {
    const char* what;
    const char* method;
    std::string path;
    std::string body;
    HttpHeaders headers;
    std::string type;
    int status;
};

TEST(ServeApi, RequestsOutsideTheRulesAreRefused)
{
    ToolHome home;
    Served served(home);
    // More than 20,000 bytes of otherwise valid JSON with a brightness in range, so size is the
    // only reason to refuse it.
    const std::string big = "{\"brightness\": 60, \"pad\": \"" + std::string(20000, 'x') + "\"}";
    const RuleCase cases[] = {
        {"a form post", "POST", "/api/flush", "a=1", {}, "application/x-www-form-urlencoded", 415},
        {"plain text", "PUT", "/api/settings", R"({"brightness": 60})", {}, "text/plain", 415},
        {"another site's page", "PUT", "/api/settings", R"({"brightness": 60})", {{"Origin", "http://evil.example"}},
         "application/json", 403},
        {"another name for this server", "GET", "/api/device", "", {{"Host", "evil.example"}}, "", 403},
        {"a body past the limit", "PUT", "/api/settings", big, {}, "application/json", 413},
        {"the page itself", "GET", "/", "", {}, "", 200},
        {"its script", "GET", "/app.js", "", {}, "", 200},
        {"a file path", "GET", "/../../etc/passwd", "", {}, "", 404},
        {"a request line past the limit", "GET", "/api/settings/" + std::string(20000, 'a'), "", {}, "", 414},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        Answer answer = served.request(c.method, c.path, c.body, c.headers, c.type);
        EXPECT_EQ(c.status, answer.status) << answer.text;
        // Refusals made before a request reaches its route must also answer with a JSON object
        // holding "error". For a plain text answer contains() is false, so the check fails without
        // throwing.
        if (c.status != 200) {
            EXPECT_TRUE(answer.body.contains("error")) << answer.text;
        }
    }
    // The refused bodies ask for brightness 60. An empty log and a value still at 50 show that
    // they were turned away before they had an effect, not after.
    EXPECT_TRUE(served.heardSets().empty());
    EXPECT_EQ(50, served.get("/api/settings/brightness").body["value"]);
}

// The rules at their edges: each case passes only while its rule holds to
// the letter (every method that changes, any case of the type, a reset
// confirmed by true alone, channels counted from 1).
TEST(ServeApi, EachRuleHoldsAtItsEdge)
{
    ToolHome home;
    Served served(home);
    ASSERT_EQ(200, served.put("/api/settings", {{"brightness", 55}}).status);
    ASSERT_EQ(200, served.post("/api/flush").status);
    served.heardSets();
    const RuleCase cases[] = {
        {"DELETE needs the JSON type", "DELETE", "/api/sim/fault", "{}", {}, "text/plain", 415},
        {"DELETE from another site", "DELETE", "/api/sim/fault", "{}", {{"Origin", "http://evil.example"}},
         "application/json", 403},
        {"the JSON type in capitals", "PUT", "/api/settings", R"({"brightness": 56})", {},
         "Application/JSON; Charset=UTF-8", 200},
        {"a reset confirmed false", "POST", "/api/reset", R"({"confirm": false})", {}, "application/json", 400},
        {"a reset confirmed by a text", "POST", "/api/reset", R"({"confirm": "true"})", {}, "application/json", 400},
        {"a reset confirmed by a number", "POST", "/api/reset", R"({"confirm": 1})", {}, "application/json", 400},
        {"channel 0", "GET", "/api/style?channel=0", "", {}, "", 400},
        {"channel 0 of a setting", "PUT", "/api/settings?channel=0", R"({"brightness": 57})", {}, "application/json",
         400},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        Answer answer = served.request(c.method, c.path, c.body, c.headers, c.type);
        EXPECT_EQ(c.status, answer.status) << answer.text;
    }
    EXPECT_EQ((std::vector<std::string>{"34=56"}), served.heardSets());
    EXPECT_EQ(55, recordsOf(readFile(home.file(kScheme0)))[34]) << "no reset took the saved scheme";
}

TEST(ServeApi, TokenGuardsTheApi)
{
    ToolHome home;
    // Off loopback the server refuses to start without a token, and with a
    // token too short to be one or an address that is none.
    struct StartCase {
        std::vector<std::string> args;
        const char* error;
    } const refused[] = {
        {{"serve", "--listen", "0.0.0.0:0"}, "needs --token or --token-file"},
        {{"serve", "--listen", "192.0.2.1:8080"}, "needs --token or --token-file"},
        {{"serve", "--listen", "127.0.0.1:0", "--token", "short"}, "the token must be 16 to 256"},
        {{"serve", "--listen", "localhost"}, "--listen wants HOST:PORT"},
        {{"serve", "--listen", "127.0.0.1:70000"}, "--listen wants HOST:PORT"},
    };
    for (const StartCase& c : refused) {
        auto run = home.run(c.args);
        EXPECT_EQ(2, run.status) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.error)) << run.err;
    }

    const std::string token = "a-token-of-twenty-four-x";
    // A serve refused for its arguments made no state folder: its parent is made here.
    std::filesystem::create_directories(home.state(".."));
    sensorctl_test::writeFile(home.state("..") + "/token", token + "\n");
    ASSERT_EQ(0, chmod((home.state("..") + "/token").c_str(), 0600));
    Served served(home, {"serve", "--listen", "127.0.0.1:0", "--token-file", home.state("..") + "/token"});
    ASSERT_GT(served.port(), 0) << served.out();
    const HttpHeaders good = {{"Authorization", "Bearer " + token}};
    const HttpHeaders bad = {{"Authorization", "Bearer " + token + "y"}};
    EXPECT_EQ(401, served.get("/api/device").status);
    EXPECT_EQ(401, served.request("GET", "/api/device", "", bad).status);
    EXPECT_EQ(401, served.request("GET", "/api/events", "", bad).status);
    EXPECT_EQ(200, served.request("GET", "/api/device", "", good).status);
    EXPECT_EQ(200, served.request("PUT", "/api/settings", R"({"brightness": 61})", good).status);
    EXPECT_EQ(200, served.get("/").status) << "the page itself holds nothing of the device";
    EXPECT_EQ(401, served.get("/api/channels/1/snapshot.jpg").status) << "the picture is the device's too";
    EXPECT_EQ(200, served.request("GET", "/api/channels/1/snapshot.jpg?width=64", "", good).status);
}

// The picture as JPEG: whole, never cached by the browser, answering a
// change in the very next snapshot; bad channels and widths refused.
TEST(ServeSnapshot, JpegOfTheChannelAnswersItsSettings)
{
    ToolHome home;
    Served served(home);
    ASSERT_GT(served.port(), 0) << served.out();
    auto snapshot = [&](const std::string& query) {
        return sensorctl_test::httpRequest(served.port(), "GET", "/api/channels/1/snapshot.jpg" + query);
    };
    auto isJpeg = [](const std::string& b) {
        return b.size() > 4 && (unsigned char)b[0] == 0xFF && (unsigned char)b[1] == 0xD8 &&
               (unsigned char)b[b.size() - 2] == 0xFF && (unsigned char)b[b.size() - 1] == 0xD9;
    };
    HttpReply main = snapshot("");
    ASSERT_EQ(200, main.status) << main.body;
    EXPECT_EQ("image/jpeg", main.header("Content-Type"));
    EXPECT_EQ("no-store", main.header("Cache-Control"));
    EXPECT_TRUE(isJpeg(main.body));
    HttpReply small = snapshot("?width=320");
    ASSERT_EQ(200, small.status) << small.body;
    EXPECT_TRUE(isJpeg(small.body));
    EXPECT_LT(small.body.size() * 4, main.body.size()) << "320 wide against the main stream's 2688";

    EXPECT_EQ(200, served.put("/api/settings", {{"saturation", 0}}).status);
    HttpReply grey = snapshot("?width=320");
    EXPECT_NE(grey.body, small.body) << "the change shows in the next snapshot";

    // While a factory reset goes through the settings (one of them slowed
    // down), the last whole frame at a width, or 503 where there is none.
    EXPECT_EQ(200, served.put("/api/settings", {{"brightness", 61}}).status);
    HttpReply last = snapshot("?width=320");
    ASSERT_EQ(200, last.status);
    ASSERT_EQ(200, served.post("/api/sim/fault", {{"setting", "brightness"}, {"delay_ms", 1500}}).status);
    std::thread reset([&] { served.post("/api/reset", {{"confirm", true}}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    HttpReply during = snapshot("?width=320");
    HttpReply none = snapshot("?width=400");
    reset.join();
    EXPECT_EQ(200, during.status);
    EXPECT_EQ(last.body, during.body) << "the last frame, not one of half the settings";
    EXPECT_EQ(503, none.status) << none.body;
    EXPECT_EQ("1", none.header("Retry-After"));
    EXPECT_EQ(200, snapshot("?width=400").status) << "after the reset, pictures again";

    struct Bad {
        const char* path;
        int status;
        const char* error;
    } const bad[] = {
        {"/api/channels/2/snapshot.jpg", 404, "no channel 2"},
        {"/api/channels/0/snapshot.jpg", 404, "no channel 0"},
        {"/api/channels/1/snapshot.jpg?width=10", 400, "width must be a number from 64 to 2688"},
        {"/api/channels/1/snapshot.jpg?width=2690", 400, "width must be a number from 64 to 2688"},
        {"/api/channels/1/snapshot.jpg?width=-5", 400, "width must be"},
        {"/api/channels/1/snapshot.jpg?width=wide", 400, "not 'wide'"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.path);
        Answer answer = served.get(b.path);
        EXPECT_EQ(b.status, answer.status) << answer.text;
        EXPECT_NE(std::string::npos, answer.text.find(b.error)) << answer.text;
    }
}

// One client that sends request after request without a pause is turned
// away for a moment, and answered again once it slows down.
TEST(ServeApi, AFloodingClientIsSlowedDown)
{
    ToolHome home;
    Served served(home);
    sensorctl_test::Connection client(served.port());
    const std::string request = "GET /api/no/such/route HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(served.port()) +
                                "\r\n\r\n";
    int status = 0;
    std::string retryAfter, error;
    for (int sent = 0; sent < 20000 && status != 429; ++sent) {
        HttpReply answer = client.nextReply(request, kPatience);
        ASSERT_NE(0, answer.status) << "no answer after " << sent << " requests";
        status = answer.status;
        retryAfter = answer.header("Retry-After");
        error = json::parse(answer.body, nullptr, false).value("error", "");
    }
    ASSERT_EQ(429, status);
    EXPECT_EQ("1", retryAfter);
    EXPECT_EQ("too many requests; slow down", error);
    EXPECT_TRUE(eventually([&] { return served.get("/api/device").status == 200; }));
}

// A client held back keeps its place in the rate limit however many others
// come meanwhile (past the 1,024 clients after which quiet ones are
// dropped): it gets no new burst, only what its bucket refilled.
TEST(ServeApi, AFloodingClientStaysSlowedWhileManyOthersCome)
{
    ToolHome home;
    Served served(home);
    const std::string request = "GET /api/no/such/route HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(served.port()) +
                                "\r\n\r\n";
    auto untilRefused = [&](sensorctl_test::Connection& client) {
        int answered = 0;
        for (int sent = 0; sent < 20000; ++sent) {
            HttpReply answer = client.nextReply(request, kPatience);
            if (answer.status == 0 || answer.status == 429)
                return std::make_pair(answered, answer.status);
            ++answered;
        }
        return std::make_pair(answered, 0);
    };
    std::unique_ptr<sensorctl_test::Connection> flooder(new sensorctl_test::Connection(served.port(), "127.0.5.1"));
    ASSERT_EQ(429, untilRefused(*flooder).second);
    const auto heldBack = std::chrono::steady_clock::now();
    for (int other = 0; other < 1100; ++other) {
        sensorctl_test::Connection once(served.port(), "127.0." + std::to_string(6 + other / 250) + "." +
                                                           std::to_string(1 + other % 250));
        ASSERT_EQ(404, once.nextReply(request, kPatience).status) << other;
    }
    flooder.reset(new sensorctl_test::Connection(served.port(), "127.0.5.1"));  // a 429 closes its connection
    const std::pair<int, int> again = untilRefused(*flooder);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - heldBack).count();
    EXPECT_EQ(429, again.second);
    EXPECT_LE(again.first, std::min(400.0, 200 * seconds) + 1) << seconds << " s";
}

// While a request holds the device (here a set the processor takes eight
// seconds over, as a real one may for a lens reset), another that cannot
// have it within 5 s is told the device is busy, on the API and on ONVIF
// alike; the slow one still completes. What ONVIF answers without a
// controller (the time a client's token needs, where the services are) is
// answered meanwhile.
TEST(ServeApi, OthersAreToldTheDeviceIsBusyWhileARequestHoldsIt)
{
    ToolHome home;
    Served served(home, {"serve", "--listen", "127.0.0.1:0", "--onvif-users", usersFile(home, "admin:Sw0rdfish\n")});
    ASSERT_GT(served.port(), 0) << served.out();
    ASSERT_EQ(200, served.post("/api/sim/fault", {{"setting", "contrast"}, {"delay_ms", 8000}}).status);

    Answer slow;
    std::atomic<bool> slowDone{false};
    std::thread holder([&] {
        slow = served.put("/api/settings", {{"contrast", 61}});
        slowDone = true;
    });
    // Whatever comes before the slow set has the device is answered at once; try again.
    auto untilRefused = [&](std::function<Answer()> request, int status) {
        Answer answer;
        for (auto end = Clock::now() + kPatience; Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(50)))
            if ((answer = request()).status == status || answer.status == 0)
                break;
        return answer;
    };
    auto soap = [&](const char* path, const std::string& operation, const std::string& header = "") {
        return served.request("POST", path,
                              "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Header>" + header +
                                  "</s:Header><s:Body>" + operation + "</s:Body></s:Envelope>",
                              {}, "application/soap+xml");
    };
    // Signed: the token is checked before the device is asked for; the
    // nonce of a request told it is busy is not spent, so the last one is
    // taken once the device is free.
    const std::string getImaging = "<GetImagingSettings xmlns=\"http://www.onvif.org/ver20/imaging/wsdl\">"
                                   "<VideoSourceToken>VideoSource_1</VideoSourceToken></GetImagingSettings>";
    std::string lastToken;
    int tries = 0;
    Answer busy, soapBusy;
    std::thread imaging([&] {
        soapBusy = untilRefused(
            [&] {
                lastToken = usernameToken("admin", "Sw0rdfish", "busy-" + std::to_string(++tries), time(nullptr));
                return soap("/onvif/imaging_service", getImaging, lastToken);
            },
            500);
    });
    busy = untilRefused([&] { return served.get("/api/settings/brightness"); }, 409);
    const Answer time = soap("/onvif/device_service",
                             "<GetSystemDateAndTime xmlns=\"http://www.onvif.org/ver10/device/wsdl\"/>");
    const Answer services = soap("/onvif/device_service",
                                 "<GetServices xmlns=\"http://www.onvif.org/ver10/device/wsdl\"><IncludeCapability>"
                                 "true</IncludeCapability></GetServices>");
    const bool heldMeanwhile = !slowDone;
    imaging.join();
    holder.join();

    EXPECT_EQ(409, busy.status) << busy.text;
    EXPECT_EQ("the device is busy with another request; try again", busy.body.value("error", "")) << busy.text;
    EXPECT_EQ(500, soapBusy.status) << soapBusy.text;
    EXPECT_NE(std::string::npos, soapBusy.text.find("ter:Action")) << soapBusy.text;
    EXPECT_NE(std::string::npos, soapBusy.text.find("busy")) << soapBusy.text;
    EXPECT_EQ(200, time.status) << time.text;
    EXPECT_NE(std::string::npos, time.text.find("<tt:UTCDateTime>")) << time.text;
    EXPECT_EQ(200, services.status) << services.text;
    EXPECT_NE(std::string::npos, services.text.find("<timg:Capabilities ")) << services.text;
    EXPECT_TRUE(heldMeanwhile) << "answered only once the slow set let the device go";
    EXPECT_EQ(200, slow.status) << slow.text;
    const Answer again = soap("/onvif/imaging_service", getImaging, lastToken);
    EXPECT_EQ(200, again.status) << again.text;
    EXPECT_NE(std::string::npos, again.text.find("<tt:Brightness>")) << again.text;
    EXPECT_EQ(61, slow.body["values"]["2353"]) << slow.text;
    EXPECT_EQ((std::vector<std::string>{"2353=61"}), served.heardSets());
    EXPECT_EQ(61, served.get("/api/settings/contrast").body["value"]);
}

// Requests that queue for the device run back to back on the thread that
// holds it, but only once that thread's own answer is out: a request is
// never kept waiting for a slow one that came after it (here a set the
// processor takes a minute over, left running when the server is killed).
TEST(ServeApi, AnAnswerDoesNotWaitForTheRequestsQueuedBehindIt)
{
    ToolHome home;
    Served served(home);
    ASSERT_EQ(200, served.post("/api/sim/fault", {{"setting", "contrast"}, {"delay_ms", 1500}}).status);
    ASSERT_EQ(200, served.post("/api/sim/fault", {{"setting", "saturation"}, {"delay_ms", 60000}}).status);
    Answer first;
    std::thread holder([&] { first = served.put("/api/settings/contrast", {{"value", 61}}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the first set holds the device
    std::thread behind([&] { served.put("/api/settings/saturation", {{"value", 62}}); });
    holder.join();
    EXPECT_EQ(200, first.status) << first.text;
    EXPECT_EQ(61, first.body["values"]["2353"]) << first.text;
    served.stop(SIGKILL);
    behind.join();
}

TEST(ServeApi, ConcurrentWritersEachKeepTheirLastValue)
{
    ToolHome home;
    Served served(home);
    const std::vector<std::string> settings = {"brightness", "saturation", "contrast", "sharpness",
                                               "r_gain", "b_gain", "wdr_strg", "2d_nr_strg_a"};
    // One counter for each writer. Different elements of the vector may be written from different
    // threads without a lock, and they are read only after the joins.
    std::vector<int> failures(settings.size(), 0);
    std::vector<std::thread> writers;
    for (size_t w = 0; w < settings.size(); ++w)
        writers.emplace_back([&, w] {
            // Writer w sends 1+w to 20+w, so writer 3 ends on 23. Neighbouring settings end on
            // different values, which shows up a value that lands in the wrong setting. A 429
            // counts as a failure as well, so these 160 requests must stay below the flood limit.
            for (int value = 1; value <= 20; ++value)
                if (served.put("/api/settings/" + settings[w], {{"value", value + static_cast<int>(w)}}).status != 200)
                    ++failures[w];
        });
    for (std::thread& writer : writers)
        writer.join();
    for (size_t w = 0; w < settings.size(); ++w) {
        SCOPED_TRACE(settings[w]);
        EXPECT_EQ(0, failures[w]);
        Answer now = served.get("/api/settings/" + settings[w]);
        EXPECT_EQ(20 + static_cast<int>(w), now.body.value("value", -1)) << now.text;
    }
}

TEST(ServeEvents, PagesHearOfChangesAndStreamsEndWithTheirClients)
{
    ToolHome home;
    Served served(home);
    RawClient listener(served.port());
    ASSERT_TRUE(listener.openStream());
    ASSERT_TRUE(listener.waitFor(": connected"));

    HttpHeaders from = {{"X-Client-Id", "page-a"}};
    ASSERT_EQ(200, served.request("PUT", "/api/settings", R"({"brightness": 33})", from).status);
    EXPECT_TRUE(listener.waitFor(R"("values":{"34":33},"origin":"page-a")")) << listener.received();

    // 64 pages (from three addresses: the server takes at most 32
    // connections from one) all hear the same change; while every place is
    // taken another stream is told to come back later, and the API still
    // answers. Clients that go away mid-stream free their places.
    std::vector<std::unique_ptr<RawClient>> others;
    for (int i = 1; i < 64; ++i) {
        others.emplace_back(new RawClient(served.port(), "127.0.0." + std::to_string(2 + i / 30)));
        ASSERT_TRUE(others.back()->openStream()) << i;
        ASSERT_TRUE(others.back()->waitFor(": connected")) << i;
    }
    // Each page has its event at once: before the comment that comes every
    // 2 s, which would carry it if the page were not woken for it.
    std::vector<size_t> marks;
    for (auto& other : others) {
        ASSERT_TRUE(other->waitFor(":\n\n")) << other->received();
        marks.push_back(other->received().rfind(":\n\n") + 3);
    }
    ASSERT_EQ(200, served.request("PUT", "/api/settings", R"({"brightness": 34})", from).status);
    for (size_t i = 0; i < others.size(); ++i) {
        const std::string event = R"("values":{"34":34},"origin":"page-a")";
        ASSERT_TRUE(others[i]->waitFor(event)) << others[i]->received();
        std::string after = others[i]->received().substr(marks[i]);
        EXPECT_LT(after.find(event), after.find(":\n\n")) << "page " << i << " woken late: " << after;
    }
    RawClient refused(served.port(), "127.0.0.9");
    ASSERT_TRUE(refused.openStream());
    EXPECT_TRUE(refused.waitFor("\r\n\r\n"));
    EXPECT_EQ(0u, refused.received().find("HTTP/1.1 503")) << refused.received();
    EXPECT_NE(std::string::npos, refused.received().find("Retry-After: ")) << refused.received();
    EXPECT_EQ(200, served.get("/api/status").status);
    listener.close();
    for (auto& other : others)
        other->close();
    EXPECT_TRUE(eventually([&] {
        RawClient again(served.port());
        return again.openStream() && again.waitFor(": connected") &&
               again.received().find("200 OK") != std::string::npos;
    }));
}

// The last event id a stream carried.
std::string lastIdOf(const std::string& stream)
{
    size_t at = stream.rfind("\nid: ");
    return at == std::string::npos ? "" : stream.substr(at + 5, stream.find('\n', at + 1) - at - 5);
}

// Every page hears a set the processor refused halfway (what it did take
// changed), and a page that comes back is given what it missed, with no
// reload while the hub still keeps it.
TEST(ServeEvents, EveryPageHearsWhatChangedAndComesBackWithoutAReload)
{
    ToolHome home;
    Served served(home);
    RawClient first(served.port()), second(served.port());
    ASSERT_TRUE(first.openStream() && first.waitFor(": connected"));
    ASSERT_TRUE(second.openStream() && second.waitFor(": connected"));
    ASSERT_EQ(200, served.post("/api/sim/fault", {{"setting", "contrast"}}).status);
    ASSERT_EQ(500, served.put("/api/settings", {{"brightness", 40}, {"contrast", 20}}).status);
    for (RawClient* page : {&first, &second})
        EXPECT_TRUE(page->waitFor(R"("values":{"34":40,"2353":50})")) << page->received();

    ASSERT_EQ(200, served.put("/api/settings", {{"brightness", 41}}).status);
    ASSERT_TRUE(first.waitFor(R"("values":{"34":41})"));
    const std::string last = lastIdOf(first.received());
    ASSERT_FALSE(last.empty()) << first.received();
    const std::string before = std::to_string(std::stoull(last) - 1);
    RawClient uptodate(served.port()), behind(served.port());
    ASSERT_TRUE(uptodate.openStream(last) && uptodate.waitFor(": connected"));
    ASSERT_TRUE(behind.openStream(before) && behind.waitFor("id: " + last + "\n"));
    EXPECT_TRUE(behind.waitFor(R"("values":{"34":41})")) << behind.received();
    ASSERT_EQ(200, served.put("/api/settings", {{"brightness", 42}}).status);
    for (RawClient* page : {&uptodate, &behind}) {
        EXPECT_TRUE(page->waitFor(R"("values":{"34":42})")) << page->received();
        EXPECT_EQ(std::string::npos, page->received().find("event: reload")) << page->received();
    }
    EXPECT_EQ(std::string::npos, uptodate.received().find(R"("34":41)")) << "nothing it had is sent again";
}

// Unsaved means the current scheme differs from its file: set back by hand,
// saved, reverted or another scheme chosen, it clears; every page hears it.
TEST(ServeEvents, TheStatusAndTheEventsSayWhetherTheSchemeDiffersFromItsFile)
{
    ToolHome home;
    Served served(home);
    RawClient listener(served.port());
    ASSERT_TRUE(listener.openStream());
    ASSERT_TRUE(listener.waitFor(": connected"));
    auto unsaved = [&] { return served.get("/api/status").body.value("unsaved", json("(absent)")); };
    EXPECT_EQ(json(false), unsaved());

    struct Step {
        const char* method;
        const char* path;
        json body;
        bool unsaved;
        const char* heard;  // the event every page hears, or ""
    };
    const Step steps[] = {
        {"PUT", "/api/settings", {{"brightness", 61}}, true, R"("values":{"34":61},"origin":"script","unsaved":true)"},
        {"PUT", "/api/settings", {{"brightness", 50}}, false, R"("values":{"34":50},"origin":"script","unsaved":false)"},
        {"PUT", "/api/settings", {{"contrast", 70}}, true, ""},
        // As its file has it, but another setting is not.
        {"PUT", "/api/settings", {{"brightness", 50}}, true, ""},
        {"PUT", "/api/settings", {{"brightness", 50}, {"contrast", 50}}, false, ""},
        {"PUT", "/api/settings", {{"brightness", 50}, {"contrast", 70}}, true, ""},
        {"POST", "/api/flush", json::object(), false, R"(event: saved)"},
        {"PUT", "/api/settings", {{"contrast", 20}}, true, ""},
        {"POST", "/api/revert", json::object(), false, ""},
        {"PUT", "/api/settings", {{"contrast", 21}}, true, ""},
        {"PUT", "/api/scheme", {{"scheme", 1}}, false, R"("unsaved":false,"channel":1,"origin":"script")"},
        {"PUT", "/api/scheme", {{"scheme", 4}}, false, ""},  // the factory set is never saved
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.method) + " " + step.path + " " + step.body.dump());
        Answer answer = served.request(step.method, step.path, step.body.dump(), {{"X-Client-Id", "script"}});
        ASSERT_EQ(200, answer.status) << answer.text;
        EXPECT_EQ(json(step.unsaved), answer.body.value("unsaved", json("(absent)"))) << answer.text;
        EXPECT_EQ(json(step.unsaved), unsaved());
        if (*step.heard) {
            EXPECT_TRUE(listener.waitFor(step.heard)) << listener.received();
        }
    }
    EXPECT_EQ(70, recordsOf(readFile(home.file(kScheme0)))[2353]) << "the flush saved scheme 0";
}

// serve with an ONVIF user (admin), and a page's event stream on it.
struct OnvifAndPage {
    ToolHome home;
    Served served{home, {"serve", "--listen", "127.0.0.1:0", "--onvif-users", usersFile(home, "admin:Sw0rdfish\n")}};
    RawClient listener{served.port()};
    // The server is up and the stream connected.
    bool listening() { return served.port() > 0 && listener.openStream() && listener.waitFor(": connected"); }
};

// SetImagingSettings of brightness alone, not persisted, signed as admin
// with this nonce.
Answer onvifBrightness(const Served& served, const std::string& nonce, int value)
{
    return served.request("POST", "/onvif/imaging_service",
                          "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Header>" +
                              usernameToken("admin", "Sw0rdfish", nonce, time(nullptr)) +
                              "</s:Header><s:Body><SetImagingSettings xmlns=\"http://www.onvif.org/ver20/imaging/wsdl\">"
                              "<VideoSourceToken>VideoSource_1</VideoSourceToken><ImagingSettings><Brightness "
                              "xmlns=\"http://www.onvif.org/ver10/schema\">" +
                              std::to_string(value) +
                              "</Brightness></ImagingSettings><ForcePersistence>false</ForcePersistence>"
                              "</SetImagingSettings></s:Body></s:Envelope>",
                          {}, "application/soap+xml");
}

// ONVIF changes one after the other are each told with what they changed
// alone, and a change another client makes between them is that client's:
// the next ONVIF change does not tell it again as its own.
TEST(ServeEvents, EachOnvifChangeIsToldWithWhatItChangedAlone)
{
    OnvifAndPage both;
    ASSERT_TRUE(both.listening()) << both.served.out() << both.listener.received();
    Served& served = both.served;
    RawClient& listener = both.listener;
    int nonce = 0;
    auto setBrightness = [&](int value) { return onvifBrightness(served, "told-" + std::to_string(++nonce), value); };
    for (int value : {41, 42}) {
        const Answer set = setBrightness(value);
        ASSERT_EQ(200, set.status) << set.text;
        EXPECT_TRUE(listener.waitFor("\"values\":{\"34\":" + std::to_string(value) + "},\"origin\":\"onvif\""))
            << listener.received();
    }
    ASSERT_EQ(200, served.request("PUT", "/api/settings", json{{"contrast", 70}}.dump(), {{"X-Client-Id", "page"}}).status);
    EXPECT_TRUE(listener.waitFor(R"("values":{"2353":70},"origin":"page")")) << listener.received();
    const Answer set = setBrightness(43);
    ASSERT_EQ(200, set.status) << set.text;
    EXPECT_TRUE(listener.waitFor(R"("values":{"34":43},"origin":"onvif")")) << listener.received();
}

// ONVIF clients and a page changing different settings at once: what the
// pages hear of ONVIF changes is read with the device still theirs, so it
// never carries the page's (ONVIF changes one after the other may be told
// together), and the last thing they hear is where brightness ends.
TEST(ServeEvents, OnvifChangesAmongPageChangesAreToldWithTheirOwnValues)
{
    OnvifAndPage both;
    ASSERT_TRUE(both.listening()) << both.served.out() << both.listener.received();
    Served& served = both.served;
    RawClient& listener = both.listener;
    const int kChanges = 20;
    std::atomic<int> nonce{0}, failed{0};
    std::vector<std::thread> clients;
    for (int client = 0; client < 2; ++client)
        clients.emplace_back([&, client] {
            for (int i = 0; i < kChanges; ++i) {
                const Answer set = onvifBrightness(served, "among-" + std::to_string(++nonce), 20 + client * 40 + i);
                if (set.status != 200)
                    ++failed;
            }
        });
    for (int page = 0; page < 2; ++page)
        clients.emplace_back([&, page] {
            for (int i = 0; i < kChanges; ++i)
                if (served.request("PUT", "/api/settings", json{{"contrast", 10 + page * 30 + i}}.dump(),
                                   {{"X-Client-Id", "page"}})
                        .status != 200)
                    ++failed;
        });
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(0, failed.load());
    // Told after every change before it, which each had the device first.
    ASSERT_EQ(200, served.request("PUT", "/api/settings", R"({"saturation": 5})", {{"X-Client-Id", "last"}}).status);
    ASSERT_TRUE(listener.waitFor(R"("origin":"last")")) << listener.received();
    int pageEvents = 0, onvifEvents = 0;
    json lastOnvif;
    std::istringstream lines(listener.received());
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 6, "data: ") != 0)
            continue;
        const json event = json::parse(line.substr(6), nullptr, false);
        if (!event.is_object() || !event.contains("values") || event["origin"] == "last")
            continue;
        SCOPED_TRACE(line);
        const bool onvif = event["origin"] == "onvif";
        for (const auto& value : event["values"].items())
            EXPECT_EQ(onvif ? "34" : "2353", value.key());
        ++(onvif ? onvifEvents : pageEvents);
        if (onvif)
            lastOnvif = event["values"]["34"];
    }
    EXPECT_EQ(2 * kChanges, pageEvents);
    EXPECT_GE(onvifEvents, 1);
    EXPECT_EQ(served.get("/api/settings/brightness").body["value"], lastOnvif) << listener.received();
}

TEST(ServeEvents, AutomaticSwitchesAreCountedAndHuntingIsWarned)
{
    ToolHome home;
    Served served(home);
    ASSERT_EQ(200, served.put("/api/settings", {{"scheme_mode", 2}}).status);
    RawClient listener(served.port());
    ASSERT_TRUE(listener.openStream() && listener.waitFor(": connected"));
    // Four flaps between night and day: the fourth switch in the hour is hunting.
    for (int flap = 1; flap <= 4; ++flap) {
        // Odd flaps go dark with light 5 and even ones bright with 100, so each request really
        // changes the scheme: 1, 0, 1, 0.
        bool night = flap % 2 == 1;
        ASSERT_EQ(200, served.put("/api/sim", {{"light", night ? 5 : 100}}).status);
        std::string to = night ? "1" : "0";
        // Waits for each switch before the light changes again, so that no two can merge into one.
        // The count in the text tells the third switch from the first, which also went to 1 and is
        // still in the received text.
        EXPECT_TRUE(listener.waitFor("\"to\":" + to + ",\"automatic\":true,\"switches_last_hour\":" + std::to_string(flap)))
            << listener.received();
    }
    Answer status = served.get("/api/status");
    EXPECT_EQ(4, status.body["switches_last_hour"]);
    EXPECT_EQ(true, status.body["hunting"]);
    EXPECT_NE(std::string::npos, status.body["warning"].get<std::string>().find("hunting between day and night"));
    // A scheme chosen by hand is no automatic switch.
    ASSERT_EQ(200, served.put("/api/mode", {{"automatic", false}}).status);
    ASSERT_EQ(200, served.put("/api/scheme", {{"scheme", 2}}).status);
    // The change to scheme 2 is a real switch, yet the count stays at the four made automatically.
    EXPECT_EQ(4, served.get("/api/status").body["switches_last_hour"]);
}

// The sample profiles plus a device of two channels, a thermal dome: its
// visible sensor on channel 1, its thermal one on channel 2. The library
// folds the sample thermal device's two modules onto one channel; this
// device type keeps them apart.
std::string profilesWithTwoChannels(const ToolHome& home)
{
    const std::string folder = home.state("..") + "/../profiles";
    std::filesystem::create_directories(folder);
    // Works on a copy, because the module list is changed below and other tests use the same
    // sample tree. A test calls this once for its home, as copying over existing files would fail.
    std::filesystem::copy(sensortest::sampleTreeDir(), folder, std::filesystem::copy_options::recursive);
    sensorctl_test::writeFile(folder + "/machines/dual.ini",
                              "# Sample machine information: thermal dome (visible and thermal channel).\n"
                              "deviceType=19\nhardwareModel=Hi3519V101\nhardwareCode=TDD-2M-640\n");
    const std::string modules = folder + "/common/hd1/moduleConfig/moduleConfig.xml";
    std::string text = readFile(modules);
    // Both modules carry the hardware code of dual.ini and differ in id, sensor and scheme count.
    // They go in front of the last closing tag and so stay inside the list. If that tag were not
    // there, insert() would throw and the test would fail at once.
    text.insert(text.rfind("</moduleConfigs>"),
                "<module hardwareModel=\"Hi3519V101\" hardwareCode=\"TDD-2M-640\" id=\"61\"\n"
                "  parameters=\"sensor=S2M;width=1920;height=1080;fps=30;lanes=4;zoom=23\"\n"
                "  detail=\"(max_scheme=4)(model=SD2230)(lens=motor)(irled=1)(eis=1)(ptz=dome)(isInfrared=1)\"/>\n"
                "<module hardwareModel=\"Hi3519V101\" hardwareCode=\"TDD-2M-640\" id=\"62\"\n"
                "  parameters=\"sensor=T640;width=640;height=512;fps=25;pitch=17\"\n"
                "  detail=\"(max_scheme=2)(model=TD6402)(lens=fixed)(tstrip=1)(mount=box)\"/>\n");
    sensorctl_test::writeFile(modules, text);
    return folder;
}

// Every channel's controller is alive at once: a request reaches the
// channel it names and no other, each channel saves its own files, and the
// pages hear which channel changed.
// The page's header shows the profile's description in the chosen language:
// every sample profile's is in each language's texts, and it says no more
// channels than the device runs (the thermal device's visible sensor is
// folded onto its thermal channel).
TEST(ServeDevice, EveryProfileIsDescribedInEachLanguage)
{
    ToolHome home;
    for (const char* profile : {"box", "dome", "thermal", "lpr"}) {
        Served served(home, {"serve", "--listen", "127.0.0.1:0"}, profile);
        ASSERT_GT(served.port(), 0) << served.out() << served.err();
        json device = served.get("/api/device").body;
        const std::string description = device.value("description", "");
        ASSERT_FALSE(description.empty()) << device;
        for (const json& language : device["languages"]) {
            if (language["code"] == "en")
                continue;  // the description is English already
            json texts = served.get("/api/languages/" + std::to_string(language["id"].get<int>())).body;
            ASSERT_TRUE(texts["page"].contains(description)) << profile << " in " << language["name"];
            EXPECT_NE(texts["page"][description], description) << profile;
        }
        if (device["channels"].size() == 1) {
            EXPECT_EQ(description.find(" and "), std::string::npos) << profile << ": " << description;
        }
    }
}

// Every channel's controller is alive at once: a request reaches the
// channel it names and no other, each channel saves its own files, and the
// pages hear which channel changed.
TEST(ServeChannels, EachRequestReachesTheChannelItNames)
{
    ToolHome home;
    const std::map<std::string, std::string> env = {{"SENSORCTL_PROFILES", profilesWithTwoChannels(home)}};
    {
        // This server lives in an inner block so that it has stopped before the files are read and
        // the tool is run again on the same home.
        Served served(home, {"serve", "--listen", "127.0.0.1:0"}, "dual", env);
        ASSERT_GT(served.port(), 0) << served.out() << served.err();
        EXPECT_NE(std::string::npos, served.out().find("(channels 1, 2;")) << served.out();
        json channels = served.get("/api/device").body["channels"];
        ASSERT_EQ(2u, channels.size()) << channels;
        // The ids are those of the two added modules, in the order of the channels.
        EXPECT_EQ(61, channels[0]["module_id"]);
        EXPECT_EQ(62, channels[1]["module_id"]);

        RawClient listener(served.port());
        ASSERT_TRUE(listener.openStream() && listener.waitFor(": connected"));
        auto tabsOf = [&](int channel) {
            std::vector<std::string> tabs;
            Answer style = served.get("/api/style?channel=" + std::to_string(channel));
            for (const json& tab : style.body["tabs"])
                tabs.push_back(tab["key"]);
            return tabs;
        };
        auto has = [](const std::vector<std::string>& tabs, const char* key) {
            return std::find(tabs.begin(), tabs.end(), key) != tabs.end();
        };
        EXPECT_TRUE(has(tabsOf(1), "exposure") && !has(tabsOf(1), "thermal"));
        EXPECT_TRUE(has(tabsOf(2), "thermal") && !has(tabsOf(2), "exposure"));

        // The same setting gets 61 on channel 1 and 32 on channel 2, so a request that reaches the
        // wrong channel is seen in the value read back. "iron" is answered as 2 under 8201 but is
        // not among the sets heard. Only channel 2 is flushed, which the file checks after the
        // stop rely on.
        const RequestCase cases[] = {
            {"PUT", "/api/settings?channel=1", R"({"brightness": 61})", 200, "/values/34", 61, {"34=61"}},
            {"PUT", "/api/settings?channel=2", R"({"brightness": 32, "palette": "iron"})", 200, "/values/8201", 2,
             {"34=32 on 2"}},  // the palette is the video side's alone
            {"PUT", "/api/settings?channel=1", R"({"palette": "iron"})", 404, "/status", 404, {}},
            {"GET", "/api/settings/brightness", "", 200, "/value", 61, {}},  // the first channel
            {"GET", "/api/settings/brightness?channel=2", "", 200, "/value", 32, {}},
            {"POST", "/api/flush?channel=2", "{}", 200, "/scheme", 0, {}},
            {"GET", "/api/style?channel=3", "", 404, "/error", "no channel 3 (channels: 1, 2)", {}},
        };
        for (const RequestCase& c : cases) {
            SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.body);
            Answer answer = served.request(c.method, c.path, c.body);
            EXPECT_EQ(c.status, answer.status) << answer.text;
            json::json_pointer pointer(c.pointer);
            EXPECT_EQ(c.expected, answer.body.contains(pointer) ? answer.body[pointer] : json("(absent)"))
                << answer.text;
            EXPECT_EQ(c.heard, served.heardSets());
        }
        // One request with two settings gives one event that names the channel and holds both
        // values.
        EXPECT_TRUE(listener.waitFor(R"({"channel":2,"values":{"34":32,"8201":2})")) << listener.received();
        EXPECT_EQ(0, served.stop(SIGTERM));
    }
    // Channel 2 saved its thermal file; channel 1 saved nothing but its first start.
    EXPECT_EQ(32, recordsOf(readFile(home.file("mnt/mtd/code/config_file/sensor-thermal0.cfg", "dual")))[34]);
    // Still 50 although the running channel had 61: neither the flush of channel 2 nor the stop
    // writes channel 1's value to its file.
    EXPECT_EQ(50, recordsOf(readFile(home.file(kScheme0, "dual")))[34]);
    // A new process has only the files to go by, so 32 here means that the saved file is also read
    // back for the right channel.
    auto next = home.run({"--profile", "dual", "--channel", "2", "--json", "get", "brightness"}, "", env);
    EXPECT_EQ(32, json::parse(next.out, nullptr, false)[0]["value"]) << next.err;
}

// Every key of the library's catalogue, on an ordinary and on the thermal
// channel: a fault is taken for exactly the keys whose set the library
// sends to the processor there (test_key_catalogue follows each route to
// the processor's call log and the video module), for the command the key
// is sent as; the video side's and the store's keys are refused.
TEST(ServeApi, FaultsAreTakenOnlyForKeysThatReachTheProcessor)
{
    ToolHome home;
    const std::map<std::string, std::string> env = {{"SENSORCTL_PROFILES", profilesWithTwoChannels(home)}};
    Served served(home, {"serve", "--listen", "127.0.0.1:0"}, "dual", env);
    ASSERT_GT(served.port(), 0) << served.out() << served.err();
    size_t taken = 0;
    for (int channel : {1, int(SENSOR_KEY_THERMAL_CHANNEL)}) {
        for (u32 i = 0; i < getSensorKeyCount(); ++i) {
            const SensorKeyInfo& key = *getSensorKeyAt(i);
            SCOPED_TRACE(std::string(key.szName) + " on channel " + std::to_string(channel));
            const SensorKeyRoute route = getSensorKeyRoute(key.nKey, channel);
            Answer answer = served.post("/api/sim/fault?channel=" + std::to_string(channel),
                                        {{"setting", key.nKey}, {"result", -4}});
            if (route == SENSOR_ROUTE_PROCESSOR) {
                ++taken;
                EXPECT_EQ(200, answer.status) << answer.text;
                EXPECT_EQ(key.nCommand, answer.body.value("command", 0u)) << answer.text;
            } else {
                EXPECT_EQ(400, answer.status) << answer.text;
                EXPECT_NE(std::string::npos, answer.text.find("is never sent to the processor")) << answer.text;
                EXPECT_EQ(route == SENSOR_ROUTE_VIDEO_ONLY,
                          answer.text.find("the video side alone hears it") != std::string::npos)
                    << answer.text;
            }
        }
        ASSERT_EQ(200, served.request("DELETE", "/api/sim/fault", "{}").status);
    }
    // 101 keys reach the processor on channel 1; two of them only the video side on channel 2.
    EXPECT_EQ(200u, taken);
    // The palette is the video side's alone on the thermal channel only.
    EXPECT_EQ(400, served.post("/api/sim/fault?channel=2", {{"setting", KEY_NONE_COLOR_MODE}}).status);
    EXPECT_EQ(200, served.post("/api/sim/fault?channel=1", {{"setting", KEY_NONE_COLOR_MODE}}).status);
    ASSERT_EQ(200, served.request("DELETE", "/api/sim/fault", "{}").status);
}

TEST(ServeLifetime, StopsCleanlyOnASignal)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // A new home for each signal, so the second round cannot pass on the file saved by the
        // first.
        ToolHome home;
        {
            Served served(home);
            ASSERT_EQ(200, served.put("/api/settings", {{"brightness", 71}}).status);
            ASSERT_EQ(200, served.post("/api/flush").status);
            ASSERT_EQ(200, served.put("/api/settings", {{"brightness", 72}}).status);  // not saved
            RawClient listener(served.port());
            // The stream is still open when the signal comes, and the server must end it itself
            // instead of waiting for the client to leave.
            ASSERT_TRUE(listener.openStream() && listener.waitFor(": connected"));
            EXPECT_EQ(0, served.stop(signal));
            EXPECT_NE(std::string::npos, served.out().find("stopped; every channel released"));
        }
        std::string saved = readFile(home.file(kScheme0));
        // The size is a multiple of eight when the last record is whole. An empty file would pass
        // this check but not the next one, where the missing key reads as 0.
        EXPECT_EQ(0u, saved.size() % 8);
        EXPECT_EQ(71, recordsOf(saved)[34]);
        // The next start finds 71, the flushed value, and not 72: stopping does not save what was
        // only set.
        auto next = home.run({"--json", "get", "brightness"});
        EXPECT_EQ(71, json::parse(next.out)[0]["value"]) << next.err;
    }
}

// curl over a Unix socket (the server's command socket): the status and
// the body, or status 0 when nothing answered in time.
Answer socketRequest(const std::string& socket, const std::string& method, const std::string& path,
                     const std::string& body, const std::string& scratch)
{
    writeFile(scratch + "/request.json", body);
    // From the socket's folder: its whole path may be longer than a socket address holds.
    const size_t slash = socket.rfind('/');
    std::string command = "cd '" + socket.substr(0, slash) + "' && curl -s --max-time 20 --unix-socket '" +
                          socket.substr(slash + 1) + "' -X " + method +
                          " -H 'Content-Type: application/json' --data-binary @'" + scratch +
                          "/request.json' -w '\\n%{http_code}' http://localhost" + path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    size_t got;
    while (pipe && (got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, got);
    if (pipe)
        pclose(pipe);
    Answer answer;
    size_t cut = text.rfind('\n');
    if (cut == std::string::npos)
        return answer;
    answer.status = atoi(text.c_str() + cut + 1);
    answer.text = text.substr(0, cut);
    answer.body = json::parse(answer.text, nullptr, false);
    return answer;
}

std::string holderOf(const Served& served)
{
    return "process id " + std::to_string(served.pid()) + " at http://127.0.0.1:" + std::to_string(served.port()) + "/";
}

// The running server owns its state folder: a second server refuses,
// naming the first; what does not run through the server (wipe, the shell,
// watch) refuses and writes nothing under it; a server killed outright
// leaves the folder, and its socket, to whoever comes next.
TEST(ServeOwner, TheServerOwnsItsFolderUntilItEnds)
{
    ToolHome home;
    {
        Served served(home);
        ASSERT_GT(served.port(), 0) << served.err();
        std::string holder = holderOf(served);
        auto second = home.run({"serve", "--listen", "127.0.0.1:0"});
        EXPECT_EQ(2, second.status);
        EXPECT_NE(std::string::npos, second.err.find(holder)) << second.err;

        ASSERT_EQ(200, served.put("/api/settings", {{"brightness", 42}}).status);
        auto before = home.savedFiles();
        for (std::vector<std::string> command :
             {std::vector<std::string>{"wipe", "--yes"}, {"watch", "--duration", "1"}, {"snapshot"}}) {
            SCOPED_TRACE(command[0]);
            auto run = home.run(command);
            EXPECT_EQ(2, run.status);
            EXPECT_NE(std::string::npos, run.err.find(holder)) << run.err;
        }
        auto shell = home.run({"shell"}, "set brightness=11\nflush\n");
        EXPECT_EQ(2, shell.status);
        EXPECT_NE(std::string::npos, shell.err.find(holder + "; shell does not run through a server")) << shell.err;
        EXPECT_EQ(before, home.savedFiles()) << shell.out << shell.err;
        Answer now = served.get("/api/settings/brightness");
        EXPECT_EQ(json(42), (now.body.is_object() ? now.body.value("value", json()) : json())) << now.status << now.text;
        EXPECT_EQ(128 + SIGKILL, served.stop(SIGKILL));
    }
    // The lock went with the process, the socket is left where it was: a
    // command works on the files, and a new server takes the socket's place.
    const std::string socket = home.file("sensorctl/serve.sock");
    struct stat left;
    ASSERT_EQ(0, lstat(socket.c_str(), &left)) << "the killed server's socket";
    auto set = home.run({"set", "brightness=11"});
    EXPECT_EQ(0, set.status) << set.err;
    EXPECT_EQ(11, recordsOf(readFile(home.file(kScheme0)))[34]);
    Served next(home);
    ASSERT_GT(next.port(), 0) << next.err();
    EXPECT_EQ("", next.err());
    auto through = home.run({"--json", "get", "brightness"});
    ASSERT_EQ(0, through.status) << through.err;
    EXPECT_EQ(11, json::parse(through.out)[0]["value"]);
    EXPECT_EQ(0, next.stop(SIGTERM));
    EXPECT_NE(0, lstat(socket.c_str(), &left)) << "an orderly stop removes the socket";
}

// A command started on a served folder runs on the live device through the
// server's socket: it prints what it prints alone, with the same exit
// status; the open pages hear the change, and the page's Save keeps it.
TEST(ServeOwner, ACommandOnAServedFolderRunsThroughTheServer)
{
    ToolHome home, alone;
    Served served(home);
    ASSERT_GT(served.port(), 0) << served.err();
    RawClient page(served.port());
    ASSERT_TRUE(page.openStream() && page.waitFor(": connected"));

    for (std::vector<std::string> command :
         {std::vector<std::string>{"set", "brightness=11"}, {"--json", "get", "brightness"}, {"show", "--tab", "exposure"},
          {"--json", "scheme"}, {"set", "brightness=999"}, {"--channel", "9", "get", "brightness"},
          {"set", "no_such_setting=1"}, {"reset"}, {"lens"}}) {
        std::string line;
        for (const std::string& word : command)
            line += word + " ";
        SCOPED_TRACE(line);
        auto local = alone.run(command);
        auto forwarded = home.run(command);
        EXPECT_EQ(local.status, forwarded.status) << forwarded.err;
        EXPECT_EQ(local.out, forwarded.out);
        EXPECT_EQ(local.err, forwarded.err);
    }
    EXPECT_TRUE(page.waitFor(R"("values":{"34":11})")) << page.received();
    EXPECT_NE(std::string::npos, page.received().find(R"("origin":"sensorctl")")) << page.received();

    // The page's Save, as the page sends it, keeps the 11 (nothing of the
    // server's own writes over it), in the server and in the file.
    HttpHeaders fromPage = {{"X-Client-Id", "page-a"},
                            {"Origin", "http://127.0.0.1:" + std::to_string(served.port())}};
    ASSERT_EQ(200, served.request("POST", "/api/flush", "{}", fromPage).status);
    Answer now = served.get("/api/settings/brightness");
    EXPECT_EQ(json(11), (now.body.is_object() ? now.body.value("value", json()) : json())) << now.text;
    EXPECT_EQ(11, recordsOf(readFile(home.file(kScheme0)))[34]);

    // A refusal of the processor's is the device's (1), as alone.
    ASSERT_EQ(200, served.post("/api/sim/fault", {{"setting", "contrast"}}).status);
    auto refused = home.run({"set", "contrast=70"});
    EXPECT_EQ(1, refused.status);
    EXPECT_NE(std::string::npos, refused.err.find("contrast")) << refused.err;

    // A reset asks this user (no terminal here: --yes), and every page reloads.
    auto reset = home.run({"reset", "--yes"});
    EXPECT_EQ(0, reset.status) << reset.err;
    EXPECT_EQ(alone.run({"reset", "--yes"}).out, reset.out);
    EXPECT_TRUE(page.waitFor("event: reload")) << page.received();
    now = served.get("/api/settings/brightness");
    EXPECT_EQ(json(50), (now.body.is_object() ? now.body.value("value", json()) : json())) << now.text;
}

// A folder deeper than a socket's address can name is reached all the same.
TEST(ServeOwner, AFolderPastASocketAddressTakesCommandsToo)
{
    ToolHome home;
    const std::string root = home.dir() + "/" + std::string(60, 'a') + "/" + std::string(60, 'b');
    Served served(home, {"--root", root, "serve", "--listen", "127.0.0.1:0"});
    ASSERT_GT(served.port(), 0) << served.err();
    EXPECT_EQ("", served.err());
    auto set = home.run({"--root", root, "set", "brightness=12"});
    EXPECT_EQ(0, set.status) << set.err;
    Answer now = served.get("/api/settings/brightness");
    EXPECT_EQ(json(12), (now.body.is_object() ? now.body.value("value", json()) : json())) << now.text;
}

// The socket is its owner's alone (0600, in a 0700 folder), answers only
// POST /api/run, and that route is never on the TCP address.
TEST(ServeOwner, TheSocketIsOwnerOnlyAndTakesCommandsAlone)
{
    ToolHome home;
    Served served(home);
    ASSERT_GT(served.port(), 0) << served.err();
    const std::string socket = home.file("sensorctl/serve.sock");
    struct stat info;
    ASSERT_EQ(0, lstat(socket.c_str(), &info));
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(0600u, info.st_mode & 07777);
    ASSERT_EQ(0, stat(home.file("sensorctl").c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 07777);
    json record = json::parse(readFile(home.file("sensorctl/owner.lock")), nullptr, false);
    EXPECT_EQ(json(socket), record.value("socket", json())) << record;

    const std::string run = R"({"command": "get", "words": ["brightness"]})";
    Answer ran = socketRequest(socket, "POST", "/api/run", run, home.dir());
    EXPECT_EQ(200, ran.status) << ran.text;
    EXPECT_EQ(json(0), (ran.body.is_object() ? ran.body.value("status", json()) : json())) << ran.text;
    struct Case {
        const char* method;
        const char* path;
        std::string body;
        int status;
    };
    for (const Case& c : {Case{"GET", "/api/status", "", 404}, Case{"GET", "/", "", 404},
                          Case{"PUT", "/api/settings", R"({"brightness": 1})", 404},
                          Case{"GET", "/api/run", "", 405},
                          Case{"POST", "/api/run", R"({"command": "wipe"})", 200},
                          Case{"POST", "/api/run", R"({"command": "get", "words": "brightness"})", 400},
                          Case{"POST", "/api/run", R"({"command": "get", "shell": true})", 400}}) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.body);
        Answer answer = socketRequest(socket, c.method, c.path, c.body, home.dir());
        EXPECT_EQ(c.status, answer.status) << answer.text;
        if (c.status == 200) {  // a command it does not run for others: bad input
            EXPECT_EQ(json(2), (answer.body.is_object() ? answer.body.value("status", json()) : json())) << answer.text;
        }
    }
    EXPECT_EQ(404, served.post("/api/run", json::parse(run)).status);

    // A held folder whose socket does not answer: the device's failure (1),
    // naming the server and its socket; nothing is done behind its back.
    ASSERT_EQ(0, unlink(socket.c_str()));
    auto lost = home.run({"set", "brightness=11"});
    EXPECT_EQ(1, lost.status);
    EXPECT_NE(std::string::npos, lost.err.find(holderOf(served))) << lost.err;
    EXPECT_NE(std::string::npos, lost.err.find(socket)) << lost.err;
    Answer now = served.get("/api/settings/brightness");
    EXPECT_NE(json(11), (now.body.is_object() ? now.body.value("value", json()) : json())) << now.text;
}

// --onvif-users: the users file is checked before anything starts; the ONVIF
// services answer beside the API with their own rules (WS-Security instead of
// the token, SOAP bodies up to the library's limit, faults as SOAP).
TEST(ServeOnvif, UsersFileIsCheckedAndTheServicesKeepTheirOwnRules)
{
    ToolHome home;
    const std::string folder = home.state("..");
    std::filesystem::create_directories(folder);
    const std::string users = folder + "/onvif-users";
    struct StartCase {
        const char* what;
        std::string content;
        mode_t mode;
        const char* error;
    } const refused[] = {
        {"others may read it", "admin:Sw0rdfish\n", 0644, "group or others may access it"},
        {"no user", "# nobody yet\n", 0600, "lists no user"},
        {"a bad line", "admin Sw0rdfish\n", 0600, ":1: no ':'"},
    };
    for (const StartCase& c : refused) {
        SCOPED_TRACE(c.what);
        sensorctl_test::writeFile(users, c.content);
        ASSERT_EQ(0, chmod(users.c_str(), c.mode));
        auto run = home.run({"serve", "--listen", "127.0.0.1:0", "--onvif-users", users});
        EXPECT_EQ(2, run.status) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.error)) << run.err;
        EXPECT_EQ(std::string::npos, run.err.find("Sw0rdfish")) << run.err;
    }
    EXPECT_EQ(2, home.run({"serve", "--onvif-users", folder + "/none"}).status);

    sensorctl_test::writeFile(users, "admin:Sw0rdfish\n");
    ASSERT_EQ(0, chmod(users.c_str(), 0600));
    const std::string token = "a-token-of-twenty-four-x";
    auto envelope = [](const std::string& padding) {
        return "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body>" + padding +
               "<GetSystemDateAndTime xmlns=\"http://www.onvif.org/ver10/device/wsdl\"/></s:Body></s:Envelope>";
    };
    const std::string soap = "application/soap+xml; charset=utf-8";
    {
        Served served(home, {"serve", "--listen", "127.0.0.1:0", "--token", token, "--onvif-users", users});
        ASSERT_GT(served.port(), 0) << served.out();
        EXPECT_NE(std::string::npos, served.out().find("; ONVIF at http://127.0.0.1:" + std::to_string(served.port()) +
                                                      "/onvif/device_service"));
        struct SoapCase {
            const char* what;
            const char* path;
            std::string body;
            int status;
            const char* answer;
        } const cases[] = {
            {"the time, with no token of either kind", "/onvif/device_service", envelope(""), 200,
             "GetSystemDateAndTimeResponse"},
            {"a body past the API's limit", "/onvif/device_service", envelope(std::string(40 * 1024, ' ')), 200,
             "GetSystemDateAndTimeResponse"},
            {"a body past the library's limit: its SOAP fault", "/onvif/device_service",
             envelope(std::string(70 * 1024, ' ')), 413, "env:Fault"},
            {"a body past what the server reads", "/onvif/device_service", envelope(std::string(200 * 1024, ' ')), 413,
             "too large"},
            {"settings without WS-Security", "/onvif/imaging_service",
             "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body><GetImagingSettings "
             "xmlns=\"http://www.onvif.org/ver20/imaging/wsdl\"><VideoSourceToken>VideoSource_1</VideoSourceToken>"
             "</GetImagingSettings></s:Body></s:Envelope>",
             400, "ter:NotAuthorized"},
            {"not XML", "/onvif/media_service", "<s:Envelope", 400, "ter:WellFormed"},
        };
        for (const SoapCase& c : cases) {
            SCOPED_TRACE(c.what);
            Answer answer = served.request("POST", c.path, c.body, {}, soap);
            EXPECT_EQ(c.status, answer.status);
            EXPECT_NE(std::string::npos, answer.text.find(c.answer)) << answer.text.substr(0, 300);
        }
        // The API keeps its token and its own body limit.
        EXPECT_EQ(401, served.get("/api/device").status);
        const HttpHeaders bearer = {{"Authorization", "Bearer " + token}};
        const std::string big = "{\"brightness\": 60, \"pad\": \"" + std::string(40 * 1024, 'x') + "\"}";
        EXPECT_EQ(413, served.request("PUT", "/api/settings", big, bearer).status);
        // Refusals are logged for the operator.
        EXPECT_NE(std::string::npos, served.err().find("/onvif/imaging_service from 127.0.0.1: refused: no UsernameToken"))
            << served.err();
    }

    // Without the option there are no ONVIF services (another profile: an output file of its own).
    Served plain(home, {"serve", "--listen", "127.0.0.1:0"}, "lpr");
    EXPECT_EQ(404, plain.request("POST", "/onvif/device_service", envelope(""), {}, soap).status);
}

}  // namespace

// Served over another processor library than the simulator: settings go to
// it as ever, the device says it is not simulated, and the simulator's
// routes answer that they are absent.
TEST(ServeProcessor, AnotherProcessorLibraryHasNoSimulatorRoutes)
{
    ToolHome home;
    Served served(home, {"serve", "--listen", "127.0.0.1:0"}, "box",
                  {{"SENSORCTL_PROCESSOR", SENSORCTL_TINY_PROCESSOR}});
    ASSERT_GT(served.port(), 0) << served.out() << served.err();

    Answer device = served.get("/api/device");
    EXPECT_EQ(200, device.status);
    EXPECT_EQ(false, device.body["simulator"]);
    EXPECT_EQ(SENSORCTL_TINY_PROCESSOR, device.body["processor"]);
    EXPECT_TRUE(served.get("/api/status").body["simulator"].is_null());
    Answer set = served.put("/api/settings", {{"brightness", 65}});
    EXPECT_EQ(200, set.status) << set.text;
    EXPECT_EQ(65, set.body["values"]["34"]);
    EXPECT_EQ(65, served.get("/api/settings/brightness").body["value"]);

    const struct {
        const char* method;
        const char* path;
        json body;
    } absent[] = {
        {"GET", "/api/sim", nullptr},
        {"PUT", "/api/sim", {{"light", 5}}},
        {"POST", "/api/sim/fault", {{"setting", "brightness"}}},
        {"DELETE", "/api/sim/fault", json::object()},
    };
    for (const auto& a : absent) {
        SCOPED_TRACE(std::string(a.method) + " " + a.path);
        Answer answer = served.request(a.method, a.path, a.body.is_null() ? "" : a.body.dump());
        EXPECT_EQ(404, answer.status) << answer.text;
        EXPECT_NE(answer.body.value("error", "").find("is not the simulator"), std::string::npos) << answer.text;
    }

    // The video notifications are the tool's own; the processor's calls are
    // the simulator's.
    Answer calls = served.get("/api/calls");
    EXPECT_EQ(200, calls.status);
    EXPECT_EQ(false, calls.body["processor_calls"]);

    // The simulator's own server offers them.
    ToolHome simulatedHome;
    Served simulated(simulatedHome);
    ASSERT_GT(simulated.port(), 0) << simulated.out();
    EXPECT_EQ(true, simulated.get("/api/device").body["simulator"]);
    EXPECT_EQ(200, simulated.get("/api/sim").status);
    EXPECT_EQ(true, simulated.get("/api/calls").body["processor_calls"]);
}
