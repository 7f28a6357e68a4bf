#ifndef SENSORCTL_TESTS_HTTPCLIENT_H
#define SENSORCTL_TESTS_HTTPCLIENT_H

// The smallest HTTP/1.1 client the serve tests need, over plain sockets on
// loopback: requests sent byte for byte as a test writes them (split,
// pipelined, malformed), from any loopback source address, and answers read
// back with their framing.

#include <time.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace sensorctl_test {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpReply {
    int status = 0;  // 0: no answer
    HttpHeaders headers;
    std::string body;
    // Case-insensitive; "" when absent.
    std::string header(const std::string& name) const;
};

// One TCP connection to 127.0.0.1:port from a source address of 127/8.
class Connection {
public:
    explicit Connection(int port, const std::string& from = "127.0.0.1");
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool connected() const { return m_connected; }
    // false when the server no longer takes bytes.
    bool send(const std::string& bytes);
    // Reads until the text has arrived (true), or the server closed the
    // connection or the patience ran out without it (false).
    bool waitFor(const std::string& text, std::chrono::milliseconds patience);
    // Reads until the server closes the connection; false when it is still
    // open after the patience.
    bool waitClosed(std::chrono::milliseconds patience);
    // Sends the request on this kept connection and takes its answer off
    // what was received (status 0 when none came in time).
    HttpReply nextReply(const std::string& request, std::chrono::milliseconds patience);
    // The answers received so far that are complete.
    std::vector<HttpReply> replies() const;
    const std::string& received() const { return m_received; }
    bool closedByServer() const { return m_closed; }
    void close();

private:
    // One read of what is there within the time; false once closed.
    bool readSome(int milliseconds);

    int m_fd = -1;
    bool m_connected = false;
    bool m_closed = false;
    std::string m_received;
};

// The complete answers in these bytes, in order; a Content-Length or a
// chunked body each, none when the status says there is no body.
std::vector<HttpReply> parseReplies(const std::string& bytes, bool headRequest = false);

// One request on a connection of its own ("Connection: close"), with the
// Host of the server unless the headers name one.
HttpReply httpRequest(int port, const std::string& method, const std::string& path, const std::string& body = "",
                      HttpHeaders headers = {}, const std::string& type = "",
                      std::chrono::milliseconds patience = std::chrono::seconds(30));

// A WS-Security UsernameToken as ONVIF clients write it (PasswordDigest),
// its digest computed here; created: the token's time, seconds since 1970.
std::string usernameToken(const std::string& user, const std::string& password, const std::string& nonce,
                          time_t created);

}  // namespace sensorctl_test

#endif
