#ifndef SENSORCTL_DISCOVERY_H
#define SENSORCTL_DISCOVERY_H

// WS-Discovery for `sensorctl serve --discovery IFACE`: a Hello on the
// interface's multicast group when it starts, a Bye when it stops, and the
// ONVIF library's answer to each Probe or Resolve that reaches UDP port 3702
// there, sent back to whoever asked. What to answer (and when to stay
// silent) is the library's; the socket, the interface and the pace are here.
// Answers are paced (a burst, then a steady rate), so that forged probes
// cannot turn the camera into a flood.

#include <atomic>
#include <string>
#include <thread>

#include "sensorcontroller/onvif/OnvifDevice.h"

namespace sensorctl {

class DiscoveryResponder {
public:
    enum : int { kPort = 3702 };
    static const char* const kGroup;  // "239.255.255.250"

    // The interface's IPv4 address; UsageError when it has none.
    static std::string addressOf(const std::string& interfaceName);

    // xaddrs: the device service's address on that interface.
    DiscoveryResponder(sensoronvif::OnvifDevice& device, const std::string& interfaceName, const std::string& xaddrs);
    ~DiscoveryResponder();
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

    // Joins the group and says Hello; LibraryError when the port cannot be had.
    void start();
    // Says Bye and stops answering. Idempotent.
    void stop();

private:
    void run();
    void sendToGroup(const std::string& message);

    sensoronvif::OnvifDevice& m_device;
    std::string m_interface;
    std::string m_address;
    std::string m_xaddrs;
    int m_socket = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};

}  // namespace sensorctl

#endif
