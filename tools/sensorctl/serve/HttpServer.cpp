/*
 * Serves HTTP over TCP or a Unix socket with libmicrohttpd. Two epoll threads read requests and
 * write answers; an ordinary route runs on a worker thread while its connection is suspended, and
 * a file route runs on the epoll thread itself. Event streams are suspended while they have
 * nothing to send and are woken from outside or by a sweeper thread, which also cuts off clients
 * too slow with their requests. The order is routes and the after-route duty first, then bind,
 * start and stop, because the running threads read the route table without a lock.
 */
#include "serve/HttpServer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include <microhttpd.h>

#include "serve/HttpRules.h"
#include "serve/SocketPath.h"

namespace sensorctl {
namespace {

using Clock = std::chrono::steady_clock;

// Answers that are never cached, never sniffed as another type and never
// framed by another site; the page loads only its own script and style.
const HttpFields kDefaultHeaders = {
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "no-referrer"},
    {"Cache-Control", "no-store"},
    {"Content-Security-Policy",
     "default-src 'self'; img-src 'self' data: blob:; object-src 'none'; base-uri 'none'; form-action 'none'; "
     "frame-ancestors 'none'"},
};

// Room for a head of kMaxHead with the buffers the library keeps beside it;
// heads past it are refused by the library itself (431).
const size_t kConnectionMemory = 48 * 1024;
// How often the deadlines are looked at, and how long a stream stays quiet
// before it sends a comment.
const std::chrono::milliseconds kSweep{100};
// Counted on one clock shared by the streams, not from each stream's last event: a stream that
// sent something just before the tick is marked quiet too.
const std::chrono::milliseconds kQuiet{2000};
// The threads that move bytes; they never wait for a route.
const unsigned kNetworkThreads = 2;

// Compares the text alone. ListenAddress::parse has taken the brackets off by then, so "[::]"
// arrives here as "::".
bool isWildcardHost(const std::string& host)
{
    return host == "0.0.0.0" || host == "::";
}

// Gives the numeric form without a port. For a null address or another family, such as a Unix
// socket, the text stays empty; requests with an empty address then count as one client in
// Workers.
std::string addressText(const sockaddr* address)
{
    char text[INET6_ADDRSTRLEN] = "";
    if (!address)
        return "";
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof(text));
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof(text));
    return text;
}

std::string localHostOf(int fd)
{
    sockaddr_storage local = {};
    socklen_t size = sizeof(local);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
        (local.ss_family != AF_INET && local.ss_family != AF_INET6))
        return "";  // a Unix socket has no host and port
    std::string host = addressText(reinterpret_cast<sockaddr*>(&local));
    int port = local.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port)
                                           : ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    if (local.ss_family == AF_INET6)
        host = "[" + host + "]";
    return host + ":" + std::to_string(port);
}

// The errors the rules answer, in words.
std::string statusText(int status)
{
    switch (status) {
    case 404:
        return "no such route";
    case 405:
        return "method not allowed here";
    case 413:
        return "request body too large";
    case 503:
        return "the server is stopping";
    default:
        return "HTTP status " + std::to_string(status);
    }
}

}  // namespace

// Not in the unnamed namespace: the server's implementation holds one.
namespace serve_detail {

// Threads that run the routes. A client address has at most kPerClient of
// them at once (its other requests wait their turn, holding no thread), so
// that one client whose requests wait for the device never takes every
// worker from the others. Jobs not started when the server stops are told
// so instead.
class Workers {
public:
    using Job = std::function<void(bool cancelled)>;

    void start(size_t count, size_t perClient, std::function<void()> afterJob)
    {
        // Both settings are stored before the first thread exists, since run() and nextJob() use
        // them without any further synchronisation with this call.
        m_afterJob = std::move(afterJob);
        m_perClient = perClient;
        for (size_t i = 0; i < count; ++i)
            m_threads.emplace_back([this] { run(); });
    }
    // false once stopping: the caller answers by itself.
    bool post(const std::string& client, Job job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Checked under the same lock as the push: a job is either refused here or is in the
            // queue that stop() takes over, so none is left without an answer.
            if (m_stopping)
                return false;
            m_jobs.push_back({client, std::move(job)});
        }
        // Outside the lock: a worker woken while the poster still holds it
        // would only sleep again on the lock.
        m_ready.notify_one();
        return true;
    }
    // Ends in three steps: the queue is taken away together with setting the flag, the jobs in it
    // are called as cancelled on this thread, and the running ones are waited for. It must not be
    // called from a worker, which cannot join itself. A second call finds no jobs and no threads.
    void stop()
    {
        std::deque<Queued> left;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
            left.swap(m_jobs);
        }
        m_ready.notify_all();
        // A cancelled job still has work to do: the server's jobs store a 503 and resume their
        // suspended connection.
        for (Queued& queued : left)
            queued.job(true);
        for (std::thread& thread : m_threads)
            thread.join();
        m_threads.clear();
    }

private:
    struct Queued {
        std::string client;
        Job job;
    };
    // The oldest job whose client has a worker to spare; end() when none.
    std::deque<Queued>::iterator nextJob()
    {
        // Needs m_mutex held. With m_perClient 2, two jobs of A running and the queue A, A, B, it
        // picks B; the jobs of A keep their place and are found again once A's count drops.
        return std::find_if(m_jobs.begin(), m_jobs.end(), [&](const Queued& queued) {
            auto running = m_running.find(queued.client);
            return running == m_running.end() || running->second < m_perClient;
        });
    }
    void run()
    {
        std::optional<std::string> finished;  // the client of the job this thread ran last
        for (;;) {
            Queued queued;
            {
                // One lock a job: the last job's client gives its worker
                // back where the next job is taken. The lock is what the
                // epoll threads post through; every extra hold of it made
                // them, and the workers, sleep on it.
                std::unique_lock<std::mutex> lock(m_mutex);
                if (finished) {
                    auto running = m_running.find(*finished);
                    // A count that reaches zero is erased, so the map holds only clients with a
                    // worker and does not grow with every address ever seen.
                    if (--running->second == 0)
                        m_running.erase(running);
                }
                // No wake-up for the job the finished one may have held back
                // (its client's): this thread looks for it itself. Waking
                // every idle worker after each request cost more than most
                // routes.
                m_ready.wait(lock, [&] { return m_stopping || nextJob() != m_jobs.end(); });
                // Searched again because the wait gives back only a yes or no. No job here means
                // stopping, and stop() has emptied the queue under this lock, so the thread can
                // end.
                auto next = nextJob();
                if (next == m_jobs.end())
                    return;
                queued = std::move(*next);
                m_jobs.erase(next);
                // Counted before the lock is released, so that another worker looking for a job
                // already sees this one against the client's limit.
                ++m_running[queued.client];
            }
            // Runs without the lock, so posting and the other workers go on however long the route
            // takes.
            queued.job(false);
            // The client keeps its worker through afterJob (the device's
            // waiters this thread may serve, 200 us at most).
            finished = std::move(queued.client);
            if (m_afterJob)
                m_afterJob();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Queued> m_jobs;
    // Jobs running now, including the time spent in m_afterJob. A client that is not in the map
    // has none.
    std::map<std::string, size_t> m_running;  // by client address
    std::vector<std::thread> m_threads;
    size_t m_perClient = 1;
    bool m_stopping = false;
    std::function<void()> m_afterJob;  // set before the threads start
};

}  // namespace serve_detail

// HTTP field names are compared without regard to case. The first match wins, and an absent header
// cannot be told from an empty one.
std::string HttpRequest::header(const std::string& name) const
{
    for (const auto& field : headers)
        if (strcasecmp(field.first.c_str(), name.c_str()) == 0)
            return field.second;
    return "";
}

// Tells "?x" or "?x=" from no x at all, which param() answers alike with an empty string. Names
// are compared with their case.
bool HttpRequest::hasParam(const std::string& name) const
{
    return std::any_of(params.begin(), params.end(), [&](const auto& p) { return p.first == name; });
}

// When a name is repeated the first value counts: "a=1&a=2" gives "1".
std::string HttpRequest::param(const std::string& name) const
{
    for (const auto& p : params)
        if (p.first == name)
            return p.second;
    return "";
}

// Turns "[::1]:8080" into host "::1" and port 8080, and throws UsageError for a text without a
// host or a usable port. Port 0 is accepted here and becomes a real port in bind().
ListenAddress ListenAddress::parse(const std::string& text)
{
    std::string host, port;
    splitHostPort(text, host, port);
    // The brackets belong to the HOST:PORT notation only; getaddrinfo and the comparisons in
    // isLoopback() want the bare address.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // Stays null when the port is empty, so the test for an empty port below has to come before
    // the one that reads *end.
    char* end = nullptr;
    // A number too big for a long comes back as LONG_MAX or LONG_MIN and fails the range check
    // like any other port outside 0 to 65535.
    long number = port.empty() ? -1 : strtol(port.c_str(), &end, 10);
    if (host.empty() || port.empty() || *end != '\0' || number < 0 || number > 65535)
        throw UsageError("--listen wants HOST:PORT (127.0.0.1:8080, [::1]:8080; port 0 picks a free one), not '" +
                         text + "'");
    ListenAddress address;
    address.host = host;
    address.port = static_cast<int>(number);
    return address;
}

bool ListenAddress::isLoopback() const
{
    if (host == "localhost" || host == "::1")
        return true;
    in_addr v4;
    // inet_pton returns 1 only for a valid dotted address, so v4 is read only after it has been
    // filled.
    return inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

bool ListenAddress::isWildcard() const
{
    return isWildcardHost(host);
}

// Goes through the longer length with no early return, so the time taken does not tell how many
// leading bytes agree. Keep it free of shortcuts such as == or a break.
bool sameSecret(const std::string& a, const std::string& b)
{
    // A length difference is noted up front because the shorter text is padded with zeros below:
    // "abc" and "abc" followed by a zero byte would otherwise compare equal.
    unsigned char differ = a.size() == b.size() ? 0 : 1;
    size_t length = std::max(a.size(), b.size());
    for (size_t i = 0; i < length; ++i) {
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        differ |= static_cast<unsigned char>(x ^ y);
    }
    return differ == 0;
}

// Holds the state shared by the network threads, the workers, the sweeper and the callers.
// m_linkMutex and m_streamMutex are not held together; the sweeper takes each of them while it
// holds m_sweepMutex, so code that holds either must not ask for m_sweepMutex.
class HttpServer::Impl {
public:
    struct Route {
        std::string method;
        std::string prefix;  // the pattern's literal start: most paths are told apart without the regex
        std::regex pattern;
        Handler handler;
        // In bytes. File routes have 0, so a request for one that announces a body is refused.
        size_t maxBody;
        // Runs on the network thread and may be answered with a byte range.
        bool file;
    };
    // One connection, for its deadline.
    struct Link {
        // With -1 there is nothing to shut down, and the deadline is not applied.
        int fd = -1;
        bool receiving = true;  // a request's head or body is awaited
        Clock::time_point deadline;
        std::string localHost;  // read once: it is the connection's, not each request's
    };
    // One request from its first line to its answer.
    struct Exchange {
        HttpRequest req;
        HttpResponse res;
        // The full length even when the target was too long to keep, so that checkHead() can still
        // judge it.
        size_t targetBytes = 0;
        // Points into the routes vector, which therefore must not change once requests come in.
        const Route* route = nullptr;
        bool started = false;
        bool tooLarge = false;
        bool refused = false;   // res holds the rules' answer
        bool answered = false;  // and it is queued already
        // From here until ready is set, req and res belong to the worker.
        bool dispatched = false;
        // Stored with release by the worker and loaded with acquire by the network thread, so that
        // whoever sees true also sees the finished res.
        std::atomic<bool> ready{false};
    };
    // An event stream's connection, suspended whenever it has nothing to send.
    struct Stream {
        Impl* impl = nullptr;
        MHD_Connection* connection = nullptr;
        std::unique_ptr<HttpStream> source;
        // Bytes the source has written and the client has not been given yet; one event may need
        // several reads.
        std::string pending;
        // Guarded by m_streamMutex. Whoever clears it under that lock makes the one matching
        // resume call.
        bool suspended = false;
        // Set by the sweeper and handed once to the source by readStream().
        bool quiet = false;
    };

    Impl(const ListenAddress& address, const std::string& token, size_t maxStreams)
        : address(address), rules(address, token), maxStreams(maxStreams)
    {
    }

    bool bind(std::string& error);
    bool bindSocket(std::string& error);
    bool start(std::string& error);
    void stop();
    // Closes the listening socket, and removes its file when it has one.
    void closeListener();
    std::string where() const
    {
        return address.socketPath.empty() ? address.host + ":" + std::to_string(address.port) : address.socketPath;
    }
    void wakeStreams();
    void afterEachRoute(std::function<void()> duty) { m_afterRoute = std::move(duty); }

    ListenAddress address;
    RequestRules rules;
    size_t maxStreams;
    std::vector<Route> routes;
    // -1 while nothing is listening.
    int listenFd = -1;
    // The port really bound, which differs from address.port when that is 0. It stays 0 for a Unix
    // socket.
    int port = 0;

private:
    static void* begin(void* cls, const char* uri, MHD_Connection* connection);
    static MHD_Result access(void* cls, MHD_Connection* connection, const char* url, const char* method,
                             const char* version, const char* upload, size_t* uploadSize, void** context);
    static void completed(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode why);
    static void linked(void* cls, MHD_Connection* connection, void** context, MHD_ConnectionNotificationCode what);
    static ssize_t readStream(void* cls, uint64_t position, char* buffer, size_t most);
    static void freeStream(void* cls);

    MHD_Result firstCall(MHD_Connection* connection, Exchange& exchange, const char* url, const char* method);
    MHD_Result lastCall(MHD_Connection* connection, Exchange& exchange);
    MHD_Result answer(MHD_Connection* connection, HttpResponse& res, bool close, const HttpRequest* fileRequest);
    void runRoute(Exchange& exchange);
    void doneReceiving(MHD_Connection* connection);
    void sweep();

    MHD_Daemon* m_daemon = nullptr;
    std::atomic<bool> m_stopping{false};
    serve_detail::Workers m_workers;
    std::function<void()> m_afterRoute;

    // Guards the set and the receiving and deadline fields of its links. localHost is read without
    // it, being written before any request on the connection.
    std::mutex m_linkMutex;
    std::set<Link*> m_links;

    // Guards the set, m_streamsClosed and the suspended and quiet fields of each stream, but not
    // pending, which belongs to the connection's network thread.
    std::mutex m_streamMutex;
    std::set<Stream*> m_streams;
    bool m_streamsClosed = false;

    std::mutex m_sweepMutex;
    std::condition_variable m_sweepWake;
    bool m_sweepStop = false;
    std::thread m_sweeper;
};

bool HttpServer::Impl::bindSocket(std::string& error)
{
    const std::string& path = address.socketPath;
    SocketPath reach(path);
    if (reach.reachable().empty()) {
        error = "cannot listen on " + path + ": " + reach.error();
        return false;
    }
    sockaddr_un local = {};
    local.sun_family = AF_UNIX;
    memcpy(local.sun_path, reach.reachable().c_str(), reach.reachable().size() + 1);
    // What a killed server left is removed; anything else at the path is not ours to remove.
    struct stat found;
    // lstat does not follow links: a symbolic link at the path is seen as a link, not as the
    // socket it may point to, and so is refused.
    if (lstat(path.c_str(), &found) == 0) {
        if (!S_ISSOCK(found.st_mode)) {
            error = "cannot listen on " + path + ": something else than a socket is there";
            return false;
        }
        // The old name has to go first, since bind fails with EADDRINUSE on a path that exists.
        unlink(path.c_str());
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = "cannot listen on " + path + ": " + strerror(errno);
        return false;
    }
    // Owner-only before it listens: nobody else connects meanwhile.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 || chmod(path.c_str(), 0600) != 0 ||
        listen(fd, 128) != 0) {
        // The message is made before close and unlink, either of which may change errno.
        error = "cannot listen on " + path + ": " + strerror(errno);
        close(fd);
        unlink(path.c_str());
        return false;
    }
    listenFd = fd;
    return true;
}

// Does nothing when the socket is closed already, so stop() and the destructor can both call it.
void HttpServer::Impl::closeListener()
{
    if (listenFd < 0)
        return;
    close(listenFd);
    listenFd = -1;
    // Closing a Unix socket leaves its file behind, so the file is removed by name.
    if (!address.socketPath.empty())
        unlink(address.socketPath.c_str());
}

// Tries the addresses the host resolves to in order and keeps the first that can be bound and
// listened on. A name with both an IPv6 and an IPv4 address is thus served on one of them only.
bool HttpServer::Impl::bind(std::string& error)
{
    if (!address.socketPath.empty())
        return bindSocket(error);
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(address.port);
    const std::string where = address.host + ":" + std::to_string(address.port);
    if (getaddrinfo(address.host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        error = "cannot listen on " + where + ": not an address of this machine";
        return false;
    }
    // The errno of the last failure, kept because closing the socket and freeing the list may
    // overwrite errno before the message is made.
    int reason = 0;
    for (addrinfo* at = found; at && listenFd < 0; at = at->ai_next) {
        int fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0) {
            reason = errno;
            continue;
        }
        // A restart may bind while the last run's connections wait out
        // their close; never SO_REUSEPORT, which would let a second server
        // take half of this one's connections.
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        // Keeps an IPv6 socket to IPv6. Otherwise "[::]" could take IPv4 clients too, and their
        // addresses would read "::ffff:a.b.c.d".
        if (at->ai_family == AF_INET6)
            setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof(on));
        // The leading :: is needed: a plain bind would name this class's own method.
        if (::bind(fd, at->ai_addr, at->ai_addrlen) == 0 && listen(fd, 128) == 0) {
            listenFd = fd;
        } else {
            reason = errno;
            close(fd);
        }
    }
    freeaddrinfo(found);
    if (listenFd < 0) {
        error = "cannot listen on " + where + ": " +
                (reason == EADDRINUSE     ? std::string("address in use")
                 : reason == EADDRNOTAVAIL ? std::string("not an address of this machine")
                                           : std::string(strerror(reason)));
        return false;
    }
    // For port 0 the kernel has chosen a free port by now, so the socket is asked for it. The
    // request rules need this real port before the first request is screened.
    sockaddr_storage bound = {};
    socklen_t size = sizeof(bound);
    getsockname(listenFd, reinterpret_cast<sockaddr*>(&bound), &size);
    port = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                       : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    rules.setPort(port);
    return true;
}

// Needs a successful bind(). The workers start before the daemon because a request may be posted
// as soon as the daemon runs, and the sweeper starts last, so that a failed start has no sweeper
// to join.
bool HttpServer::Impl::start(std::string& error)
{
    // MHD_ALLOW_SUSPEND_RESUME is what permits MHD_suspend_connection; both the worker routes and
    // the event streams depend on it.
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
    m_workers.start(kWorkers, kWorkersPerClient, m_afterRoute);
    // The options are C varargs, read by the exact type the library expects, so the casts to
    // unsigned matter and kConnectionMemory has to be a size_t. A per-IP limit of 0 means none, as
    // clients of a Unix socket have no IP address. The port argument 0 is not used, since the
    // listening socket is handed over.
    m_daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &Impl::access, this,
        MHD_OPTION_LISTEN_SOCKET, listenFd,
        MHD_OPTION_THREAD_POOL_SIZE, kNetworkThreads,
        MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(kConnections),
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, address.socketPath.empty() ? static_cast<unsigned>(kPerAddress) : 0u,
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(kIdleSeconds),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
        MHD_OPTION_URI_LOG_CALLBACK, &Impl::begin, this,
        MHD_OPTION_NOTIFY_COMPLETED, &Impl::completed, this,
        MHD_OPTION_NOTIFY_CONNECTION, &Impl::linked, this,
        MHD_OPTION_END);
    if (!m_daemon) {
        m_workers.stop();
        error = "cannot start the HTTP server on " + where();
        return false;
    }
    m_sweeper = std::thread([this] { sweep(); });
    return true;
}

// Returns at once when the server is not running, so it may be called twice. The order matters:
// the library demands that no connection is suspended when MHD_stop_daemon is called.
void HttpServer::Impl::stop()
{
    if (!m_daemon)
        return;
    // No new connection, and no new request on those open; then the
    // streams end and the routes under way finish, so that nothing is
    // suspended when the connections close.
    m_stopping = true;
    // Stops accepting but leaves the listening socket open and in our hands; closeListener()
    // closes it at the end.
    MHD_quiesce_daemon(m_daemon);
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        // readStream() tests this under the same lock before it suspends, so no stream can go to
        // sleep after the loop below has passed.
        m_streamsClosed = true;
        for (Stream* stream : m_streams)
            if (stream->suspended) {
                stream->suspended = false;
                MHD_resume_connection(stream->connection);
            }
    }
    // When this returns, each posted request has been run or cancelled and its connection resumed.
    m_workers.stop();
    {
        std::lock_guard<std::mutex> lock(m_sweepMutex);
        m_sweepStop = true;
    }
    m_sweepWake.notify_all();
    m_sweeper.join();
    // Ends the remaining connections, and completed(), linked() and freeStream() run for them. The
    // locks and sets they use must still exist.
    MHD_stop_daemon(m_daemon);
    m_daemon = nullptr;
    closeListener();
}

// Can be called from any thread. New events must be in place before the call: readStream() asks
// waiting() under this same lock, so it either sees the event or is already suspended and is
// resumed here.
void HttpServer::Impl::wakeStreams()
{
    std::lock_guard<std::mutex> lock(m_streamMutex);
    for (Stream* stream : m_streams)
        if (stream->suspended) {
            stream->suspended = false;
            MHD_resume_connection(stream->connection);
        }
}

// Runs on its own thread and holds m_sweepMutex except while it waits, so stop() gets to set the
// flag only between two passes.
void HttpServer::Impl::sweep()
{
    auto quietAt = Clock::now() + kQuiet;
    std::unique_lock<std::mutex> lock(m_sweepMutex);
    while (!m_sweepStop) {
        // The wait may end early without harm, as everything below goes by the clock and not by
        // the number of passes.
        m_sweepWake.wait_for(lock, kSweep);
        auto now = Clock::now();
        {
            // A client that has not finished its request in time loses its
            // connection; the library sees it closed and lets it go.
            std::lock_guard<std::mutex> links(m_linkMutex);
            for (Link* link : m_links)
                if (link->receiving && now > link->deadline) {
                    // Shut down and not closed: the descriptor belongs to the library, and closing
                    // it here could let its number be given to another connection while the
                    // library still uses it. Clearing receiving keeps this from being done again
                    // on the next pass.
                    shutdown(link->fd, SHUT_RDWR);
                    link->receiving = false;
                }
        }
        if (now >= quietAt) {
            quietAt = now + kQuiet;
            std::lock_guard<std::mutex> streams(m_streamMutex);
            for (Stream* stream : m_streams) {
                // Set for streams that are not suspended as well; those find the mark at their
                // next read.
                stream->quiet = true;
                if (stream->suspended) {
                    stream->suspended = false;
                    MHD_resume_connection(stream->connection);
                }
            }
        }
    }
}

// Called by the library when a connection opens and when it closes. The Link made on opening
// becomes the connection's socket context, through which the request callbacks find it again.
void HttpServer::Impl::linked(void* cls, MHD_Connection* connection, void** context,
                              MHD_ConnectionNotificationCode what)
{
    Impl& impl = *static_cast<Impl*>(cls);
    std::lock_guard<std::mutex> lock(impl.m_linkMutex);
    if (what == MHD_CONNECTION_NOTIFY_STARTED) {
        Link* link = new Link;
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        link->fd = info ? info->connect_fd : -1;
        link->receiving = link->fd >= 0;
        link->deadline = Clock::now() + std::chrono::seconds(kRequestSeconds);
        if (link->fd >= 0)
            link->localHost = localHostOf(link->fd);
        impl.m_links.insert(link);
        *context = link;
    } else {
        Link* link = static_cast<Link*>(*context);
        // Taken out of the set and deleted under the lock, so that sweep() cannot reach a freed
        // Link or its descriptor.
        impl.m_links.erase(link);
        delete link;
        *context = nullptr;
    }
}

// Called as soon as the request line is known. What it returns becomes the request's context in
// access() and completed(), and completed() deletes it.
void* HttpServer::Impl::begin(void*, const char* uri, MHD_Connection*)
{
    Exchange* exchange = new Exchange;
    exchange->targetBytes = uri ? strlen(uri) : 0;
    // Kept only when it is within bounds: a longer one is refused unread.
    if (uri && exchange->targetBytes <= kMaxTarget)
        exchange->req.target = uri;
    return exchange;
}

// Called once for a request when it is over, whether the answer was sent or the connection broke.
// The Exchange dies here, so nothing may use it afterwards.
void HttpServer::Impl::completed(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode)
{
    Impl& impl = *static_cast<Impl*>(cls);
    delete static_cast<Exchange*>(*context);
    *context = nullptr;
    // The next request on a kept connection has the same time again.
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (!info || !info->socket_context)
        return;
    std::lock_guard<std::mutex> lock(impl.m_linkMutex);
    Link* link = static_cast<Link*>(info->socket_context);
    // The clock starts now, not at the next request's first byte, so a kept connection that stays
    // idle for kRequestSeconds is shut down too.
    link->receiving = true;
    link->deadline = Clock::now() + std::chrono::seconds(kRequestSeconds);
}

// Takes the connection off the deadline, so that a slow route or a long event stream is not cut
// off. A request answered before its body was read does not come here, and its remaining body
// stays under the deadline.
void HttpServer::Impl::doneReceiving(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (!info || !info->socket_context)
        return;
    std::lock_guard<std::mutex> lock(m_linkMutex);
    static_cast<Link*>(info->socket_context)->receiving = false;
}

// The library calls this several times for one request: first with the head alone, then with each
// piece of the body, then with size 0 when the body is complete, and again after a suspended
// connection is resumed. The tests below tell these calls apart in that order.
MHD_Result HttpServer::Impl::access(void* cls, MHD_Connection* connection, const char* url, const char* method,
                                    const char*, const char* upload, size_t* uploadSize, void** context)
{
    Impl& impl = *static_cast<Impl*>(cls);
    Exchange* exchange = static_cast<Exchange*>(*context);
    if (!exchange)
        return MHD_NO;
    if (!exchange->started) {
        exchange->started = true;
        return impl.firstCall(connection, *exchange, url, method);
    }
    if (exchange->answered) {
        *uploadSize = 0;
        // The refusal is queued already; what still arrives of the body is marked as consumed and
        // dropped.
        return MHD_YES;
    }
    if (*uploadSize > 0) {
        // Needed even though firstCall() checks the announced length, because a chunked body
        // announces none. With a limit of 1024, 1000 bytes held and 100 more arriving make 1100,
        // so the request is marked too large and the piece is not stored.
        size_t limit = exchange->route ? exchange->route->maxBody : 0;
        if (exchange->req.body.size() + *uploadSize > limit)
            exchange->tooLarge = true;  // read and dropped: the answer follows the body
        else
            exchange->req.body.append(upload, *uploadSize);
        *uploadSize = 0;
        return MHD_YES;
    }
    if (exchange->dispatched) {
        // Called before the worker is done: returning without an answer leaves the request
        // waiting.
        if (!exchange->ready.load(std::memory_order_acquire))
            return MHD_YES;
        return impl.answer(connection, exchange->res, false, nullptr);
    }
    return impl.lastCall(connection, *exchange);
}

// Handles the head before any body is read. The rules are asked before the 404 and 405 answers, so
// a request they refuse is not told whether its path exists. The order of the checks decides which
// refusal is given when several apply.
MHD_Result HttpServer::Impl::firstCall(MHD_Connection* connection, Exchange& exchange, const char* url,
                                       const char* method)
{
    HttpRequest& req = exchange.req;
    req.method = method;
    req.path = url;
    // Captures nothing, so that it converts to the plain function pointer the library takes; the
    // list to fill comes in through cls. An argument without "=" has a null value and is stored as
    // empty.
    auto collect = [](void* cls, MHD_ValueKind, const char* key, const char* value) -> MHD_Result {
        static_cast<HttpFields*>(cls)->emplace_back(key ? key : "", value ? value : "");
        return MHD_YES;
    };
    MHD_get_connection_values(connection, MHD_HEADER_KIND, collect, &req.headers);
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, collect, &req.params);
    const MHD_ConnectionInfo* client = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    req.remoteAddr = client ? addressText(client->client_addr) : "";
    // Set when the connection came, on this same thread; never changed after.
    const MHD_ConnectionInfo* link = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (link && link->socket_context)
        req.localHost = static_cast<const Link*>(link->socket_context)->localHost;

    // A refusal before the body is read closes the connection after it:
    // the body must never be taken for the next request.
    // Without a body the answer waits for the call that ends the request,
    // so that the connection can be kept.
    const bool hasBody = announcedLength(req) > 0 || !req.header("Transfer-Encoding").empty();
    auto refuse = [&](const Refusal& why) {
        HttpServer::sendError(exchange.res, why.status, why.message);
        for (const auto& field : why.headers)
            exchange.res.setHeader(field.first, field.second);
        exchange.refused = true;
        exchange.answered = hasBody;
        // MHD_YES with nothing queued makes the library call access() again, and lastCall() then
        // sends the stored answer.
        return hasBody ? answer(connection, exchange.res, true, nullptr) : MHD_YES;
    };
    if (m_stopping)
        return refuse(Refusal{503, statusText(503), {}});
    if (Refusal head = checkHead(req, exchange.targetBytes))
        return refuse(head);

    // A HEAD request runs the GET route, while req.method still says HEAD. The library leaves the
    // body out of the answer itself.
    const std::string wanted = req.method == "HEAD" ? "GET" : req.method;
    // Separates 405 from 404: a DELETE on a path that only has a GET route finds the path but no
    // route.
    bool pathKnown = false;
    std::smatch match;
    for (const Route& route : routes) {
        if (req.path.compare(0, route.prefix.size(), route.prefix) != 0 || !std::regex_match(req.path, match, route.pattern))
            continue;
        pathKnown = true;
        if (route.method != wanted)
            continue;
        // The first route that fits wins, so the order in which routes are added counts.
        exchange.route = &route;
        // Group 0 is the whole path and the pattern's own groups follow. They are copied because
        // match only points into req.path; an optional group that took no part becomes an empty
        // string.
        for (const auto& group : match)
            req.matches.push_back(group.str());
        break;
    }
    if (Refusal rule = rules.screen(req))
        return refuse(rule);
    if (!exchange.route)
        return refuse(Refusal{pathKnown ? 405 : 404, statusText(pathKnown ? 405 : 404), {}});
    // Refused on the announced length, so that a large body is not received first.
    if (announcedLength(req) > static_cast<long long>(exchange.route->maxBody))
        return refuse(Refusal{413, "request body too large (at most " +
                                       std::to_string(exchange.route->maxBody / 1024) + " KiB)", {}});
    return MHD_YES;
}

// The request has arrived in full. It is answered here at once, or the connection is suspended and
// a worker takes over.
MHD_Result HttpServer::Impl::lastCall(MHD_Connection* connection, Exchange& exchange)
{
    doneReceiving(connection);
    if (exchange.refused)
        return answer(connection, exchange.res, false, nullptr);
    if (exchange.tooLarge) {
        HttpServer::sendError(exchange.res, 413, "request body too large (at most " +
                                                     std::to_string(exchange.route->maxBody / 1024) + " KiB)");
        // Unlike the refusals above, the connection is closed after this one.
        return answer(connection, exchange.res, true, nullptr);
    }
    // No worker is involved: the handler runs on the network thread, and the other connections of
    // that thread wait until it returns. File handlers therefore must not wait for anything slow.
    if (exchange.route->file) {
        runRoute(exchange);
        return answer(connection, exchange.res, false, &exchange.req);
    }
    exchange.dispatched = true;
    // Suspended before the job is posted, since a quick worker could otherwise resume the
    // connection before it was suspended.
    MHD_suspend_connection(connection);
    // The pointer stays valid while the job runs: the Exchange is deleted in completed(), which
    // does not come for a suspended connection.
    Exchange* at = &exchange;
    bool posted = m_workers.post(exchange.req.remoteAddr, [this, at, connection](bool cancelled) {
        if (cancelled)
            HttpServer::sendError(at->res, 503, statusText(503));
        else
            runRoute(*at);
        // The last use of the Exchange. Once the connection is resumed, a network thread may send
        // the answer and delete it, so nothing after the resume may touch it.
        at->ready.store(true, std::memory_order_release);
        MHD_resume_connection(connection);
    });
    // The job was not taken and will not run, so this thread does what it would have done. The
    // answer then goes out through access(), as a worker's does.
    if (!posted) {
        HttpServer::sendError(exchange.res, 503, statusText(503));
        exchange.ready.store(true, std::memory_order_release);
        MHD_resume_connection(connection);
    }
    return MHD_YES;
}

// Lets no exception out: on a worker it would end the process, and for a file route it would pass
// through the C library. What the handler had put into the response before it threw is dropped, so
// the error is not mixed with half an answer.
void HttpServer::Impl::runRoute(Exchange& exchange)
{
    HttpResponse& res = exchange.res;
    try {
        exchange.route->handler(exchange.req, res);
    } catch (const HttpError& e) {
        res = HttpResponse();
        HttpServer::sendError(res, e.status, e.what(), e.detail);
    } catch (const std::exception& e) {
        res = HttpResponse();
        HttpServer::sendError(res, 500, e.what());
    } catch (...) {
        res = HttpResponse();
        HttpServer::sendError(res, 500, "internal error");
    }
}

// Builds the library's response from res and queues it. It is called on the connection's network
// thread; a fileRequest allows byte ranges, and null turns them off.
MHD_Result HttpServer::Impl::answer(MHD_Connection* connection, HttpResponse& res, bool close,
                                    const HttpRequest* fileRequest)
{
    MHD_Response* response = nullptr;
    if (res.stream) {
        bool full;
        {
            std::lock_guard<std::mutex> lock(m_streamMutex);
            full = m_streams.size() >= maxStreams;
        }
        if (full) {
            res = HttpResponse();
            HttpServer::sendError(res, 503, "too many event streams open (at most " + std::to_string(maxStreams) + ")");
            res.setHeader("Retry-After", "5");
            close = true;
        } else {
            Stream* stream = new Stream;
            stream->impl = this;
            stream->connection = connection;
            stream->source = std::move(res.stream);
            // The unknown size lets the stream run until readStream() ends it, and a read is
            // offered up to 4096 bytes. From here on the response owns the stream and frees it
            // through freeStream().
            response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, &Impl::readStream, stream,
                                                         &Impl::freeStream);
            if (!response) {
                // No response was made, so freeStream() will not be called, and the stream is not
                // in the set yet.
                delete stream;
                return MHD_NO;
            }
            // Released at the end of this block, before the response is queued and destroyed
            // below: if queueing fails, that destroy runs freeStream(), which takes this same
            // lock.
            std::lock_guard<std::mutex> lock(m_streamMutex);
            m_streams.insert(stream);
        }
    }
    const char* data = res.body.data();
    size_t size = res.body.size();
    // Only a successful file answer is cut into a range. For 1000 bytes with first 100 and length
    // 100 the answer is 206 with "bytes 100-199/1000", and only those 100 bytes are sent.
    if (!response && fileRequest && res.status == 200) {
        std::string range = fileRequest->header("Range");
        size_t first = 0, length = size;
        int status = 200;
        if (!range.empty() && singleRange(range, size, first, length, status)) {
            res.status = 206;
            res.setHeader("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(first + length - 1) +
                                               "/" + std::to_string(size));
            data += first;
            size = length;
        } else if (status == 416) {
            std::string whole = std::to_string(size);
            HttpServer::sendError(res, 416, "no such byte range in a file of " + whole + " bytes");
            res.setHeader("Content-Range", "bytes */" + whole);
            // sendError() has replaced the body, so the old pointer and size no longer hold and
            // are taken again.
            data = res.body.data();
            size = res.body.size();
        }
        res.setHeader("Accept-Ranges", "bytes");
    }
    // The library copies the bytes, so data may point into the middle of res.body and need not
    // outlive this call. The const_cast only suits the C signature.
    if (!response)
        response = MHD_create_response_from_buffer(size, const_cast<char*>(data), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    for (const auto& field : kDefaultHeaders)
        MHD_add_response_header(response, field.first.c_str(), field.second.c_str());
    if (!res.contentType.empty())
        MHD_add_response_header(response, "Content-Type", res.contentType.c_str());
    for (const auto& field : res.headers)
        MHD_add_response_header(response, field.first.c_str(), field.second.c_str());
    // While stopping, every answer closes its connection, so that no further request comes in on
    // it.
    if (close || m_stopping)
        MHD_add_response_header(response, "Connection", "close");
    MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(res.status), response);
    // Gives up this function's reference only; a queued response keeps the library's own until it
    // has been sent.
    MHD_destroy_response(response);
    return queued;
}

// Called by the library whenever the client can take more. It returns a byte count, 0 after
// suspending the connection, or the end mark. The position is not needed, as bytes are handed out
// strictly in order.
ssize_t HttpServer::Impl::readStream(void* cls, uint64_t, char* buffer, size_t most)
{
    Stream& stream = *static_cast<Stream*>(cls);
    Impl& impl = *stream.impl;
    // Bytes left from the last read go out before the source is asked again, even when the streams
    // are being closed.
    while (stream.pending.empty()) {
        bool quiet = false, closed = false;
        {
            std::lock_guard<std::mutex> lock(impl.m_streamMutex);
            quiet = stream.quiet;
            stream.quiet = false;
            closed = impl.m_streamsClosed;
        }
        // The events are written outside the lock: every open page reads at once.
        bool more = false;
        if (!closed) {
            try {
                // False means the source has ended, but text written along with it is still sent;
                // the source is then asked once more at the next read.
                more = stream.source->next(stream.pending, quiet);
            } catch (...) {
                // An exception must not pass through the C library, so it ends the stream instead.
                more = false;
            }
        }
        if (!more && stream.pending.empty())
            return MHD_CONTENT_READER_END_OF_STREAM;
        if (!stream.pending.empty())
            break;
        std::lock_guard<std::mutex> lock(impl.m_streamMutex);
        // Tested again under the lock because a sweep or a stop may have come while the events
        // were written. If so, the loop goes round instead of suspending, and that wake-up is not
        // lost.
        if (stream.source->waiting() && !stream.quiet && !impl.m_streamsClosed) {
            // Nothing to send: the connection leaves the loop until woken.
            stream.suspended = true;
            // Suspended while the lock is held, so nobody can see the suspended flag and resume
            // the connection too early.
            MHD_suspend_connection(stream.connection);
            return 0;
        }
    }
    // With 10000 bytes pending and room for 4096, three reads send 4096, 4096 and 1808.
    size_t count = std::min(most, stream.pending.size());
    memcpy(buffer, stream.pending.data(), count);
    stream.pending.erase(0, count);
    return static_cast<ssize_t>(count);
}

// Called by the library when the last reference to the response is gone. The stream leaves the set
// before it is deleted, so that neither wakeStreams() nor the sweeper meets a freed one.
void HttpServer::Impl::freeStream(void* cls)
{
    Stream* stream = static_cast<Stream*>(cls);
    {
        std::lock_guard<std::mutex> lock(stream->impl->m_streamMutex);
        stream->impl->m_streams.erase(stream);
    }
    delete stream;
}

HttpServer::HttpServer(const ListenAddress& address, const std::string& token, size_t maxStreams)
    : m_impl(new Impl(address, token, maxStreams))
{
}

// stop() closes the listener only when the server was running; the second call covers one that was
// bound but not started.
HttpServer::~HttpServer()
{
    stop();
    m_impl->closeListener();
}

namespace {

// The characters before the first that a regular expression gives a
// meaning of its own ("\\." is a dot, but stopping there is enough).
std::string literalPrefix(const std::string& pattern)
{
    // "/items/([0-9]+)" gives "/items/" and "/index\.html" gives "/index". A pattern that begins
    // with a special character gives an empty prefix, which every path passes, leaving the
    // decision to the regex.
    size_t end = pattern.find_first_of("\\.[](){}*+?|^$");
    return pattern.substr(0, end == std::string::npos ? pattern.size() : end);
}

}  // namespace

// To be called before start(), since requests read the table without a lock and keep pointers into
// it. HEAD cannot be registered because GET routes answer it, and a malformed pattern makes
// std::regex throw.
void HttpServer::route(const std::string& method, const std::string& pattern, Handler handler, size_t maxBody)
{
    if (method != "GET" && method != "POST" && method != "PUT" && method != "DELETE")
        throw std::logic_error("no route method " + method);
    m_impl->routes.push_back(
        {method, literalPrefix(pattern), std::regex(pattern), std::move(handler), maxBody, false});
}

void HttpServer::fileRoute(const std::string& pattern, Handler handler)
{
    m_impl->routes.push_back({"GET", literalPrefix(pattern), std::regex(pattern), std::move(handler), 0, true});
}

bool HttpServer::bind(std::string& error)
{
    return m_impl->bind(error);
}

// Meaningful after bind().
int HttpServer::port() const
{
    return m_impl->port;
}

// The address as it was asked for: a requested port 0 still reads 0 here, while port() has the
// real one.
const ListenAddress& HttpServer::address() const
{
    return m_impl->address;
}

// Has to come before start(), which hands the duty to the workers. File routes do not trigger it,
// as they run on no worker.
void HttpServer::afterEachRoute(std::function<void()> duty)
{
    m_impl->afterEachRoute(std::move(duty));
}

bool HttpServer::start(std::string& error)
{
    return m_impl->start(error);
}

void HttpServer::stop()
{
    m_impl->stop();
}

void HttpServer::wakeStreams()
{
    m_impl->wakeStreams();
}

void HttpServer::sendJson(HttpResponse& res, int status, const json& body)
{
    res.status = status;
    res.setContent(jsonText(body) + "\n", "application/json; charset=utf-8");
}

// The members of detail join the top level: {"id": 7} with status 404 gives error, status and id
// side by side. A member called "error" or "status" replaces the one in the body, but not the HTTP
// status. A detail that is not an object is ignored.
void HttpServer::sendError(HttpResponse& res, int status, const std::string& message, const json& detail)
{
    json body = {{"error", message}, {"status", status}};
    if (detail.is_object())
        for (auto& member : detail.items())
            body[member.key()] = member.value();
    sendJson(res, status, body);
}

}  // namespace sensorctl
