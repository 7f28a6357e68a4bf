#ifndef SENSORCTL_HTTPSERVER_H
#define SENSORCTL_HTTPSERVER_H

// The HTTP side of `sensorctl serve`: one event-driven server (GNU
// libmicrohttpd, behind this header) with the rules every request meets
// before a route sees it, and the one place where routes are registered.
// The JSON API lives under /api and needs the token when one is set; other
// routes (the page, and services with their own authentication) are
// registered with the access they need.
//
// Bounds every client meets (docs/http-api.md, "Threat model"):
//   - at most kConnections connections in all and kPerAddress from one
//     address; a request's head and body arrive within kRequestSeconds of
//     the connection's start or its previous answer, a connection that
//     moves nothing for kIdleSeconds is closed;
//   - a head has at most kMaxFields fields and kMaxHead bytes (431), a
//     request line at most kMaxTarget bytes (414);
//   - conflicting or invalid framing (Content-Length, Transfer-Encoding) is
//     answered 400 or 501 and the connection closed, as is every answer
//     given before the request's body was read;
//   - the routes run on kWorkers threads of their own, never on the threads
//     that move bytes: a slow route holds no other client's connection; one
//     client address has at most kWorkersPerClient of them at once, its
//     other requests waiting their turn without a thread.
//
// Rules, in the order they are checked:
//   - the Host header names this server (when no token is set: a page on
//     another site cannot reach a loopback server through its own name);
//   - a client sends at most kRateBurst requests at once and kRatePerSecond
//     a second after that (429);
//   - /api needs "Authorization: Bearer TOKEN" when a token is set (401);
//   - a request that changes something under /api carries a JSON body with
//     the JSON content type (415), from this server's own origin when the
//     browser names one (403): no form of another site can post to it;
//   - bodies of more than kMaxBody bytes (or the route's own limit) are
//     refused (413); none longer than the route's limit is kept.

#include <stddef.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <functional>

#include "cli/Output.h"

namespace sensorctl {

struct ListenAddress {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0: any free port
    // Set: a Unix socket at this path instead of the host and port, for
    // this machine's own processes. Its file's mode (0600) and its folder's
    // are who may connect, so the host and token rules do not apply there,
    // and nor does the limit per address (every client has the same one).
    // A socket left at the path is replaced: the caller owns the folder.
    std::string socketPath;

    // "127.0.0.1:8080", "[::1]:8080", "localhost:0"; UsageError otherwise.
    static ListenAddress parse(const std::string& text);
    // 127.0.0.0/8, ::1 or localhost: reachable from this machine only.
    bool isLoopback() const;
    // 0.0.0.0 or ::: every address of this machine.
    bool isWildcard() const;
};

using HttpFields = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method, path, body;
    std::string target;  // the request line's target as sent, query and all
    HttpFields headers;  // as sent
    HttpFields params;   // the query's, decoded
    std::vector<std::string> matches;  // the route pattern's groups; [0] the whole path
    std::string remoteAddr;  // the client's address, without its port
    std::string localHost;   // "address:port" the client reached, from the socket (never from the Host header)

    // Case-insensitive; "" when absent.
    std::string header(const std::string& name) const;
    bool hasParam(const std::string& name) const;
    std::string param(const std::string& name) const;
};

// An answer that does not end (an event stream): the server asks it for
// more whenever it is woken (HttpServer::wakeStreams) and now and then
// without news, and holds no thread for it in between.
class HttpStream {
public:
    virtual ~HttpStream() = default;
    // Appends what is to be sent now (nothing: wait to be woken);
    // quiet: nothing was sent for a while, a comment finds out whether the
    // client is still there. false ends the stream.
    // Called on the connection's thread, without the server's locks.
    virtual bool next(std::string& text, bool quiet) = 0;
    // Nothing arrived since next() looked: the server suspends the
    // connection only then, and under the lock its wake-up takes, so that
    // no wake-up falls between the two.
    virtual bool waiting() const = 0;
};

struct HttpResponse {
    int status = 200;
    std::string body, contentType;
    HttpFields headers;
    std::unique_ptr<HttpStream> stream;  // set: the body comes from it, without end

    void setContent(std::string content, const std::string& type)
    {
        body = std::move(content);
        contentType = type;
    }
    void setHeader(const std::string& name, const std::string& value) { headers.emplace_back(name, value); }
};

class HttpServer {
public:
    enum : size_t {
        kMaxBody = 16 * 1024,
        kMaxHead = 16 * 1024,
        kMaxFields = 100,
        kMaxTarget = 8 * 1024,
        kConnections = 256,
        kPerAddress = 32,
        kWorkers = 8,
        kWorkersPerClient = 4,
        kStreams = 64,
        kRequestSeconds = 10,
        kIdleSeconds = 10,
        kRateBurst = 400,
        kRatePerSecond = 200,
    };
    using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;

    // token: empty for none (only allowed on a loopback address);
    // maxStreams: event streams open at once (503 with Retry-After beyond).
    HttpServer(const ListenAddress& address, const std::string& token, size_t maxStreams = kStreams);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // The one place routes come in. pattern is a regular expression of the
    // whole path ("/api/settings/([^/]+)"); the handler may throw HttpError
    // (answered as JSON) or anything else (500). Routes under /api/ get the
    // API's rules; any other route only the host and rate rules, so a
    // service with its own authentication (SOAP) can be mounted beside it,
    // with a larger body limit if it needs one (never the API's). Handlers
    // run on the server's workers and may wait (for the device).
    void route(const std::string& method, const std::string& pattern, Handler handler, size_t maxBody = kMaxBody);
    // A GET route answered at once from memory (the page's files), on the
    // thread that moves the bytes; it must never wait. A single byte range
    // is served from it (206); a set of ranges is answered whole.
    void fileRoute(const std::string& pattern, Handler handler);

    // Work for a worker once the answer of a route it ran is on its way,
    // after every route, before it takes the next request: what must not
    // delay the answer (the device's waiting requests, LiveDevice). Before
    // start().
    void afterEachRoute(std::function<void()> duty);

    // Binds the address (never sharing its port with another server; a
    // socket path: made owner-only and removed again when the server ends);
    // false (with the reason) when it cannot. The port then is the one
    // bound (the one chosen for port 0).
    bool bind(std::string& error);
    int port() const;
    const ListenAddress& address() const;
    // Serves on threads of its own until stop(); false (with the reason)
    // when the server cannot start.
    bool start(std::string& error);
    // Stops taking requests, ends the streams, lets the routes under way
    // finish and closes every connection, slow or idle, at once.
    void stop();
    // Something new for the event streams.
    void wakeStreams();

    // Answers every route uses.
    static void sendJson(HttpResponse& res, int status, const json& body);
    static void sendError(HttpResponse& res, int status, const std::string& message, const json& detail = json());

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// Equal in time that does not depend on where the texts differ.
bool sameSecret(const std::string& a, const std::string& b);

}  // namespace sensorctl

#endif
