// sensorctl serve's transport against the clients a camera's web server
// meets: framing two servers could read two ways, pipelines, split heads
// and bodies, byte ranges, slow, greedy and flooding clients, a second
// server on the port, a stop while clients hold connections, files that
// could hold the start, and ONVIF under a flood of signed requests. All
// through real sockets on loopback (sources anywhere in 127/8, as many
// clients on a network would be), every loop bounded in count and time.

#include <openssl/evp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "HttpClient.h"
#include "ServeProcess.h"
#include "ToolRun.h"

using nlohmann::json;
using sensorctl_test::Answer;
using sensorctl_test::Clock;
using sensorctl_test::Connection;
using sensorctl_test::eventually;
using sensorctl_test::HttpReply;
using sensorctl_test::kPatience;
using sensorctl_test::Served;
using sensorctl_test::ToolHome;
using sensorctl_test::usernameToken;

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// What the server holds to (HttpServer.h): a request's head and body
// arrive within this of the connection's start, 32 connections from one
// address are kept.
const auto kRequestDeadline = seconds(10);
const int kPerAddress = 32;

std::string hostOf(const Served& served)
{
    return "127.0.0.1:" + std::to_string(served.port());
}

// The resident memory of a process, in KiB.
long residentKiB(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0)
            return atol(line.c_str() + 6);
    return -1;
}

struct FramingCase {
    const char* what;
    std::string head;  // after the request line, before the empty line
    std::string body;
    std::vector<int> status;  // any of these
    bool token = false;       // on the server with a token
};

// Each refused request is answered once and its connection closed: the
// bytes after its head (a request of their own here) are never taken for
// the next request.
TEST(ServeTransport, FramingIsReadOneWayOrRefusedAndClosed)
{
    ToolHome home;
    Served served(home);
    ASSERT_GT(served.port(), 0) << served.out();
    const std::string token = "a-token-of-twenty-four-x";
    Served guarded(home, {"serve", "--listen", "127.0.0.1:0", "--token", token}, "lpr");
    ASSERT_GT(guarded.port(), 0) << guarded.out();

    const std::string json = "Content-Type: application/json\r\n";
    const std::string smuggled = "GET /api/device HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::string chunkedTooLarge = std::string("4000\r\n") + std::string(0x4000, ' ') + "\r\n10\r\n" +
                                        std::string(16, ' ') + "\r\n0\r\n\r\n";
    const FramingCase cases[] = {
        {"two Content-Lengths", json + "Content-Length: 5\r\nContent-Length: " + std::to_string(smuggled.size()),
         smuggled, {400}},
        {"Content-Length and chunked", json + "Content-Length: 5\r\nTransfer-Encoding: chunked", smuggled, {400}},
        {"chunked twice", json + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked", smuggled, {400}},
        {"a negative Content-Length", json + "Content-Length: -1", smuggled, {400}},
        {"a Content-Length past any number", json + "Content-Length: 99999999999999999999999", smuggled, {400, 413}},
        {"an unknown coding", json + "Transfer-Encoding: gzip", smuggled, {501}},
        {"refused on its type (415)", "Content-Type: text/plain\r\nContent-Length: " + std::to_string(smuggled.size()),
         smuggled, {415}},
        {"refused on its origin (403)",
         json + "Origin: http://evil.example\r\nContent-Length: " + std::to_string(smuggled.size()), smuggled, {403}},
        {"refused on its length (413)", json + "Content-Length: 17000", smuggled, {413}},
        {"a chunked body past the limit (413)", json + "Transfer-Encoding: chunked", chunkedTooLarge + smuggled, {413}},
        {"refused for want of the token (401)", json + "Content-Length: " + std::to_string(smuggled.size()), smuggled,
         {401}, true},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Served& to = c.token ? guarded : served;
        Connection connection(to.port());
        ASSERT_TRUE(connection.send("PUT /api/settings HTTP/1.1\r\nHost: " + hostOf(to) + "\r\n" + c.head + "\r\n\r\n" +
                                    c.body));
        EXPECT_TRUE(connection.waitClosed(seconds(10))) << "the connection is closed after the answer";
        std::vector<HttpReply> replies = connection.replies();
        ASSERT_EQ(1u, replies.size()) << connection.received();
        EXPECT_NE(c.status.end(), std::find(c.status.begin(), c.status.end(), replies[0].status))
            << connection.received();
    }
    EXPECT_EQ(50, served.get("/api/settings/brightness").body["value"]) << "nothing was set";
}

struct HeadCase {
    const char* what;
    std::string request;
    int status;
};

// A head past its bounds is answered 431 (414 for the request line), and
// a flood of header lines is cut off without the server keeping it.
TEST(ServeTransport, HeadsHaveBounds)
{
    ToolHome home;
    Served served(home);
    ASSERT_GT(served.port(), 0) << served.out();
    std::string fields;
    for (int i = 0; i < 101; ++i)
        fields += "X-Field-" + std::to_string(i) + ": " + std::to_string(i) + "\r\n";
    const std::string host = "Host: " + hostOf(served) + "\r\n";
    const HeadCase cases[] = {
        {"100 fields and one more", "GET /api/status HTTP/1.1\r\n" + host + fields + "\r\n", 431},
        {"a 17 KiB field", "GET /api/status HTTP/1.1\r\n" + host + "X-Big: " + std::string(17 * 1024, 'a') + "\r\n\r\n",
         431},
        {"a 9 KiB target", "GET /api/settings/" + std::string(9 * 1024, 'a') + " HTTP/1.1\r\n" + host + "\r\n", 414},
        {"within the bounds", "GET /api/status HTTP/1.1\r\n" + host + "X-Big: " + std::string(8 * 1024, 'a') + "\r\n\r\n",
         200},
    };
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(c.what);
        Connection connection(served.port());
        ASSERT_TRUE(connection.send(c.request));
        ASSERT_TRUE(connection.waitFor("\r\n\r\n", seconds(10)));
        EXPECT_EQ(0u, connection.received().find("HTTP/1.1 " + std::to_string(c.status))) << connection.received();
    }

    // 64 MiB of header lines at most: the server closes the connection
    // long before, and keeps none of it.
    const long before = residentKiB(served.pid());
    Connection flood(served.port());
    ASSERT_TRUE(flood.send("GET /api/status HTTP/1.1\r\n" + host));
    const std::string lines = [] {
        std::string block;
        while (block.size() < 64 * 1024)
            block += "X-Flood: " + std::string(100, 'f') + "\r\n";
        return block;
    }();
    size_t sent = 0;
    while (sent < 64u * 1024 * 1024 && flood.send(lines))
        sent += lines.size();
    EXPECT_LT(sent, 64u * 1024 * 1024) << "the server read on";
    EXPECT_LT(residentKiB(served.pid()) - before, 16 * 1024) << "KiB kept after the flood";
    EXPECT_EQ(200, served.get("/api/status").status);
}

// Requests sent back to back are answered in order; heads and bodies split
// anywhere are read whole.
TEST(ServeTransport, PipelinedAndSplitRequestsAreAnsweredInOrder)
{
    ToolHome home;
    Served served(home);
    ASSERT_GT(served.port(), 0) << served.out();
    const std::string host = "Host: " + hostOf(served) + "\r\n";
    Connection connection(served.port());
    ASSERT_TRUE(connection.send("GET /api/scheme HTTP/1.1\r\n" + host + "\r\nGET /api/mode HTTP/1.1\r\n" + host +
                                "\r\nGET /api/no/such/route HTTP/1.1\r\n" + host + "\r\nGET /api/lamp HTTP/1.1\r\n" +
                                host + "\r\n"));
    ASSERT_TRUE(connection.waitFor("dn_state", kPatience)) << connection.received();
    std::vector<HttpReply> replies = connection.replies();
    ASSERT_EQ(4u, replies.size()) << connection.received();
    EXPECT_TRUE(json::parse(replies[0].body).contains("scheme"));
    EXPECT_TRUE(json::parse(replies[1].body).contains("mode"));
    EXPECT_EQ(404, replies[2].status);
    EXPECT_TRUE(json::parse(replies[3].body).contains("dn_state"));

    const std::string body = R"({"brightness": 62})";
    const std::string request = "PUT /api/settings HTTP/1.1\r\n" + host +
                                "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\n\r\n" + body;
    Connection split(served.port());
    for (size_t at = 0; at < request.size(); at += 7) {
        ASSERT_TRUE(split.send(request.substr(at, 7)));
        std::this_thread::sleep_for(milliseconds(2));
    }
    ASSERT_TRUE(split.waitFor("}\n", kPatience)) << split.received();
    ASSERT_EQ(1u, split.replies().size());
    EXPECT_EQ(200, split.replies()[0].status) << split.received();
    EXPECT_EQ(62, served.get("/api/settings/brightness").body["value"]);
}

struct RangeCase {
    const char* what;
    const char* path;
    std::string range;
    int status;
    long length;  // of the body; -1: the whole file
};

// The API ignores Range; the page's files serve one range, and a set of
// ranges (which could ask for the same bytes thousands of times) whole.
TEST(ServeTransport, RangesAreServedOnceOrNotAtAll)
{
    ToolHome home;
    Served served(home);
    ASSERT_GT(served.port(), 0) << served.out();
    const long page = static_cast<long>(served.get("/").text.size());
    ASSERT_GT(page, 100);
    std::string overlapping = "bytes=0-";
    for (int i = 0; i < 2700; ++i)
        overlapping += ",0-";
    const RangeCase cases[] = {
        {"the API, whole", "/api/status", "bytes=0-10", 200, -2},
        {"one range of the page", "/", "bytes=0-10", 206, 11},
        {"its last bytes", "/", "bytes=-5", 206, 5},
        {"2,700 overlapping ranges", "/", overlapping.substr(0, 8000), 200, page},
        {"two ranges", "/", "bytes=0-1,5-6", 200, page},
        {"past the end", "/", "bytes=999999-", 416, -1},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        HttpReply reply = sensorctl_test::httpRequest(served.port(), "GET", c.path, "", {{"Range", c.range}});
        EXPECT_EQ(c.status, reply.status);
        if (c.length >= 0) {
            EXPECT_EQ(c.length, static_cast<long>(reply.body.size()));
        }
        if (c.length == -2) {
            EXPECT_FALSE(json::parse(reply.body, nullptr, false).is_discarded()) << reply.body;
            EXPECT_EQ("", reply.header("Content-Range"));
        }
        if (c.status == 206) {
            EXPECT_EQ(0u, reply.header("Content-Range").find("bytes ")) << reply.header("Content-Range");
        }
    }
}

// The envelope of an operation, bare.
std::string soapOf(const std::string& operation, const std::string& header = "")
{
    return "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\">" +
           (header.empty() ? std::string() : "<s:Header>" + header + "</s:Header>") + "<s:Body>" + operation +
           "</s:Body></s:Envelope>";
}

const char kGetTime[] = "<GetSystemDateAndTime xmlns=\"http://www.onvif.org/ver10/device/wsdl\"/>";
const char kGetInformation[] = "<GetDeviceInformation xmlns=\"http://www.onvif.org/ver10/device/wsdl\"/>";

std::string soapRequest(const Served& served, const std::string& body, const std::string& host = "")
{
    return "POST /onvif/device_service HTTP/1.1\r\nHost: " + (host.empty() ? hostOf(served) : host) +
           "\r\nContent-Type: application/soap+xml; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// 100 clients that send their heads a byte at a time, 20 that poll without
// a pause on kept connections, one that floods header lines and 40 more from
// one address: the page, the API and ONVIF keep answering everyone else,
// and the slow ones lose their connections at the deadline.
TEST(ServeTransport, SlowAndGreedyClientsStarveNoOne)
{
    ToolHome home;
    Served served(home, {"serve", "--listen", "127.0.0.1:0", "--onvif-users", usersFile(home, "admin:Sw0rdfish\n")});
    ASSERT_GT(served.port(), 0) << served.out();
    const std::string head = "GET /api/status HTTP/1.1\r\nHost: " + hostOf(served) + "\r\nX-Slow: " +
                             std::string(200, 's') + "\r\n\r\n";

    std::vector<std::unique_ptr<Connection>> slow;
    for (int i = 0; i < 100; ++i) {
        slow.emplace_back(new Connection(served.port(), "127.0.0." + std::to_string(2 + i / 25)));
        ASSERT_TRUE(slow.back()->connected()) << i;
    }
    std::atomic<bool> done{false};
    std::atomic<int> polls{0};
    std::thread dripper([&] {
        // One byte each per 200 ms, never the whole head: busy, yet never done.
        for (size_t at = 0; !done && at < head.size() - 4; ++at) {
            for (auto& connection : slow)
                connection->send(head.substr(at, 1));
            std::this_thread::sleep_for(milliseconds(200));
        }
    });
    std::vector<std::thread> pollers;
    for (int p = 0; p < 20; ++p)
        pollers.emplace_back([&] {
            Connection kept(served.port(), "127.0.0.7");
            const std::string poll = "GET /api/status HTTP/1.1\r\nHost: " + hostOf(served) + "\r\n\r\n";
            for (int i = 0; i < 2000 && !done; ++i)
                if (kept.nextReply(poll, seconds(10)).status == 200)
                    ++polls;
        });
    std::vector<std::unique_ptr<Connection>> greedy;
    for (int i = 0; i < kPerAddress + 8; ++i)
        greedy.emplace_back(new Connection(served.port(), "127.0.0.8"));

    // Everyone else is answered meanwhile, at once.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(200, sensorctl_test::httpRequest(served.port(), "GET", "/", "", {}, "", seconds(5)).status);
        EXPECT_EQ(200, sensorctl_test::httpRequest(served.port(), "GET", "/api/device", "", {}, "", seconds(5)).status);
        Connection onvif(served.port());
        ASSERT_TRUE(onvif.send(soapRequest(served, soapOf(kGetTime))));
        EXPECT_TRUE(onvif.waitFor("GetSystemDateAndTimeResponse", seconds(5))) << onvif.received();
        std::this_thread::sleep_for(milliseconds(300));
    }
    size_t refused = 0;
    for (auto& connection : greedy)
        refused += connection->waitClosed(milliseconds(100)) ? 1 : 0;
    EXPECT_GE(refused, 8u) << "connections past " << kPerAddress << " from one address";

    // The deadline holds for a client that keeps sending.
    const auto start = Clock::now();
    size_t closed = 0;
    for (auto& connection : slow)
        closed += connection->waitClosed(std::chrono::duration_cast<milliseconds>(kRequestDeadline + seconds(5) - (Clock::now() - start))) ? 1 : 0;
    done = true;
    dripper.join();
    for (std::thread& poller : pollers)
        poller.join();
    EXPECT_EQ(100u, closed);
    EXPECT_GT(polls.load(), 20);
    for (auto& connection : slow)
        EXPECT_EQ(std::string::npos, connection->received().find("HTTP/1.1 200")) << "a head never finished";
}

// A client whose requests all wait for the device (here behind a set the
// processor takes 8 s over) holds at most half the workers: another
// client's request that needs no device is answered while they still wait.
TEST(ServeTransport, AClientWaitingForTheDeviceLeavesWorkersForOthers)
{
    ToolHome home;
    Served served(home, {"serve", "--listen", "127.0.0.1:0", "--onvif-users", usersFile(home, "admin:Sw0rdfish\n")});
    ASSERT_GT(served.port(), 0) << served.out();
    ASSERT_EQ(200, served.post("/api/sim/fault", {{"setting", "contrast"}, {"delay_ms", 8000}}).status);
    const std::string host = "Host: " + hostOf(served) + "\r\n";
    std::atomic<int> finished{0};
    std::vector<std::thread> greedy;
    greedy.emplace_back([&] {
        Connection holder(served.port(), "127.0.0.2");
        holder.nextReply("PUT /api/settings HTTP/1.1\r\n" + host +
                             "Content-Type: application/json\r\nContent-Length: 17\r\n\r\n{\"contrast\": 61}\n",
                         kPatience);
        ++finished;
    });
    std::this_thread::sleep_for(milliseconds(300));
    for (int i = 0; i < 8; ++i)
        greedy.emplace_back([&] {
            Connection waiter(served.port(), "127.0.0.2");
            waiter.nextReply("GET /api/settings/brightness HTTP/1.1\r\n" + host + "\r\n", kPatience);
            ++finished;
        });
    std::this_thread::sleep_for(milliseconds(300));
    Connection other(served.port(), "127.0.0.3");
    HttpReply time = other.nextReply(soapRequest(served, soapOf(kGetTime)), kPatience);
    const int finishedMeanwhile = finished;
    for (std::thread& thread : greedy)
        thread.join();
    EXPECT_EQ(200, time.status) << time.body;
    EXPECT_EQ(0, finishedMeanwhile) << "answered only once the waiting client's requests gave up";
}

// One server per port: a second one on it says so and ends.
TEST(ServeTransport, APortHasOneServer)
{
    ToolHome home;
    Served served(home);
    ASSERT_GT(served.port(), 0) << served.out();
    auto second = home.run({"--profile", "lpr", "serve", "--listen", hostOf(served)});
    EXPECT_EQ(2, second.status) << second.err;
    EXPECT_NE(std::string::npos, second.err.find("address in use")) << second.err;
    EXPECT_EQ(200, served.get("/api/status").status);
}

// SIGTERM ends serve within 2 s while clients hold connections every way
// they can: a head not finished, a body half sent, a kept connection
// idle, an event stream, and a client that reads nothing of its answers.
TEST(ServeTransport, ASignalEndsServeAtOnceWhateverTheClientsDo)
{
    ToolHome home;
    Served served(home);
    ASSERT_GT(served.port(), 0) << served.out();
    const std::string host = "Host: " + hostOf(served) + "\r\n";
    Connection head(served.port()), body(served.port()), idle(served.port()), stream(served.port()),
        deaf(served.port());
    ASSERT_TRUE(head.send("GET /api/status HTTP/1.1\r\nHo"));
    ASSERT_TRUE(body.send("PUT /api/settings HTTP/1.1\r\n" + host +
                          "Content-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"bright"));
    ASSERT_EQ(200, idle.nextReply("GET /api/status HTTP/1.1\r\n" + host + "\r\n", kPatience).status);
    ASSERT_TRUE(stream.send("GET /api/events HTTP/1.1\r\n" + host + "\r\n"));
    ASSERT_TRUE(stream.waitFor(": connected", kPatience));
    std::string many;
    for (int i = 0; i < 200; ++i)
        many += "GET /app.js HTTP/1.1\r\n" + host + "\r\n";
    ASSERT_TRUE(deaf.send(many));
    std::this_thread::sleep_for(milliseconds(300));

    const auto start = Clock::now();
    EXPECT_EQ(0, served.stop(SIGTERM));
    EXPECT_LT(Clock::now() - start, seconds(2));
    EXPECT_NE(std::string::npos, served.out().find("stopped; every channel released"));
}

// What `serve` reads at start is read without waiting: a FIFO (which
// would hold the start until someone wrote to it) or a file others may
// read is refused at once.
TEST(ServeStart, FilesThatCouldHoldTheStartAreRefused)
{
    ToolHome home;
    const std::string folder = home.state("..");
    std::filesystem::create_directories(folder);
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const std::string open = folder + "/token";
    sensorctl_test::writeFile(open, "a-token-of-twenty-four-x\n");
    ASSERT_EQ(0, chmod(open.c_str(), 0644));
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } const cases[] = {
        {{"serve", "--listen", "127.0.0.1:0", "--onvif-users", fifo}, "not a regular file"},
        {{"serve", "--listen", "127.0.0.1:0", "--token-file", fifo}, "not a regular file"},
        {{"serve", "--listen", "127.0.0.1:0", "--token-file", open}, "its group or others may access it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        sensorctl_test::ToolProcess process = home.spawn(c.args, "start");
        int status = -1;
        for (auto end = Clock::now() + kPatience; Clock::now() < end;) {
            if (waitpid(process.pid, &status, WNOHANG) == process.pid)
                break;
            std::this_thread::sleep_for(milliseconds(20));
        }
        if (!WIFEXITED(status)) {
            kill(process.pid, SIGKILL);
            waitpid(process.pid, &status, 0);
            ADD_FAILURE() << "still starting after " << kPatience.count() << " s";
            continue;
        }
        process.pid = -1;
        EXPECT_EQ(2, WEXITSTATUS(status));
        std::string err = sensorctl_test::readFile(process.errPath);
        EXPECT_NE(std::string::npos, err.find(c.error)) << err;
    }
}

// With a token the server answers any Host (it is reached by whatever
// name the network gives it): the ONVIF addresses it hands out are its own.
TEST(ServeOnvifTransport, TokenModeHandsOutItsOwnAddress)
{
    ToolHome home;
    Served served(home, {"serve", "--listen", "127.0.0.1:0", "--token", "a-token-of-twenty-four-x", "--onvif-users",
                         usersFile(home, "admin:Sw0rdfish\n")});
    ASSERT_GT(served.port(), 0) << served.out();
    Connection connection(served.port());
    ASSERT_TRUE(connection.send(soapRequest(
        served,
        soapOf("<GetServices xmlns=\"http://www.onvif.org/ver10/device/wsdl\"><IncludeCapability>false"
               "</IncludeCapability></GetServices>"),
        "evil.example:80")));
    ASSERT_TRUE(connection.waitFor("Envelope>", kPatience)) << connection.received();
    EXPECT_EQ(std::string::npos, connection.received().find("evil.example")) << connection.received();
    EXPECT_NE(std::string::npos, connection.received().find("http://" + hostOf(served) + "/onvif/"))
        << connection.received();
}

// A body with thousands of attributes, or of namespace declarations, is
// refused before it is parsed.
TEST(ServeOnvifTransport, AttributeBombsAreRefusedUnparsed)
{
    ToolHome home;
    Served served(home, {"serve", "--listen", "127.0.0.1:0", "--onvif-users", usersFile(home, "admin:Sw0rdfish\n")});
    ASSERT_GT(served.port(), 0) << served.out();
    std::string attributes, declarations;
    for (int i = 0; i < 9000; ++i)
        attributes += " a=''";
    for (int i = 0; i < 100; ++i)
        declarations += "<x xmlns:p" + std::to_string(i) + "=\"urn:x\"/>";
    const std::pair<std::string, const char*> cases[] = {
        {soapOf("<GetSystemDateAndTime xmlns=\"http://www.onvif.org/ver10/device/wsdl\"" + attributes + "/>"),
         "more than 32 attributes"},
        {soapOf(declarations + kGetTime), "more than 64 namespace declarations"},
    };
    for (const auto& c : cases) {
        Connection connection(served.port());
        ASSERT_TRUE(connection.send(soapRequest(served, c.first)));
        ASSERT_TRUE(connection.waitFor("Envelope>", kPatience)) << connection.received();
        EXPECT_NE(std::string::npos, connection.received().find("ter:WellFormed")) << connection.received();
        EXPECT_NE(std::string::npos, connection.received().find(c.second)) << connection.received();
    }
}

// One user's signed requests, more than its share of the nonce memory,
// from eight addresses at once: none of them, and none of another user's
// meanwhile, is refused as not authorised.
TEST(ServeOnvifTransport, OneUserFillingItsNoncesLocksOutNoOne)
{
    ToolHome home;
    Served served(home, {"serve", "--listen", "127.0.0.1:0", "--onvif-users",
                         usersFile(home, "admin:Sw0rdfish\nviewer:Tr0mbone\n")});
    ASSERT_GT(served.port(), 0) << served.out();
    const int kSenders = 8, kEach = 560;  // 4,480: past a user's 4,096
    std::atomic<int> accepted{0}, busy{0}, refused{0}, other{0};
    std::atomic<int> serial{0};
    auto send = [&](const std::string& user, const std::string& password, Connection& connection) {
        std::string nonce = "nonce-" + std::to_string(++serial) + "-" + user;
        HttpReply reply = connection.nextReply(
            soapRequest(served, soapOf(kGetInformation, usernameToken(user, password, nonce, time(nullptr)))),
            seconds(10));
        if (reply.status == 429)
            return reply;
        if (reply.status == 200)
            ++accepted;
        else if (reply.body.find("NotAuthorized") != std::string::npos)
            ++refused;
        else if (reply.body.find("busy") != std::string::npos)
            ++busy;
        else
            ++other;
        return reply;
    };
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s)
        senders.emplace_back([&, s] {
            const std::string from = "127.0.1." + std::to_string(s + 1);
            std::unique_ptr<Connection> connection(new Connection(served.port(), from));
            const auto end = Clock::now() + seconds(60);
            for (int answered = 0; answered < kEach && Clock::now() < end;) {
                HttpReply reply = send("admin", "Sw0rdfish", *connection);
                if (reply.status == 429) {
                    // The rate limit, not the nonces: its answer closed the connection (the body unread).
                    std::this_thread::sleep_for(milliseconds(20));
                    connection.reset(new Connection(served.port(), from));
                } else {
                    ++answered;
                }
            }
        });
    int viewerAccepted = 0;
    {
        Connection viewer(served.port(), "127.0.2.1");
        for (int i = 0; i < 20; ++i) {
            viewerAccepted += send("viewer", "Tr0mbone", viewer).status == 200 ? 1 : 0;
            std::this_thread::sleep_for(milliseconds(50));
        }
    }
    for (std::thread& sender : senders)
        sender.join();
    EXPECT_EQ(20, viewerAccepted);
    EXPECT_EQ(0, refused.load()) << accepted << " accepted, " << busy << " busy, " << other << " other";
    EXPECT_GT(accepted.load(), 4096) << busy << " busy, " << other << " other";
    // The filling user itself is taken again with a token of the next second.
    std::this_thread::sleep_for(milliseconds(1100));
    Connection later(served.port(), "127.0.2.2");
    EXPECT_EQ(200, send("admin", "Sw0rdfish", later).status);
}

}  // namespace
