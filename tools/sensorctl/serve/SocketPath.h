#ifndef SENSORCTL_SOCKETPATH_H
#define SENSORCTL_SOCKETPATH_H

// A Unix socket's path as bind() and connect() take it. Their address holds
// at most 107 bytes and a state folder's path may be longer: a longer one
// is reached through its folder, opened here and named by the process's
// own descriptor (/proc/self/fd/N/serve.sock), for as long as this lives.

#include <string>

namespace sensorctl {

class SocketPath {
public:
    explicit SocketPath(const std::string& path);
    ~SocketPath();
    SocketPath(const SocketPath&) = delete;
    SocketPath& operator=(const SocketPath&) = delete;

    // What to bind or connect to; empty when the socket cannot be reached
    // (error says why).
    const std::string& reachable() const { return m_reachable; }
    const std::string& error() const { return m_error; }

private:
    int m_folder = -1;
    std::string m_reachable, m_error;
};

}  // namespace sensorctl

#endif
