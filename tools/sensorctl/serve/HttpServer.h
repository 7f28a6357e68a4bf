#ifndef SENSORCTL_HTTPSERVER_H
#define SENSORCTL_HTTPSERVER_H

// The HTTP side of `sensorctl serve`: one embedded server (cpp-httplib) with
// the rules every request meets before a route sees it, and the one place
// where routes are registered. The JSON API lives under /api and needs the
// token when one is set; other routes (the page, and services with their own
// authentication) are registered with the access they need.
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
//     refused (413); none longer than the largest limit is read.

#include <stddef.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>

#include "cli/Output.h"

namespace sensorctl {

struct ListenAddress {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0: any free port

    // "127.0.0.1:8080", "[::1]:8080", "localhost:0"; UsageError otherwise.
    static ListenAddress parse(const std::string& text);
    // 127.0.0.0/8, ::1 or localhost: reachable from this machine only.
    bool isLoopback() const;
};

class HttpServer {
public:
    enum : size_t {
        kMaxBody = 16 * 1024,
        kThreads = 16,
        kRateBurst = 400,
        kRatePerSecond = 200,
    };
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // token: empty for none (only allowed on a loopback address).
    HttpServer(const ListenAddress& address, const std::string& token);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // The one place routes come in. pattern is a regular expression of the
    // whole path ("/api/settings/([^/]+)"); the handler may throw HttpError
    // (answered as JSON) or any std::exception (500). Routes under /api/ get
    // the API's rules; any other route only the host and rate rules, so a
    // service with its own authentication (SOAP) can be mounted beside it,
    // with a larger body limit if it needs one (never the API's).
    void route(const std::string& method, const std::string& pattern, Handler handler, size_t maxBody = kMaxBody);

    // Binds the address; false (with the reason) when it cannot. The port
    // then is the one bound (the one chosen for port 0).
    bool bind(std::string& error);
    int port() const { return m_port; }
    const ListenAddress& address() const { return m_address; }
    // Serves on a thread of its own until stop().
    void start();
    void stop();

    // Answers every route uses.
    static void sendJson(httplib::Response& res, int status, const json& body);
    static void sendError(httplib::Response& res, int status, const std::string& message,
                          const json& detail = json());

private:
    bool allowedHost(const httplib::Request& req) const;
    bool takeRateToken(const std::string& client);
    httplib::Server::HandlerResponse screen(const httplib::Request& req, httplib::Response& res);

    ListenAddress m_address;
    std::string m_token;
    int m_port = 0;
    size_t m_maxBody = kMaxBody;  // the largest of the routes' limits: what the server reads at most
    httplib::Server m_server;
    std::thread m_thread;

    struct Bucket {
        double tokens = kRateBurst;
        std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    };
    std::mutex m_rateMutex;
    std::map<std::string, Bucket> m_buckets;
};

// JSON as sent: one line; text that is not UTF-8 is replaced, never thrown over.
std::string jsonText(const json& value);

// Equal in time that does not depend on where the texts differ.
bool sameSecret(const std::string& a, const std::string& b);

}  // namespace sensorctl

#endif
