// The network faces of `sensorctl serve` against a bare server of the same
// library (GNU libmicrohttpd, the same threads and options) measured in the
// same run: the bare one answers a fixed body of the same size at once, for
// ONVIF after the same digest check (SHA-1 of nonce, Created and password).
// Each face at 1, 8 and 64 kept connections: latency at the 50th and 99th
// percentile and throughput; then the server's resident memory idle, with
// 64 event streams open and after 100,000 requests. The controller's own
// operation is timed alone and, for context, from as many threads as there
// are connections (what any host of it pays at that many clients: the
// controller runs one locked call at a time, and its lock is not fair).
//
// Usage: bench_serve SENSORCTL [requests per connection [ONLY]]   (scripts/bench --serve)
// ONLY: just the faces whose name holds it; "events": just the event streams
// and the memory.
// Each connection comes from an address of its own in 127/8 and sends fewer
// requests than the rate limit's burst, so no answer is a 429.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <openssl/evp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <microhttpd.h>

#include "Camera.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kUser[] = "admin";
const char kPassword[] = "Sw0rdfish";

std::string base64(const std::string& bytes)
{
    std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(n));
    return text;
}

std::string sha1(const std::string& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha1(), nullptr);
    return std::string(reinterpret_cast<char*>(digest), length);
}

// A signed envelope; each connection signs as a user of its own (a
// camera's clients each have theirs), so that no user sends more tokens of
// one second than its share of the nonce memory holds.
std::string soap(const std::string& operation, long serial, int user)
{
    time_t now = time(nullptr);
    char when[32];
    struct tm utc;
    gmtime_r(&now, &utc);
    strftime(when, sizeof(when), "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::string nonce = "bench-" + std::to_string(serial) + "-" + std::to_string(now);
    std::string token =
        "<Security xmlns=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\">"
        "<UsernameToken><Username>" + std::string(kUser) + std::to_string(user) +
        "</Username><Password Type=\"http://docs.oasis-open.org/wss/2004/01/"
        "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">" +
        base64(sha1(nonce + when + kPassword)) + "</Password><Nonce>" + base64(nonce) +
        "</Nonce><Created xmlns=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\">" +
        when + "</Created></UsernameToken></Security>";
    return "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Header>" + token +
           "</s:Header><s:Body>" + operation + "</s:Body></s:Envelope>";
}

struct Face {
    const char* name;
    std::function<std::string(int port, long serial, int user)> request;
};

std::string httpRequest(int port, const std::string& method, const std::string& path, const std::string& type,
                        const std::string& body)
{
    std::string head = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    if (!type.empty())
        head += "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    return head + "\r\n" + body;
}

const char kImaging[] = "xmlns=\"http://www.onvif.org/ver20/imaging/wsdl\"";

// The controller's own share of each face, as a camera application would
// call it: one read of the setting; one set; one read of every setting the
// imaging settings can carry (an upper bound: the answer holds only what the
// style offers); one set of the brightness.
const int kImagingKeys[] = {KEY_BLC_SWITCH, KEY_BLC_STRG, KEY_BRIGHTNESS, KEY_SATURATION, KEY_CONTRAST,
                            KEY_EXPOSE_MODE, KEY_MAX_SHUTTER, KEY_MAX_GAIN, KEY_FIX_SHUTTER, KEY_FIX_GAIN,
                            KEY_IRIS_POSITION, KEY_AUTO_FOCUS_MODE, KEY_FOCUS_SPEED_LEVEL, KEY_AUTO_FOCUS_NEAR_LIMIT,
                            KEY_DN_MODE, KEY_SHARPNESS, KEY_WDR_MODE, KEY_WDR_STRG, KEY_WB_MODE, KEY_R_GAIN,
                            KEY_B_GAIN, KEY_ANTI_SHAKE_SWITCH, KEY_ANTI_SHAKE_STRG, KEY_DTN_THR, KEY_DELAY,
                            KEY_NTD_THR, KEY_DEFLG_SWITCH, KEY_DEFLG_STRG};

void readOne(ISensorController& controller, long)
{
    int value = 0;
    controller.getParameter(KEY_BRIGHTNESS, value);
}

void setOne(ISensorController& controller, long serial)
{
    controller.setParameters("(" + std::to_string(KEY_BRIGHTNESS) + "," + std::to_string(40 + serial % 20) + ")",
                             true);
}

void readImaging(ISensorController& controller, long)
{
    for (int key : kImagingKeys) {
        int value = 0;
        controller.getParameter(key, value);
    }
}

// What a PUT of one setting asks of the controller in serve, beyond the set:
// the value before and after, and what its answer's "unsaved" asks when the
// new value differs from the scheme's file (the processor's list of the
// commands a read of the row corrects, and the value corrected). The
// controller takes one call at a time, so at N connections each request
// waits for up to N - 1 of these.
void setAsServeDoes(ISensorController& controller, long serial)
{
    int before = 0, after = 0;
    controller.getParameter(KEY_BRIGHTNESS, before);
    setOne(controller, serial);
    controller.getParameter(KEY_BRIGHTNESS, after);
    dnaCmdList dynamic = dnaCmdList();
    controller.doIaCmd(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &dynamic);
    controller.doIaCmd(KEY_BRIGHTNESS, IA_CMD_OPT_CORRECT_PARAM, &after);
}

using ControllerOperation = void (*)(ISensorController&, long);
const ControllerOperation kOperations[] = {readOne, setOne, readImaging, setOne};

// The time of one operation, microseconds (p50 and p99), on a camera of the
// box profile in a root of its own, called from this many threads at once,
// each this many times. The controller takes one locked call at a time, so
// from several threads an operation waits for the others' calls: what any
// host of the controller pays at that many clients, before its own work.
struct OperationTimes {
    double p50 = 0, p99 = 0;
};
OperationTimes operationMicros(ControllerOperation operation, int threads = 1, int each = 2000)
{
    bench::CameraSetup setup;
    bench::Camera camera(setup);
    camera.select(bench::Sign::Absent);
    std::vector<std::vector<double>> times(static_cast<size_t>(threads));
    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t)
        callers.emplace_back([&, t] {
            for (long i = 0; i < each; ++i) {
                auto start = std::chrono::steady_clock::now();
                operation(camera.controller(), i + t * 100000L);
                times[static_cast<size_t>(t)].push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            }
        });
    for (std::thread& caller : callers)
        caller.join();
    std::vector<double> all;
    for (const std::vector<double>& own : times)
        all.insert(all.end(), own.begin(), own.end());
    std::sort(all.begin(), all.end());
    return {all[all.size() / 2], all[std::min(all.size() - 1, all.size() * 99 / 100)]};
}

const Face kFaces[] = {
    {"GET /api/settings/brightness",
     [](int port, long, int) { return httpRequest(port, "GET", "/api/settings/brightness", "", ""); }},
    {"PUT /api/settings/brightness",
     [](int port, long serial, int) {
         return httpRequest(port, "PUT", "/api/settings/brightness", "application/json",
                            "{\"value\": " + std::to_string(40 + serial % 20) + "}");
     }},
    {"ONVIF GetImagingSettings",
     [](int port, long serial, int user) {
         return httpRequest(port, "POST", "/onvif/imaging_service", "application/soap+xml",
                            soap("<GetImagingSettings " + std::string(kImaging) +
                                     "><VideoSourceToken>VideoSource_1</VideoSourceToken></GetImagingSettings>",
                                 serial, user));
     }},
    {"ONVIF SetImagingSettings (not persisted)",
     [](int port, long serial, int user) {
         return httpRequest(
             port, "POST", "/onvif/imaging_service", "application/soap+xml",
             soap("<SetImagingSettings " + std::string(kImaging) +
                      "><VideoSourceToken>VideoSource_1</VideoSourceToken><ImagingSettings><Brightness "
                      "xmlns=\"http://www.onvif.org/ver10/schema\">" +
                      std::to_string(40 + serial % 20) +
                      "</Brightness></ImagingSettings><ForcePersistence>false</ForcePersistence>"
                      "</SetImagingSettings>",
                  serial, user));
     }},
};

// One kept connection from a source address of its own.
class Link {
public:
    Link(int port, uint32_t source)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from = {};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(source);
        bind(m_fd, reinterpret_cast<sockaddr*>(&from), sizeof(from));
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int on = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        m_ok = connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0;
    }
    ~Link() { close(m_fd); }
    int fd() const { return m_fd; }
    // The answer's status, 0 when none.
    int exchange(const std::string& request, std::string* body = nullptr)
    {
        if (!m_ok || send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
            return 0;
        std::string got;
        char buffer[16384];
        size_t headEnd = std::string::npos, total = 0;
        while (headEnd == std::string::npos || got.size() < total) {
            ssize_t n = recv(m_fd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                return 0;
            got.append(buffer, static_cast<size_t>(n));
            if (headEnd == std::string::npos && (headEnd = got.find("\r\n\r\n")) != std::string::npos) {
                const char* length = strcasestr(got.c_str(), "\r\nContent-Length:");
                total = headEnd + 4 + (length ? strtoul(length + 17, nullptr, 10) : 0);
            }
        }
        if (body)
            *body = got.substr(headEnd + 4);
        return atoi(got.c_str() + 9);
    }

private:
    int m_fd = -1;
    bool m_ok = false;
};

struct Figures {
    double p50 = 0, p99 = 0, perSecond = 0;
    size_t failed = 0;
};

uint32_t g_nextSource = (127u << 24) | (1u << 16) | 1;

// Each face and connection count is measured in this many rounds, serve and
// the bare server in turn.
const int kRounds = 5;

// Every signed request's nonce is new in the whole run.
long g_serial = 0;

// One round of a face on a server: every request's latency, and how long
// the round took.
struct Round {
    std::vector<double> latencies;
    double seconds = 0;
    size_t failed = 0;
};

Round measure(int port, const Face& face, int connections, int each)
{
    std::vector<std::vector<std::string>> requests(connections);
    long& serial = g_serial;
    for (int c = 0; c < connections; ++c)
        for (int i = 0; i < each; ++i)
            requests[c].push_back(face.request(port, ++serial, c));
    std::vector<std::unique_ptr<Link>> links;
    for (int c = 0; c < connections; ++c)
        links.emplace_back(new Link(port, g_nextSource++));
    std::vector<std::vector<double>> latencies(connections);
    std::atomic<size_t> failed{0};
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c)
        threads.emplace_back([&, c] {
            ++ready;
            while (!go)
                std::this_thread::yield();
            for (const std::string& request : requests[c]) {
                auto start = Clock::now();
                int status = links[c]->exchange(request);
                latencies[c].push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
                if (status != 200)
                    ++failed;
            }
        });
    while (ready < connections)
        std::this_thread::yield();
    auto start = Clock::now();
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    Round round;
    round.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (const std::vector<double>& own : latencies)
        round.latencies.insert(round.latencies.end(), own.begin(), own.end());
    round.failed = failed;
    return round;
}

// The rounds of one server together: this machine is shared, and its speed
// moves within a second; rounds of serve and of the bare server taken in
// turn see the same moments.
Figures figuresOf(const std::vector<Round>& rounds)
{
    std::vector<double> all;
    double seconds = 0;
    Figures figures;
    for (const Round& round : rounds) {
        all.insert(all.end(), round.latencies.begin(), round.latencies.end());
        seconds += round.seconds;
        figures.failed += round.failed;
    }
    std::sort(all.begin(), all.end());
    figures.p50 = all[all.size() / 2];
    figures.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    figures.perSecond = static_cast<double>(all.size()) / seconds;
    return figures;
}

// The bare server: a fixed answer of the face's size, after the digest
// check for ONVIF, reached the way serve reaches a route: the same daemon
// options, the request suspended, run on one of as many workers and the
// connection resumed. What serve adds beyond it is its own routing, rules,
// device lock and answer.
struct Bare {
    std::string body;
    bool digest = false;
    MHD_Daemon* daemon = nullptr;
    int port = 0;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    bool stopping = false;
    std::vector<std::thread> workers;
};

struct BareExchange {
    std::string received;
    bool dispatched = false;
    std::atomic<bool> ready{false};
};

void bareWork(Bare& bare)
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(bare.mutex);
            bare.wake.wait(lock, [&] { return bare.stopping || !bare.queue.empty(); });
            if (bare.queue.empty())
                return;
            job = std::move(bare.queue.front());
            bare.queue.pop_front();
        }
        job();
    }
}

MHD_Result bareAnswer(void* cls, MHD_Connection* connection, const char*, const char*, const char*,
                      const char* upload, size_t* uploadSize, void** context)
{
    Bare& bare = *static_cast<Bare*>(cls);
    if (!*context) {
        *context = new BareExchange;
        return MHD_YES;
    }
    BareExchange& exchange = *static_cast<BareExchange*>(*context);
    if (*uploadSize) {
        exchange.received.append(upload, *uploadSize);
        *uploadSize = 0;
        return MHD_YES;
    }
    if (!exchange.dispatched) {
        exchange.dispatched = true;
        MHD_suspend_connection(connection);
        BareExchange* at = &exchange;
        {
            std::lock_guard<std::mutex> lock(bare.mutex);
            bare.queue.push_back([&bare, at, connection] {
                if (bare.digest) {
                    size_t found = at->received.find("<Nonce>");
                    volatile size_t keep =
                        sha1(at->received.substr(found == std::string::npos ? 0 : found, 60) + kPassword).size();
                    (void)keep;
                }
                at->ready.store(true, std::memory_order_release);
                MHD_resume_connection(connection);
            });
        }
        bare.wake.notify_one();
        return MHD_YES;
    }
    if (!exchange.ready.load(std::memory_order_acquire))
        return MHD_YES;
    MHD_Response* response =
        MHD_create_response_from_buffer(bare.body.size(), const_cast<char*>(bare.body.data()), MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(response, "Content-Type", "application/json");
    MHD_Result queued = MHD_queue_response(connection, 200, response);
    MHD_destroy_response(response);
    return queued;
}

void bareDone(void*, MHD_Connection*, void** context, MHD_RequestTerminationCode)
{
    delete static_cast<BareExchange*>(*context);
    *context = nullptr;
}

void startBare(Bare& bare)
{
    // serve's own daemon options (tools/sensorctl/serve/HttpServer.cpp).
    bare.daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr, &bareAnswer,
        &bare, MHD_OPTION_THREAD_POOL_SIZE, 2u, MHD_OPTION_CONNECTION_LIMIT, 256u, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        32u, MHD_OPTION_CONNECTION_TIMEOUT, 10u, MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(48 * 1024),
        MHD_OPTION_NOTIFY_COMPLETED, &bareDone, nullptr, MHD_OPTION_END);
    bare.port = MHD_get_daemon_info(bare.daemon, MHD_DAEMON_INFO_BIND_PORT)->port;
    for (int i = 0; i < 8; ++i)
        bare.workers.emplace_back([&bare] { bareWork(bare); });
}

void stopBare(Bare& bare)
{
    MHD_stop_daemon(bare.daemon);
    {
        std::lock_guard<std::mutex> lock(bare.mutex);
        bare.stopping = true;
    }
    bare.wake.notify_all();
    for (std::thread& worker : bare.workers)
        worker.join();
}

long residentKiB(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0)
            return atol(line.c_str() + 6);
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: bench_serve SENSORCTL [requests per connection [ONLY]]\n");
        return 2;
    }
    const int each = argc > 2 ? atoi(argv[2]) : 300;
    const std::string only = argc > 3 ? argv[3] : "";
    signal(SIGPIPE, SIG_IGN);
    // Measured first, in cameras of their own that are gone before serve starts.
    // The simulated processor prints what it is given: not into the table.
    const int kConnections[] = {1, 8, 64};
    const size_t kFaceCount = sizeof kOperations / sizeof kOperations[0];
    OperationTimes operations[kFaceCount][3];
    fflush(stdout);
    const int table = dup(STDOUT_FILENO);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    for (size_t i = 0; i < kFaceCount; ++i) {
        if (!only.empty() && strstr(kFaces[i].name, only.c_str()) == nullptr)
            continue;
        operations[i][0] = operationMicros(kOperations[i]);
        for (int c = 1; c < 3; ++c)
            operations[i][c] = operationMicros(kOperations[i], kConnections[c], each);
    }
    const double putAsServed = operationMicros(setAsServeDoes).p50;
    fflush(stdout);
    dup2(table, STDOUT_FILENO);
    close(quiet);
    close(table);
    char folder[] = "/tmp/bench-serve-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string root = folder;
    const std::string users = root + "/users";
    {
        std::ofstream file(users);
        for (int user = 0; user < 64; ++user)
            file << kUser << user << ":" << kPassword << "\n";
    }
    chmod(users.c_str(), 0600);
    const std::string out = root + "/out";
    pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_STATE_HOME", root.c_str(), 1);
        setenv("SENSOR_HOST_WAIT_US", "0", 1);
        freopen(out.c_str(), "w", stdout);
        freopen((root + "/err").c_str(), "w", stderr);
        execl(argv[1], argv[1], "--profile", "box", "serve", "--listen", "127.0.0.1:0", "--onvif-users",
              users.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int port = 0;
    for (int i = 0; i < 300 && port == 0; ++i) {
        std::ifstream text(out);
        std::string all((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
        size_t at = all.find("http://127.0.0.1:");
        if (at != std::string::npos && all.find('/', at + 17) != std::string::npos)
            port = atoi(all.c_str() + at + 17);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (port == 0) {
        fprintf(stderr, "bench_serve: the server did not start\n");
        kill(pid, SIGTERM);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long idle = residentKiB(pid);

    printf("| face | connections | p50 us (bare) | p99 us (bare) | controller us | p50 / (bare + controller) | p99 / "
           "(bare + controller) | controller us at N, p50 / p99 | p50 / (bare + controller at N) | p99 / (bare + "
           "controller at N) | per s (bare) | throughput ratio | failed |\n"
           "|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    size_t requests = 0;
    for (size_t f = 0; f < sizeof kFaces / sizeof kFaces[0]; ++f) {
        const Face& face = kFaces[f];
        if (!only.empty() && strstr(face.name, only.c_str()) == nullptr)
            continue;
        const double op = operations[f][0].p50;
        Bare bare;
        {
            Link probe(port, g_nextSource++);
            probe.exchange(face.request(port, ++g_serial, 0), &bare.body);
        }
        bare.digest = strncmp(face.name, "ONVIF", 5) == 0;
        startBare(bare);
        for (int c = 0; c < 3; ++c) {
            const int connections = kConnections[c];
            const OperationTimes atN = operations[f][c];
            std::vector<Round> served, bared;
            for (int round = 0; round < kRounds; ++round) {
                served.push_back(measure(port, face, connections, each / kRounds));
                bared.push_back(measure(bare.port, face, connections, each / kRounds));
            }
            const Figures real = figuresOf(served), floor = figuresOf(bared);
            requests += static_cast<size_t>(connections) * static_cast<size_t>(each / kRounds * kRounds);
            printf("| %s | %d | %.0f (%.0f) | %.0f (%.0f) | %.1f | %.2f | %.2f | %.1f / %.1f | %.2f | %.2f | %.0f (%.0f) | "
                   "%.2f | %zu |\n",
                   face.name, connections, real.p50, floor.p50, real.p99, floor.p99, op, real.p50 / (floor.p50 + op),
                   real.p99 / (floor.p99 + op), atN.p50, atN.p99, real.p50 / (floor.p50 + atN.p50),
                   real.p99 / (floor.p99 + atN.p99), real.perSecond, floor.perSecond, real.perSecond / floor.perSecond,
                   real.failed);
            fflush(stdout);
        }
        stopBare(bare);
    }
    if (only.empty() || strstr("PUT", only.c_str()) != nullptr)
        printf("\nwhat a PUT asks of the controller in serve (the set, the value before and after, what "
               "\"unsaved\" asks): %.1f us\n",
               putAsServed);

    if (!only.empty() && only != "events") {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return 0;
    }
    // 64 pages; how long a change takes to reach every one of them (from
    // the request sent to the event read on each stream).
    std::vector<std::unique_ptr<Link>> pages;
    for (int i = 0; i < 64; ++i) {
        pages.emplace_back(new Link(port, g_nextSource++));
        const std::string open = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
        pages.back()->exchange(open);  // a stream has no length: back once its head came
    }
    std::vector<double> reach, answered;
    {
        Link writer(port, g_nextSource++);
        std::vector<pollfd> ready(pages.size());
        char buffer[65536];
        for (int change = 0; change < 100; ++change) {
            const std::string value = std::to_string(change % 2 ? 61 : 39);
            const std::string wanted = "{\"34\":" + value + "}";
            std::vector<std::string> seen(pages.size());
            std::vector<bool> got(pages.size(), false);
            size_t left = pages.size();
            auto start = Clock::now();
            std::thread put([&] {
                writer.exchange(httpRequest(port, "PUT", "/api/settings/brightness", "application/json",
                                            "{\"value\": " + value + "}"));
                answered.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            });
            while (left > 0 && Clock::now() - start < std::chrono::seconds(5)) {
                for (size_t i = 0; i < pages.size(); ++i)
                    ready[i] = {pages[i]->fd(), POLLIN, 0};
                if (poll(ready.data(), ready.size(), 100) <= 0)
                    continue;
                for (size_t i = 0; i < pages.size(); ++i) {
                    if (got[i] || !(ready[i].revents & POLLIN))
                        continue;
                    ssize_t n = recv(pages[i]->fd(), buffer, sizeof(buffer), 0);
                    if (n > 0)
                        seen[i].append(buffer, static_cast<size_t>(n));
                    if (seen[i].find(wanted) != std::string::npos) {
                        got[i] = true;
                        --left;
                        reach.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
                    }
                }
            }
            put.join();
        }
    }
    std::sort(reach.begin(), reach.end());
    std::sort(answered.begin(), answered.end());
    if (!reach.empty())
        printf("\nan event to 64 pages: %zu of 6400 arrived; p50 %.0f us, p99 %.0f us, slowest %.0f us "
               "(the change's own answer: p50 %.0f us, p99 %.0f us)\n",
               reach.size(), reach[reach.size() / 2], reach[reach.size() * 99 / 100], reach.back(),
               answered[answered.size() / 2], answered[answered.size() * 99 / 100]);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long streams = residentKiB(pid);
    // Requests up to 100,000 in all, the pages still open.
    while (requests < 100000) {
        measure(port, kFaces[0], 64, each);
        requests += 64u * static_cast<size_t>(each);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long after = residentKiB(pid);
    printf("\nresident memory: idle %ld KiB, with 64 event streams %ld KiB, after %zu requests %ld KiB\n", idle,
           streams, requests, after);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return 0;
}
