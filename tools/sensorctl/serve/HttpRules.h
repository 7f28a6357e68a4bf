#ifndef SENSORCTL_HTTPRULES_H
#define SENSORCTL_HTTPRULES_H

// The rules a request meets before a route sees it (HttpServer.h lists
// them), apart from the transport that carries it: what its head may hold,
// how its body is framed, who may ask, and which byte range of a file it
// may have.

#include <stddef.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "serve/HttpServer.h"

namespace sensorctl {

// An answer the rules give instead of the route's.
struct Refusal {
    int status = 0;  // 0: none
    std::string message;
    HttpFields headers;
    explicit operator bool() const { return status != 0; }
};

// The head as a whole: field count and size, request target, and the body's
// framing (one Content-Length of digits, or chunked alone).
Refusal checkHead(const HttpRequest& req, size_t targetBytes);

// The body's announced length; -1 when none (chunked or no body).
long long announcedLength(const HttpRequest& req);

// "bytes=A-B" of a file of this size: one range, not past its end.
// Answers false (whole file) for none or a set of ranges; unsatisfiable
// sets status 416.
bool singleRange(const std::string& header, size_t size, size_t& first, size_t& length, int& status);

class RequestRules {
public:
    RequestRules(const ListenAddress& address, const std::string& token) : m_address(address), m_token(token) {}
    void setPort(int port) { m_port = port; }

    // The host, rate, token, type and origin rules, in that order.
    Refusal screen(const HttpRequest& req);

private:
    bool allowedHost(const HttpRequest& req) const;
    bool takeRateToken(const std::string& client);

    ListenAddress m_address;
    std::string m_token;
    int m_port = 0;

    struct Bucket {
        double tokens = HttpServer::kRateBurst;
        std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    };
    enum : size_t { kKeptClients = 1024 };
    std::mutex m_rateMutex;
    std::map<std::string, Bucket> m_buckets;
    size_t m_pruneAt = kKeptClients;  // more buckets than this: the full ones go
};

// "host:port" of a Host header or an origin without its scheme; the port
// is empty when the text names none.
void splitHostPort(const std::string& text, std::string& host, std::string& port);

}  // namespace sensorctl

#endif
