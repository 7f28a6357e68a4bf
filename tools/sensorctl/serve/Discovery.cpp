/*
 * Runs the discovery socket on a thread of its own. start() prepares the socket, announces the
 * device and launches run(), which waits on both the socket and a pipe; stop() writes to the pipe,
 * joins the thread, and only then says goodbye and closes everything. The descriptors need no lock
 * because they are set before the thread exists and closed after it has ended. The device is held
 * by reference and must outlive the responder.
 */
#include "serve/Discovery.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "cli/Output.h"

namespace sensorctl {
namespace {

// Replies: a burst of this many, then this many a second.
const double kBurst = 40, kPerSecond = 20;
// Each answer waits a moment, as the protocol asks, so that the cameras of
// a network do not all answer one probe at the same instant.
const int kMaxDelayMs = 100;
// Large enough to tell an oversized datagram from one that fits.
const size_t kReceiveBuffer = 8192;

}  // namespace

const char* const DiscoveryResponder::kGroup = "239.255.255.250";

// Takes the first IPv4 address listed for the name. The constructor calls this, so a wrong
// interface is reported before any socket is opened.
std::string DiscoveryResponder::addressOf(const std::string& interfaceName)
{
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        throw UsageError("--discovery: cannot list the network interfaces");
    std::string address;
    for (struct ifaddrs* at = list; at; at = at->ifa_next) {
        // The list has one entry per address, so a name can appear several times, and an entry may
        // have no address at all.
        if (!at->ifa_addr || at->ifa_addr->sa_family != AF_INET || interfaceName != at->ifa_name)
            continue;
        char text[INET_ADDRSTRLEN] = {0};
        inet_ntop(AF_INET, &reinterpret_cast<struct sockaddr_in*>(at->ifa_addr)->sin_addr, text, sizeof text);
        address = text;
        break;
    }
    freeifaddrs(list);
    if (address.empty())
        throw UsageError("--discovery: interface '" + interfaceName + "' has no IPv4 address");
    return address;
}

DiscoveryResponder::DiscoveryResponder(sensoronvif::OnvifDevice& device, const std::string& interfaceName,
                                       const std::string& xaddrs)
    : m_device(device), m_interface(interfaceName), m_address(addressOf(interfaceName)), m_xaddrs(xaddrs)
{
}

DiscoveryResponder::~DiscoveryResponder()
{
    stop();
}

void DiscoveryResponder::start()
{
    // The error text is taken before close(), which could overwrite errno. With m_socket back at
    // -1, a later stop() has nothing to do.
    auto fail = [this](const std::string& what) {
        const std::string reason = what + ": " + strerror(errno);
        if (m_socket >= 0)
            close(m_socket);
        m_socket = -1;
        throw LibraryError("--discovery " + m_interface + ": " + reason);
    };
    m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        fail("no socket");
    int one = 1;
    setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    struct sockaddr_in any = {};
    any.sin_family = AF_INET;
    any.sin_port = htons(kPort);
    // Bound to any address because a socket bound to the interface's own address would not receive
    // datagrams sent to the group.
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(m_socket, reinterpret_cast<struct sockaddr*>(&any), sizeof any) != 0)
        fail("cannot bind UDP port 3702");
    struct ip_mreqn group = {};
    inet_pton(AF_INET, kGroup, &group.imr_multiaddr);
    inet_pton(AF_INET, m_address.c_str(), &group.imr_address);
    group.imr_ifindex = static_cast<int>(if_nametoindex(m_interface.c_str()));
    if (setsockopt(m_socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0)
        fail("cannot join 239.255.255.250");
    // Without this the routing table would choose where Hello and Bye go out, perhaps on another
    // interface.
    if (setsockopt(m_socket, IPPROTO_IP, IP_MULTICAST_IF, &group, sizeof group) != 0)
        fail("cannot send on the interface");
    // Announcements stay on the link.
    unsigned char ttl = 1;
    setsockopt(m_socket, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    if (pipe2(m_wake, O_CLOEXEC) != 0)
        fail("no pipe");
    sendToGroup(m_device.discoveryHello(m_xaddrs));
    m_thread = std::thread([this] { run(); });
}

void DiscoveryResponder::stop()
{
    if (m_socket < 0)
        return;
    // There is no thread to join when start() threw after opening the socket; the descriptors
    // below still have to be closed.
    if (m_thread.joinable()) {
        const char byte = 0;
        // The byte is never read, so the pipe stays readable and ends whichever poll run() reaches
        // next.
        ssize_t written = write(m_wake[1], &byte, 1);
        (void)written;
        m_thread.join();
    }
    sendToGroup(m_device.discoveryBye());
    close(m_socket);
    m_socket = -1;
    for (int& end : m_wake) {
        if (end >= 0)
            close(end);
        end = -1;
    }
}

void DiscoveryResponder::sendToGroup(const std::string& message)
{
    if (message.empty())
        return;  // NonDiscoverable
    struct sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(kPort);
    inet_pton(AF_INET, kGroup, &to.sin_addr);
    sendto(m_socket, message.data(), message.size(), 0, reinterpret_cast<struct sockaddr*>(&to), sizeof to);
}

void DiscoveryResponder::run()
{
    std::vector<char> buffer(kReceiveBuffer);
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delay(0, kMaxDelayMs);
    double tokens = kBurst;
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        struct pollfd waits[2] = {{m_socket, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Looked at before the socket, so steady incoming traffic cannot hold up stop().
        if (waits[1].revents)
            return;
        if (!(waits[0].revents & POLLIN))
            continue;
        struct sockaddr_in from = {};
        socklen_t fromLength = sizeof from;
        // MSG_TRUNC: the datagram's whole length, so that one too large is seen as such.
        const ssize_t length = recvfrom(m_socket, buffer.data(), buffer.size(), MSG_TRUNC,
                                        reinterpret_cast<struct sockaddr*>(&from), &fromLength);
        // The reported length can exceed what was stored: a 9000-byte datagram leaves only 8192
        // bytes in the buffer, and building a string of 9000 would read past its end.
        if (length <= 0 || static_cast<size_t>(length) > buffer.size() || from.sin_family != AF_INET)
            continue;
        const auto now = std::chrono::steady_clock::now();
        // Tokens return with elapsed time, up to the burst: half a second after running dry there
        // are 10, and after two seconds the full 40.
        tokens = std::min(kBurst, tokens + kPerSecond * std::chrono::duration<double>(now - last).count());
        last = now;
        // Over the limit the datagram is dropped, not queued, and the library is not asked about
        // it.
        if (tokens < 1)
            continue;
        const std::string reply = m_device.discoveryReply(std::string(buffer.data(), static_cast<size_t>(length)), m_xaddrs);
        if (reply.empty())
            continue;
        // Paid only once there is a reply, so datagrams the library stays silent on use up no
        // allowance.
        tokens -= 1;
        // The delay is a wait on the pipe instead of a sleep, so stop() can cut it short. Replies
        // go out one at a time; datagrams arriving meanwhile wait in the socket's buffer.
        struct pollfd wake = {m_wake[0], POLLIN, 0};
        if (poll(&wake, 1, delay(random)) > 0)
            return;
        sendto(m_socket, reply.data(), reply.size(), 0, reinterpret_cast<struct sockaddr*>(&from), fromLength);
    }
}

}  // namespace sensorctl
