#include "serve/HttpRules.h"

#include <ctype.h>
#include <strings.h>

#include <algorithm>

namespace sensorctl {
namespace {

bool isApiPath(const std::string& path)
{
    return path == "/api" || path.compare(0, 5, "/api/") == 0;
}

bool changes(const std::string& method)
{
    return method != "GET" && method != "HEAD" && method != "OPTIONS";
}

// "application/json" or "application/json; charset=utf-8", in any case.
bool isJsonType(const std::string& type)
{
    std::string media = type.substr(0, type.find(';'));
    media.erase(std::remove(media.begin(), media.end(), ' '), media.end());
    return strcasecmp(media.c_str(), "application/json") == 0;
}

bool sameName(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// A field value without the blanks HTTP allows around it (spaces and tabs).
std::string withoutOws(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

bool allDigits(const std::string& text, size_t most)
{
    return !text.empty() && text.size() <= most &&
           std::all_of(text.begin(), text.end(), [](char c) { return isdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

void splitHostPort(const std::string& text, std::string& host, std::string& port)
{
    size_t colon = text.rfind(':');
    size_t bracket = text.rfind(']');
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    } else {
        host = text;
        port.clear();
    }
}

Refusal checkHead(const HttpRequest& req, size_t targetBytes)
{
    Refusal refusal;
    if (targetBytes > HttpServer::kMaxTarget) {
        refusal.status = 414;
        refusal.message = "request line too long";
        return refusal;
    }
    size_t headBytes = targetBytes;
    for (const auto& field : req.headers)
        headBytes += field.first.size() + field.second.size() + 4;
    if (req.headers.size() > HttpServer::kMaxFields || headBytes > HttpServer::kMaxHead) {
        refusal.status = 431;
        refusal.message = "request head too large (at most " + std::to_string(HttpServer::kMaxFields) +
                          " fields and " + std::to_string(HttpServer::kMaxHead / 1024) + " KiB)";
        return refusal;
    }
    // Framing that two servers could read two ways is refused outright:
    // one behind another would take a different request from the same bytes.
    int lengths = 0, codings = 0;
    std::string length;
    for (const auto& field : req.headers) {
        if (sameName(field.first, "Content-Length")) {
            std::string value = withoutOws(field.second);
            if (!allDigits(value, 15) || (lengths > 0 && value != length)) {
                refusal.status = 400;
                refusal.message = "Content-Length must be one number of bytes";
                return refusal;
            }
            length = value;
            ++lengths;
        } else if (sameName(field.first, "Transfer-Encoding")) {
            ++codings;
            if (strcasecmp(withoutOws(field.second).c_str(), "chunked") != 0) {
                refusal.status = 501;
                refusal.message = "the only transfer coding taken is chunked";
                return refusal;
            }
        }
    }
    if ((lengths > 0 && codings > 0) || codings > 1) {
        refusal.status = 400;
        refusal.message = "a body is framed by Content-Length or by chunked Transfer-Encoding, once";
    }
    return refusal;
}

long long announcedLength(const HttpRequest& req)
{
    std::string value = withoutOws(req.header("Content-Length"));
    return allDigits(value, 15) ? atoll(value.c_str()) : -1;
}

bool singleRange(const std::string& header, size_t size, size_t& first, size_t& length, int& status)
{
    status = 200;
    const std::string unit = "bytes=";
    std::string spec = withoutOws(header);
    if (spec.compare(0, unit.size(), unit) != 0)
        return false;
    spec = withoutOws(spec.substr(unit.size()));
    // A set of ranges could ask for the same bytes many times over: it gets the file once, whole.
    if (spec.find(',') != std::string::npos)
        return false;
    size_t dash = spec.find('-');
    if (dash == std::string::npos)
        return false;
    std::string from = withoutOws(spec.substr(0, dash)), to = withoutOws(spec.substr(dash + 1));
    if ((!from.empty() && !allDigits(from, 15)) || (!to.empty() && !allDigits(to, 15)) || (from.empty() && to.empty()))
        return false;
    unsigned long long last = size == 0 ? 0 : size - 1;
    unsigned long long start, end;
    if (from.empty()) {  // the last N bytes
        unsigned long long count = std::stoull(to);
        if (count == 0 || size == 0) {
            status = 416;
            return false;
        }
        start = count >= size ? 0 : size - count;
        end = last;
    } else {
        start = std::stoull(from);
        end = to.empty() ? last : std::min<unsigned long long>(std::stoull(to), last);
        if (!to.empty() && std::stoull(to) < start)
            return false;  // invalid: ignored
        if (start >= size) {
            status = 416;
            return false;
        }
    }
    first = static_cast<size_t>(start);
    length = static_cast<size_t>(end - start + 1);
    status = 206;
    return true;
}

bool RequestRules::allowedHost(const HttpRequest& req) const
{
    std::string host, port;
    splitHostPort(req.header("Host"), host, port);
    if (port.empty())
        port = "80";
    if (port != std::to_string(m_port))
        return false;
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == m_address.host ||
           host == "[" + m_address.host + "]";
}

bool RequestRules::takeRateToken(const std::string& client)
{
    std::lock_guard<std::mutex> lock(m_rateMutex);
    auto now = std::chrono::steady_clock::now();
    // A client quiet for as long as its bucket takes to fill has a full one
    // again, as a client never seen: it need not be kept. Looked for when
    // the clients kept have doubled since the last look, not at every
    // request past a size: with more than that many clients within a few
    // seconds (a port scanner, a bench) every request went through all of
    // them, on the threads that move every connection's bytes.
    if (m_buckets.size() > m_pruneAt) {
        const auto full = std::chrono::duration<double>(static_cast<double>(HttpServer::kRateBurst) /
                                                        HttpServer::kRatePerSecond);
        for (auto it = m_buckets.begin(); it != m_buckets.end();)
            it = now - it->second.last >= full ? m_buckets.erase(it) : std::next(it);
        m_pruneAt = std::max<size_t>(kKeptClients, 2 * m_buckets.size());
    }
    Bucket& bucket = m_buckets[client];
    double seconds = std::chrono::duration<double>(now - bucket.last).count();
    bucket.last = now;
    bucket.tokens = std::min<double>(HttpServer::kRateBurst, bucket.tokens + seconds * HttpServer::kRatePerSecond);
    if (bucket.tokens < 1)
        return false;
    bucket.tokens -= 1;
    return true;
}

Refusal RequestRules::screen(const HttpRequest& req)
{
    Refusal refusal;
    // Without a token the server is open to anything that reaches it, and a
    // web page elsewhere could reach it under a name of its own that points
    // here: only this server's own names are answered.
    if (m_token.empty() && m_address.socketPath.empty() && !allowedHost(req)) {
        refusal.status = 403;
        refusal.message = "this server answers only to its own address (Host " + req.header("Host").substr(0, 80) + ")";
        return refusal;
    }
    if (!takeRateToken(req.remoteAddr)) {
        refusal.status = 429;
        refusal.message = "too many requests; slow down";
        refusal.headers = {{"Retry-After", "1"}};
        return refusal;
    }
    if (!isApiPath(req.path))
        return refusal;
    if (!m_token.empty()) {
        const std::string prefix = "Bearer ";
        std::string given = req.header("Authorization");
        bool ok = given.compare(0, prefix.size(), prefix) == 0 && sameSecret(given.substr(prefix.size()), m_token);
        if (!ok) {
            refusal.status = 401;
            refusal.message = "this server needs its token: Authorization: Bearer TOKEN";
            refusal.headers = {{"WWW-Authenticate", "Bearer"}};
            return refusal;
        }
    }
    if (changes(req.method)) {
        if (!isJsonType(req.header("Content-Type"))) {
            refusal.status = 415;
            refusal.message = "a change needs a JSON body with Content-Type: application/json";
            return refusal;
        }
        // A browser names the page a request comes from; only our own may change things.
        std::string origin = req.header("Origin");
        std::string expected = "http://" + req.header("Host");
        if (!origin.empty() && origin != expected) {
            refusal.status = 403;
            refusal.message = "requests from " + origin.substr(0, 80) + " may not change this device";
            return refusal;
        }
    }
    return refusal;
}

}  // namespace sensorctl
