#ifndef SENSORCTL_DIGESTAUTH_H
#define SENSORCTL_DIGESTAUTH_H

// HTTP Digest authentication (RFC 7616, MD5 with qop=auth, the form video
// management systems and ONVIF clients send for snapshots) over the ONVIF
// users. Nonces are stateless: the time they were made and an HMAC of it
// under a key drawn at start, so a nonce older than kNonceSeconds or made by
// another run is refused (as stale). Digests come from OpenSSL.

#include <stdint.h>

#include <string>

#include "sensorcontroller/onvif/OnvifUsers.h"

namespace sensorctl {

class DigestAuth {
public:
    enum : long long { kNonceSeconds = 300 };
    enum : size_t { kMaxHeader = 2048 };

    DigestAuth(const sensoronvif::OnvifUsers& users, const std::string& realm);

    // The user the Authorization header proves, or empty when it proves
    // none; stale is set when only the nonce was too old.
    std::string check(const std::string& method, const std::string& uri, const std::string& authorization,
                      long long now, bool& stale) const;
    // The WWW-Authenticate header to ask with.
    std::string challenge(long long now, bool stale) const;

private:
    std::string nonceAt(long long when) const;

    sensoronvif::OnvifUsers m_users;
    std::string m_realm;
    unsigned char m_key[32];
};

}  // namespace sensorctl

#endif
