/*
 * Makes a socket path fit sockaddr_un, going through the folder's descriptor when it is too long.
 * On failure m_reachable stays empty and m_error holds the reason.
 */
#include "serve/SocketPath.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/un.h>
#include <unistd.h>

namespace sensorctl {

SocketPath::SocketPath(const std::string& path)
{
    const size_t most = sizeof(sockaddr_un().sun_path) - 1;
    if (path.size() <= most) {
        m_reachable = path;
        return;
    }
    size_t slash = path.rfind('/');
    // "/run/a/s.sock" gives the folder "/run/a", "/s.sock" keeps "/", and a bare name gives ".".
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    m_folder = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0) {
        m_error = "cannot open " + folder + " (" + strerror(errno) + ")";
        return;
    }
    std::string shorter = "/proc/self/fd/" + std::to_string(m_folder) + "/" + name;
    if (shorter.size() > most) {
        m_error = "the socket's name is longer than " + std::to_string(most) + " bytes";
        return;
    }
    m_reachable = shorter;
}

SocketPath::~SocketPath()
{
    // From here on a shortened m_reachable no longer leads anywhere.
    if (m_folder >= 0)
        close(m_folder);
}

}  // namespace sensorctl
