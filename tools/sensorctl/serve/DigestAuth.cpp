/*
 * Checks Digest logins without keeping any record of the nonces handed out. A client first gets a
 * header from challenge(), whose nonce nonceAt() builds from the time; check() then parses what
 * comes back, rebuilds the nonce from the time written in it, and recomputes the digest from the
 * user's password. The key drawn in the constructor ties the two together, so challenge() and
 * check() must run on the same object. Callers supply the clock to both, in seconds.
 */
#include "serve/DigestAuth.h"

#include <stdio.h>
#include <stdlib.h>

#include <map>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "serve/HttpServer.h"

namespace sensorctl {

namespace {

std::string hex(const unsigned char* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string md5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed digest comes back as an empty string, which check() refuses instead of comparing.
    if (1 != EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr))
        return std::string();
    return hex(digest, length);
}

// `Digest name="value", name=value, ...` into its fields; false when it is
// not one. Values may be quoted (a backslash takes the next character).
bool parseDigest(const std::string& header, std::map<std::string, std::string>& fields)
{
    const std::string scheme = "Digest ";
    if (header.size() > DigestAuth::kMaxHeader || header.compare(0, scheme.size(), scheme) != 0)
        return false;
    size_t at = scheme.size();
    while (at < header.size()) {
        while (at < header.size() && (header[at] == ' ' || header[at] == ','))
            ++at;
        size_t equals = header.find('=', at);
        if (equals == std::string::npos)
            break;
        std::string name = header.substr(at, equals - at);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        at = equals + 1;
        std::string value;
        // Inside quotes a comma belongs to the value: uri="/a,b" stays whole, while an unquoted
        // value ends at the next comma.
        if (at < header.size() && header[at] == '"') {
            for (++at; at < header.size() && header[at] != '"'; ++at) {
                if (header[at] == '\\' && at + 1 < header.size())
                    ++at;
                value += header[at];
            }
            if (at >= header.size())
                return false;  // an unterminated quote
            ++at;
        } else {
            size_t end = header.find(',', at);
            value = header.substr(at, end == std::string::npos ? std::string::npos : end - at);
            while (!value.empty() && value.back() == ' ')
                value.pop_back();
            at = end == std::string::npos ? header.size() : end;
        }
        // A repeated name refuses the whole header, so no field can be read with two different
        // values.
        if (name.empty() || fields.count(name))
            return false;
        fields[name] = value;
    }
    return true;
}

}  // namespace

DigestAuth::DigestAuth(const sensoronvif::OnvifUsers& users, const std::string& realm) : m_users(users), m_realm(realm)
{
    if (1 != RAND_bytes(m_key, sizeof(m_key)))
        throw LibraryError("no random bytes for the snapshot nonces");
}

// Gives 48 characters: the time as 16 hex digits, then the first 16 bytes of the HMAC as 32 more.
// A time of 300 starts with 000000000000012c.
std::string DigestAuth::nonceAt(long long when) const
{
    char stamp[17];
    snprintf(stamp, sizeof(stamp), "%016llx", static_cast<unsigned long long>(when));
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), m_key, sizeof(m_key), reinterpret_cast<const unsigned char*>(stamp), 16, mac, &length);
    return std::string(stamp) + hex(mac, 16);
}

std::string DigestAuth::challenge(long long now, bool stale) const
{
    // The realm first: some clients read the header by its first pair.
    return "Digest realm=\"" + m_realm + "\", qop=\"auth\", nonce=\"" + nonceAt(now) + "\", algorithm=MD5" +
           (stale ? ", stale=true" : "");
}

std::string DigestAuth::check(const std::string& method, const std::string& uri, const std::string& authorization,
                              long long now, bool& stale) const
{
    stale = false;
    std::map<std::string, std::string> f;
    if (!parseDigest(authorization, f))
        return std::string();
    // A missing field reads as an empty string, because operator[] inserts one, and then fails the
    // tests below. References into a std::map survive such later inserts, so user and nonce stay
    // valid.
    const std::string& user = f["username"];
    const std::string* password = m_users.passwordOf(user);
    if (!password || f["realm"] != m_realm || f["uri"] != uri || f["qop"] != "auth" || f["nc"].empty() ||
        f["cnonce"].empty() || (!f["algorithm"].empty() && f["algorithm"] != "MD5"))
        return std::string();
    const std::string& nonce = f["nonce"];
    if (nonce.size() != 48)
        return std::string();
    // The parse may be lenient, since the rebuilt nonce has to match all 48 characters: a time
    // with stray characters or capital digits fails there.
    long long made = static_cast<long long>(strtoull(nonce.substr(0, 16).c_str(), nullptr, 16));
    if (!sameSecret(nonceAt(made), nonce))
        return std::string();
    const std::string ha1 = md5Hex(user + ":" + m_realm + ":" + *password);
    const std::string ha2 = md5Hex(method + ":" + uri);
    const std::string expected = md5Hex(ha1 + ":" + nonce + ":" + f["nc"] + ":" + f["cnonce"] + ":auth:" + ha2);
    if (ha1.empty() || expected.empty() || !sameSecret(expected, f["response"]))
        return std::string();
    // Age is judged last, so stale is set only for a client that has proved the password. A nonce
    // made at 1000 is accepted from 995 to 1300; the 5 seconds allow for a clock set back
    // slightly.
    if (now - made > kNonceSeconds || made - now > 5) {
        stale = true;  // the right password with an old nonce: ask again
        return std::string();
    }
    return user;
}

}  // namespace sensorctl
