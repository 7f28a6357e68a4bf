/*
 * A small HTTP client for tests, talking to a server on the loopback address. Connection gathers
 * raw bytes in m_received through readSome, and parseReplies cuts them into HttpReply values.
 * httpRequest uses a new connection per request and reads until the server closes it, while
 * nextReply leaves the connection open for further requests. A default HttpReply stands for no
 * reply. usernameToken stands apart and builds the XML for a digest login.
 */
#include "HttpClient.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace sensorctl_test {
namespace {

using Clock = std::chrono::steady_clock;

bool sameName(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

std::string HttpReply::header(const std::string& name) const
{
    // The first field of that name wins, whatever its case. A missing field and an empty one both
    // give "".
    for (const auto& field : headers)
        if (sameName(field.first, name))
            return field.second;
    return "";
}

Connection::Connection(int port, const std::string& from)
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in source = {};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &source.sin_addr);
    if (from != "127.0.0.1" && bind(m_fd, reinterpret_cast<sockaddr*>(&source), sizeof(source)) != 0)
        return;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
}

Connection::~Connection()
{
    close();
}

void Connection::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Lets the destructor run after an explicit close without closing the descriptor twice.
    m_fd = -1;
}

bool Connection::send(const std::string& bytes)
{
    size_t sent = 0;
    while (m_connected && m_fd >= 0 && sent < bytes.size()) {
        // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write
        // to a closed peer into an error instead of a SIGPIPE that would end the test process.
        ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return m_connected && sent == bytes.size();
}

// True means the connection may still bring more, not that bytes came: a poll that times out
// returns true as well. False means it is closed, and callers stop waiting.
bool Connection::readSome(int milliseconds)
{
    if (m_fd < 0 || m_closed)
        return false;
    pollfd ready = {m_fd, POLLIN, 0};
    if (poll(&ready, 1, milliseconds) != 1)
        return true;
    char buffer[16384];
    ssize_t got = recv(m_fd, buffer, sizeof(buffer), 0);
    if (got <= 0) {
        m_closed = true;
        return false;
    }
    m_received.append(buffer, static_cast<size_t>(got));
    return true;
}

bool Connection::waitFor(const std::string& text, std::chrono::milliseconds patience)
{
    // Reads in steps of at most 50 ms so that the deadline is checked in between. The search
    // covers everything in m_received, including bytes that came before this call.
    for (auto end = Clock::now() + patience; Clock::now() < end;) {
        if (m_received.find(text) != std::string::npos)
            return true;
        if (!readSome(50))
            break;
    }
    // Looks once more, since the last read may have brought the text just as the time ran out.
    return m_received.find(text) != std::string::npos;
}

bool Connection::waitClosed(std::chrono::milliseconds patience)
{
    for (auto end = Clock::now() + patience; Clock::now() < end && !m_closed;)
        if (!readSome(50))
            break;
    return m_closed;
}

HttpReply Connection::nextReply(const std::string& request, std::chrono::milliseconds patience)
{
    // Drops what earlier requests left behind; otherwise an old reply would be returned as the
    // answer to this one.
    m_received.clear();
    if (!send(request))
        return HttpReply();
    for (auto end = Clock::now() + patience; Clock::now() < end;) {
        // Parses from the start after each read; a reply whose announced body is still incomplete
        // yields nothing yet.
        std::vector<HttpReply> got = parseReplies(m_received);
        if (!got.empty())
            return got.front();
        if (!readSome(50))
            break;
    }
    std::vector<HttpReply> got = parseReplies(m_received);
    return got.empty() ? HttpReply() : got.front();
}

std::vector<HttpReply> Connection::replies() const
{
    return parseReplies(m_received);
}

// Walks the bytes with `at` on the start of the next reply. An incomplete or malformed reply ends
// the walk and is left out, while those before it are returned. headRequest is needed because a
// reply to HEAD may announce a Content-Length with no body following.
std::vector<HttpReply> parseReplies(const std::string& bytes, bool headRequest)
{
    std::vector<HttpReply> replies;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t headEnd = bytes.find("\r\n\r\n", at);
        if (headEnd == std::string::npos)
            break;
        HttpReply reply;
        std::string head = bytes.substr(at, headEnd - at);
        size_t lineEnd = head.find("\r\n");
        std::string status = head.substr(0, lineEnd);
        if (status.compare(0, 5, "HTTP/") != 0 || status.size() < 12)
            break;
        // In "HTTP/1.1 200 OK" the code starts at offset 9 and ends at 12, hence the minimum
        // length above.
        reply.status = atoi(status.c_str() + 9);
        // `line` stands on the line break before a field, so the field starts 2 further on. The
        // last field has no break after it, as head ends before the blank line.
        for (size_t line = lineEnd; line != std::string::npos && line < head.size();) {
            size_t next = head.find("\r\n", line + 2);
            std::string field = head.substr(line + 2, next == std::string::npos ? std::string::npos : next - line - 2);
            size_t colon = field.find(':');
            if (colon != std::string::npos) {
                size_t value = field.find_first_not_of(' ', colon + 1);
                reply.headers.emplace_back(field.substr(0, colon),
                                           value == std::string::npos ? "" : field.substr(value));
            }
            line = next;
        }
        at = headEnd + 4;
        // Without this, such a reply with no length would take the following reply as its body.
        bool noBody = headRequest || reply.status == 204 || reply.status == 304 || reply.status / 100 == 1;
        if (noBody) {
        } else if (sameName(reply.header("Transfer-Encoding"), "chunked")) {
            bool whole = false;
            while (at < bytes.size()) {
                size_t sizeEnd = bytes.find("\r\n", at);
                if (sizeEnd == std::string::npos)
                    break;
                // The size is hexadecimal, so "1a" is 26; strtoul stops at the first character
                // that is no digit.
                size_t size = strtoul(bytes.c_str() + at, nullptr, 16);
                if (size == 0) {
                    // Without trailers the break after the 0 already begins the blank line: in
                    // "0\r\n\r\n" both positions are 1, and `at` moves on by 5.
                    size_t trailerEnd = bytes.find("\r\n\r\n", sizeEnd);
                    if (trailerEnd == std::string::npos && bytes.compare(sizeEnd, 4, "\r\n\r\n") != 0)
                        break;
                    at = (trailerEnd == std::string::npos ? sizeEnd : trailerEnd) + 4;
                    whole = true;
                    break;
                }
                // A chunk counts only with its closing line break: "5\r\nhello\r\n" needs 1 + 2 +
                // 5 + 2 = 10 bytes.
                if (sizeEnd + 2 + size + 2 > bytes.size())
                    break;
                reply.body += bytes.substr(sizeEnd + 2, size);
                at = sizeEnd + 2 + size + 2;
            }
            if (!whole)
                break;
        } else if (!reply.header("Content-Length").empty()) {
            size_t size = strtoul(reply.header("Content-Length").c_str(), nullptr, 10);
            if (at + size > bytes.size())
                break;
            reply.body = bytes.substr(at, size);
            at += size;
        } else {
            reply.body = bytes.substr(at);  // until the connection closed
            at = bytes.size();
        }
        replies.push_back(reply);
    }
    return replies;
}

HttpReply httpRequest(int port, const std::string& method, const std::string& path, const std::string& body,
                      HttpHeaders headers, const std::string& type, std::chrono::milliseconds patience)
{
    bool hostGiven = false;
    // A Host given by the caller replaces the default one, so a test can send a name of its own
    // choosing.
    for (const auto& field : headers)
        hostGiven = hostGiven || sameName(field.first, "Host");
    std::string request = method + " " + path + " HTTP/1.1\r\n";
    if (!hostGiven)
        request += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    for (const auto& field : headers)
        request += field.first + ": " + field.second + "\r\n";
    if (!type.empty())
        request += "Content-Type: " + type + "\r\n";
    // An empty PUT or POST still states a length of 0, which tells the server that no body
    // follows.
    if (!body.empty() || method == "PUT" || method == "POST")
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "Connection: close\r\n\r\n" + body;
    Connection connection(port);
    if (!connection.send(request))
        return HttpReply();
    // The Connection: close header asks the server to end the connection, which marks the end of
    // the reply. If patience runs out first, whatever has arrived is parsed all the same.
    connection.waitClosed(patience);
    std::vector<HttpReply> replies = parseReplies(connection.received(), method == "HEAD");
    return replies.empty() ? HttpReply() : replies.front();
}

// A WS-Security UsernameToken as clients write it, its digest computed here.
std::string usernameToken(const std::string& user, const std::string& password, const std::string& nonce,
                          time_t created)
{
    char when[32];
    struct tm utc;
    gmtime_r(&created, &utc);
    strftime(when, sizeof(when), "%Y-%m-%dT%H:%M:%SZ", &utc);
    auto base64 = [](const std::string& bytes) {
        // Four characters for every three bytes begun, plus one for the NUL that EVP_EncodeBlock
        // writes. A 20-byte SHA-1 digest needs 28 + 1, and the resize cuts the text to 28.
        std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
        int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        text.resize(static_cast<size_t>(n));
        return text;
    };
    // The digest covers the raw nonce, the time and the password in this order. The token carries
    // the nonce in base64 and the same time text, so the server can compute it again.
    std::string material = nonce + when + password;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(material.data(), material.size(), digest, &length, EVP_sha1(), nullptr);
    return "<Security xmlns=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\">"
           "<UsernameToken><Username>" +
           user +
           "</Username><Password Type=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">" +
           base64(std::string(reinterpret_cast<char*>(digest), length)) + "</Password><Nonce>" + base64(nonce) +
           "</Nonce><Created xmlns=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-wssecurity-utility-1.0.xsd\">" +
           when + "</Created></UsernameToken></Security>";
}

}  // namespace sensorctl_test
