#include "serve/HttpServer.h"

#include <arpa/inet.h>
#include <stdlib.h>
#include <strings.h>

#include <algorithm>

namespace sensorctl {
namespace {

// Answers that are never cached, never sniffed as another type and never
// framed by another site; the page loads only its own script and style.
const httplib::Headers kDefaultHeaders = {
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "no-referrer"},
    {"Cache-Control", "no-store"},
    {"Content-Security-Policy",
     "default-src 'self'; img-src 'self' data: blob:; object-src 'none'; base-uri 'none'; form-action 'none'; "
     "frame-ancestors 'none'"},
};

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

// "host:port" of a Host header or an origin without its scheme; the port
// is empty when the text names none.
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

// The errors the HTTP library answers by itself, in words.
std::string statusText(int status)
{
    switch (status) {
    case 400:
        return "bad request";
    case 404:
        return "no such route";
    case 405:
        return "method not allowed here";
    case 413:
        return "request body too large";
    case 414:
        return "request line too long";
    default:
        return "HTTP status " + std::to_string(status);
    }
}

}  // namespace

ListenAddress ListenAddress::parse(const std::string& text)
{
    std::string host, port;
    splitHostPort(text, host, port);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    char* end = nullptr;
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
    return inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

std::string jsonText(const json& value)
{
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool sameSecret(const std::string& a, const std::string& b)
{
    unsigned char differ = a.size() == b.size() ? 0 : 1;
    size_t length = std::max(a.size(), b.size());
    for (size_t i = 0; i < length; ++i) {
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        differ |= static_cast<unsigned char>(x ^ y);
    }
    return differ == 0;
}

HttpServer::HttpServer(const ListenAddress& address, const std::string& token) : m_address(address), m_token(token)
{
    m_server.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    m_server.set_payload_max_length(kMaxBody);
    m_server.set_default_headers(kDefaultHeaders);
    // Short waits, so that a stop is not held up by an idle connection.
    m_server.set_keep_alive_timeout(2);
    m_server.set_keep_alive_max_count(100);
    // An answer's head and body leave at once: on a kept-alive connection
    // (a page, an ONVIF client) Nagle would hold the body back for the
    // client's delayed acknowledgement, 40 ms a request.
    m_server.set_tcp_nodelay(true);
    m_server.set_read_timeout(5);
    m_server.set_write_timeout(5);
    m_server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        return screen(req, res);
    });
    // Every error leaves as JSON, also those the library answers itself
    // (unknown route 404, body too large 413, bad request line 400).
    m_server.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request&, httplib::Response& res) {
            if (res.body.empty())
                sendError(res, res.status, statusText(res.status));
            return httplib::Server::HandlerResponse::Handled;
        }));
}

HttpServer::~HttpServer()
{
    stop();
}

void HttpServer::route(const std::string& method, const std::string& pattern, Handler handler, size_t maxBody)
{
    if (maxBody > m_maxBody) {
        m_maxBody = maxBody;
        m_server.set_payload_max_length(maxBody);
    }
    auto guarded = [handler, maxBody](const httplib::Request& req, httplib::Response& res) {
        if (req.body.size() > maxBody) {
            sendError(res, 413, "request body too large (at most " + std::to_string(maxBody / 1024) + " KiB)");
            return;
        }
        try {
            handler(req, res);
        } catch (const HttpError& e) {
            sendError(res, e.status, e.what(), e.detail);
        } catch (const std::exception& e) {
            sendError(res, 500, e.what());
        }
    };
    if (method == "GET")
        m_server.Get(pattern, guarded);
    else if (method == "POST")
        m_server.Post(pattern, guarded);
    else if (method == "PUT")
        m_server.Put(pattern, guarded);
    else if (method == "DELETE")
        m_server.Delete(pattern, guarded);
    else
        throw std::logic_error("no route method " + method);
}

bool HttpServer::bind(std::string& error)
{
    if (m_address.port == 0) {
        m_port = m_server.bind_to_any_port(m_address.host);
        if (m_port > 0)
            return true;
    } else if (m_server.bind_to_port(m_address.host, m_address.port)) {
        m_port = m_address.port;
        return true;
    }
    error = "cannot listen on " + m_address.host + ":" + std::to_string(m_address.port) +
            " (address in use, or not an address of this machine)";
    return false;
}

void HttpServer::start()
{
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
}

void HttpServer::stop()
{
    if (!m_thread.joinable())
        return;
    m_server.stop();
    m_thread.join();
}

void HttpServer::sendJson(httplib::Response& res, int status, const json& body)
{
    res.status = status;
    res.set_content(jsonText(body) + "\n", "application/json; charset=utf-8");
}

void HttpServer::sendError(httplib::Response& res, int status, const std::string& message, const json& detail)
{
    json body = {{"error", message}, {"status", status}};
    if (detail.is_object())
        for (auto& member : detail.items())
            body[member.key()] = member.value();
    sendJson(res, status, body);
}

bool HttpServer::allowedHost(const httplib::Request& req) const
{
    std::string host, port;
    splitHostPort(req.get_header_value("Host"), host, port);
    if (port.empty())
        port = "80";
    if (port != std::to_string(m_port))
        return false;
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == m_address.host ||
           host == "[" + m_address.host + "]";
}

bool HttpServer::takeRateToken(const std::string& client)
{
    std::lock_guard<std::mutex> lock(m_rateMutex);
    auto now = std::chrono::steady_clock::now();
    // A client long quiet has a full bucket again: it need not be kept.
    if (m_buckets.size() > 1024)
        for (auto it = m_buckets.begin(); it != m_buckets.end();)
            it = now - it->second.last > std::chrono::seconds(10) ? m_buckets.erase(it) : std::next(it);
    Bucket& bucket = m_buckets[client];
    double seconds = std::chrono::duration<double>(now - bucket.last).count();
    bucket.last = now;
    bucket.tokens = std::min<double>(kRateBurst, bucket.tokens + seconds * kRatePerSecond);
    if (bucket.tokens < 1)
        return false;
    bucket.tokens -= 1;
    return true;
}

httplib::Server::HandlerResponse HttpServer::screen(const httplib::Request& req, httplib::Response& res)
{
    using R = httplib::Server::HandlerResponse;
    // Without a token the server is open to anything that reaches it, and a
    // web page elsewhere could reach it under a name of its own that points
    // here: only this server's own names are answered.
    if (m_token.empty() && !allowedHost(req)) {
        sendError(res, 403, "this server answers only to its own address (Host " + req.get_header_value("Host") + ")");
        return R::Handled;
    }
    if (!takeRateToken(req.remote_addr)) {
        res.set_header("Retry-After", "1");
        sendError(res, 429, "too many requests; slow down");
        return R::Handled;
    }
    if (!isApiPath(req.path))
        return R::Unhandled;
    if (!m_token.empty()) {
        const std::string prefix = "Bearer ";
        std::string given = req.get_header_value("Authorization");
        bool ok = given.compare(0, prefix.size(), prefix) == 0 && sameSecret(given.substr(prefix.size()), m_token);
        if (!ok) {
            res.set_header("WWW-Authenticate", "Bearer");
            sendError(res, 401, "this server needs its token: Authorization: Bearer TOKEN");
            return R::Handled;
        }
    }
    if (changes(req.method)) {
        if (!isJsonType(req.get_header_value("Content-Type"))) {
            sendError(res, 415, "a change needs a JSON body with Content-Type: application/json");
            return R::Handled;
        }
        // A browser names the page a request comes from; only our own may change things.
        std::string origin = req.get_header_value("Origin");
        std::string expected = "http://" + req.get_header_value("Host");
        if (!origin.empty() && origin != expected) {
            sendError(res, 403, "requests from " + origin + " may not change this device");
            return R::Handled;
        }
    }
    return R::Unhandled;
}

}  // namespace sensorctl
