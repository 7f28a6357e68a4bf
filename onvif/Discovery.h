#ifndef SENSOR_ONVIF_DISCOVERY_H
#define SENSOR_ONVIF_DISCOVERY_H

// WS-Discovery (the 2005/04 version ONVIF devices speak) as messages only:
// the answer to one datagram, and the announcements. The host owns the
// socket.

#include <string>
#include <vector>

#include "sensorcontroller/onvif/OnvifTypes.h"

namespace sensoronvif {

struct DiscoveryIdentity {
    std::string address;              // "urn:uuid:...", the same for the device every run
    std::vector<std::string> scopes;
    std::string xaddrs;
};

DiscoveryIdentity discoveryIdentity(const OnvifSetup& p_setup, const std::string& p_xaddrs);

// Datagrams above this are dropped unread.
const size_t kMaxDiscoveryDatagram = 4096;
// A reply is sent only when it is at most this many times the datagram's size.
const size_t kMaxReplyFactor = 3;

// ProbeMatches or ResolveMatches, or empty (drop).
std::string answerDiscovery(const std::string& p_datagram, const DiscoveryIdentity& p_identity);
std::string helloMessage(const DiscoveryIdentity& p_identity);
std::string byeMessage(const DiscoveryIdentity& p_identity);

}  // namespace sensoronvif

#endif
