#ifndef SENSOR_ONVIF_WSSECURITY_H
#define SENSOR_ONVIF_WSSECURITY_H

// WS-Security UsernameToken with PasswordDigest, as ONVIF devices check it:
// Password = Base64(SHA-1(nonce + created + password)), Created within a
// window of the device's time, and no nonce accepted twice within it.

#include <stddef.h>

#include <map>
#include <mutex>
#include <string>

class TiXmlElement;

namespace sensoronvif {

class OnvifUsers;

class UsernameTokenCheck {
public:
    UsernameTokenCheck(const OnvifUsers& p_users, long long p_nFreshnessSeconds, size_t p_nNonceCapacity);

    // Whether the SOAP header (null when the envelope has none) carries a
    // token of a known user that is right, fresh and not seen before. On
    // success the nonce is remembered and p_user names the user; otherwise
    // p_why says what was wrong, for the host's log (the user name at
    // most: never the password or the digest).
    bool verify(const TiXmlElement* p_header, long long p_nNow, std::string& p_user, std::string& p_why);

private:
    // Remembers a nonce until its token could no longer be fresh; false if
    // it is already remembered, or if the memory is full of nonces still
    // fresh (refusing then keeps the replay check sound).
    bool rememberNonce(const std::string& p_nonce, long long p_nCreated, long long p_nNow);

    const OnvifUsers& m_users;
    const long long m_nFreshness;
    const size_t m_nCapacity;
    std::mutex m_mutex;
    std::map<std::string, long long> m_nonces;  // SHA-1 of the nonce -> when it may be forgotten
};

// Base64 without line breaks; false for anything else.
bool decodeBase64(const std::string& p_text, std::string& p_bytes);
std::string encodeBase64(const std::string& p_bytes);
// SHA-1 of the concatenation.
std::string sha1(const std::string& p_data);

}  // namespace sensoronvif

#endif
