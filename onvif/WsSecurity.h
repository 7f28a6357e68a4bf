#ifndef SENSOR_ONVIF_WSSECURITY_H
#define SENSOR_ONVIF_WSSECURITY_H

// WS-Security UsernameToken with PasswordDigest, as ONVIF devices check it:
// Password = Base64(SHA-1(nonce + created + password)), Created within a
// window of the device's time, and no nonce accepted twice within it.

#include <stddef.h>

#include <array>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

class TiXmlElement;

namespace sensoronvif {

class OnvifUsers;

enum class TokenVerdict {
    Accepted,
    Refused,  // not authorised
    Unsure,   // could not be checked now: the client is told the device is busy
};

// Replay protection: each user of the file has a share of its own of
// p_nNonceShare nonces, so that no user's requests crowd out another's.
// A nonce is remembered until its token is stale (Created + freshness).
// When a share is full, its oldest nonce is forgotten to make room and no
// token of that user as old as the forgotten one is taken any more (it
// could be its replay): a fresh token is never refused for want of
// memory, and one not newer than the forgotten is answered Unsure, never
// accepted. Memory: users x share x about 80 bytes.
class UsernameTokenCheck {
public:
    typedef std::array<unsigned char, 16> NonceKey;  // of the nonce's SHA-1
    // A token whose digest and freshness are right, its nonce not yet remembered.
    struct Signed {
        std::string user;
        NonceKey nonce;
        long long created = 0;
    };

    UsernameTokenCheck(const OnvifUsers& p_users, long long p_nFreshnessSeconds, size_t p_nNonceShare);

    // Whether the SOAP header (null when the envelope has none) carries a
    // token of a known user that is right, fresh and not seen before. On
    // Accepted the nonce is remembered and p_user names the user; otherwise
    // p_why says what was wrong, for the host's log (the user name at
    // most: never the password or the digest). check, then remember.
    TokenVerdict verify(const TiXmlElement* p_header, long long p_nNow, std::string& p_user, std::string& p_why);

    // The token's form, user, freshness and digest: computation only, no
    // lock, nothing remembered. Accepted fills p_signed.
    TokenVerdict check(const TiXmlElement* p_header, long long p_nNow, Signed& p_signed, std::string& p_why) const;
    // Remembers a checked token's nonce; Refused for a replay, Unsure when
    // it cannot be told from one. Only a token check accepted reaches here,
    // so a wrong password never burns a client's nonce, and a host calls it
    // once the request may run, so a busy answer never spends one either.
    TokenVerdict remember(const Signed& p_signed, long long p_nNow, std::string& p_why);

private:
    struct Share {
        std::deque<std::pair<NonceKey, long long> > order;  // as remembered: key, Created
        std::set<NonceKey> seen;
        long long floor = -(1LL << 62);  // tokens created at or before this are not taken
    };
    const OnvifUsers& m_users;
    const long long m_nFreshness;
    const size_t m_nShare;
    std::mutex m_mutex;
    std::map<std::string, Share> m_shares;  // by user name: users of the file only
};

// Base64 without line breaks; false for anything else.
bool decodeBase64(const std::string& p_text, std::string& p_bytes);
std::string encodeBase64(const std::string& p_bytes);
// SHA-1 of the concatenation.
std::string sha1(const std::string& p_data);

}  // namespace sensoronvif

#endif
