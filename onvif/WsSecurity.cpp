#include "WsSecurity.h"

#include <algorithm>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <tinyxml.h>

#include "Soap.h"
#include "XsdValues.h"
#include "sensorcontroller/onvif/OnvifUsers.h"

namespace sensoronvif {

namespace {

const char kPasswordDigest[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
const char kBase64Binary[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary";

// Nonces are random bytes; 16 is usual. Longer ones are not worth hashing.
const size_t kMaxNonceBytes = 64;
const size_t kSha1Bytes = 20;
const size_t kMaxTokenText = 256;

bool isBase64Char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// A user name as the log may show it: the characters a name may have, cut short.
std::string loggableName(const std::string& p_name)
{
    std::string out;
    for (char c : p_name) {
        if (out.size() >= OnvifUsers::kMaxNameLength) {
            out += "...";
            break;
        }
        bool bPlain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_' || c == '-';
        out += bPlain ? c : '?';
    }
    return "'" + out + "'";
}

const TiXmlElement* securityHeader(const TiXmlElement& p_header)
{
    for (const TiXmlElement* block = p_header.FirstChildElement(); block; block = block->NextSiblingElement()) {
        if (isNamed(*block, ns::kWsse, "Security"))
            return block;
    }
    return nullptr;
}

}  // namespace

bool decodeBase64(const std::string& p_text, std::string& p_bytes)
{
    std::string text;
    for (char c : p_text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            text += c;
    }
    if (text.empty() || text.size() % 4 != 0 || text.size() > 4 * kMaxTokenText)
        return false;
    size_t padding = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '=') {
            // Only at the end, at most two.
            if (i < text.size() - 2)
                return false;
            ++padding;
        } else if (padding > 0 || !isBase64Char(c)) {
            return false;
        }
    }
    std::string bytes(text.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&bytes[0]),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0 || static_cast<size_t>(n) != bytes.size())
        return false;
    bytes.resize(bytes.size() - padding);
    p_bytes.swap(bytes);
    return true;
}

std::string encodeBase64(const std::string& p_bytes)
{
    std::string text((p_bytes.size() + 2) / 3 * 4 + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]),
                            reinterpret_cast<const unsigned char*>(p_bytes.data()), static_cast<int>(p_bytes.size()));
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

std::string sha1(const std::string& p_data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
#if OPENSSL_VERSION_NUMBER >= 0x30000000L
    // Fetched once: EVP_sha1() is fetched again at every digest.
    static EVP_MD* const s_sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    const EVP_MD* const md = s_sha1 ? s_sha1 : EVP_sha1();
#else
    const EVP_MD* const md = EVP_sha1();
#endif
    if (1 != EVP_Digest(p_data.data(), p_data.size(), digest, &length, md, nullptr))
        return std::string();
    return std::string(reinterpret_cast<const char*>(digest), length);
}

UsernameTokenCheck::UsernameTokenCheck(const OnvifUsers& p_users, long long p_nFreshnessSeconds,
                                       size_t p_nNonceShare)
    : m_users(p_users), m_nFreshness(p_nFreshnessSeconds), m_nShare(p_nNonceShare > 0 ? p_nNonceShare : 1)
{
}

TokenVerdict UsernameTokenCheck::verify(const TiXmlElement* p_header, long long p_nNow, std::string& p_user,
                                        std::string& p_why)
{
    Signed token;
    TokenVerdict verdict = check(p_header, p_nNow, token, p_why);
    if (verdict == TokenVerdict::Accepted)
        verdict = remember(token, p_nNow, p_why);
    if (verdict == TokenVerdict::Accepted)
        p_user = token.user;
    return verdict;
}

TokenVerdict UsernameTokenCheck::check(const TiXmlElement* p_header, long long p_nNow, Signed& p_signed,
                                       std::string& p_why) const
{
    const TokenVerdict refused = TokenVerdict::Refused;
    const TiXmlElement* security = p_header ? securityHeader(*p_header) : nullptr;
    const TiXmlElement* token = security ? childNamed(*security, "UsernameToken") : nullptr;
    if (!token) {
        p_why = "no UsernameToken";
        return refused;
    }
    const TiXmlElement* username = childNamed(*token, "Username");
    const TiXmlElement* password = childNamed(*token, "Password");
    const TiXmlElement* nonce = childNamed(*token, "Nonce");
    const TiXmlElement* created = childNamed(*token, "Created");
    if (!username || !password || !nonce || !created) {
        p_why = "a UsernameToken needs Username, Password, Nonce and Created";
        return refused;
    }
    const std::string name = textOf(*username);
    // The password itself would cross the network in the clear.
    const char* szType = password->Attribute("Type");
    if (!szType || std::string(szType) != kPasswordDigest) {
        p_why = "user " + loggableName(name) + ": only PasswordDigest is accepted";
        return refused;
    }
    const char* szEncoding = nonce->Attribute("EncodingType");
    if (szEncoding && std::string(szEncoding) != kBase64Binary) {
        p_why = "user " + loggableName(name) + ": the nonce is not Base64Binary";
        return refused;
    }
    std::string nonceBytes, digestBytes;
    if (!decodeBase64(textOf(*nonce), nonceBytes) || nonceBytes.size() > kMaxNonceBytes) {
        p_why = "user " + loggableName(name) + ": a nonce of 1 to " + std::to_string(kMaxNonceBytes) +
                " Base64 bytes is needed";
        return refused;
    }
    const std::string createdText = textOf(*created);
    long long nCreated = 0;
    if (createdText.size() > kMaxTokenText || !parseXsdDateTime(createdText, nCreated)) {
        p_why = "user " + loggableName(name) + ": Created is not a date and time";
        return refused;
    }
    if (nCreated > p_nNow + m_nFreshness || nCreated < p_nNow - m_nFreshness) {
        p_why = "user " + loggableName(name) + ": Created lies more than " + std::to_string(m_nFreshness) +
                " s from the device's time";
        return refused;
    }
    const std::string* secret = m_users.passwordOf(name);
    if (!secret) {
        p_why = "unknown user " + loggableName(name);
        return refused;
    }
    std::string material = nonceBytes + createdText + *secret;
    const std::string expected = sha1(material);
    OPENSSL_cleanse(&material[0], material.size());
    if (!decodeBase64(textOf(*password), digestBytes) || digestBytes.size() != kSha1Bytes ||
        expected.size() != kSha1Bytes || 0 != CRYPTO_memcmp(digestBytes.data(), expected.data(), kSha1Bytes)) {
        p_why = "user " + loggableName(name) + ": wrong password digest";
        return refused;
    }
    const std::string nonceDigest = sha1(nonceBytes);
    if (nonceDigest.size() != kSha1Bytes) {
        p_why = "user " + loggableName(name) + ": the nonce could not be hashed";
        return TokenVerdict::Unsure;
    }
    std::copy(nonceDigest.begin(), nonceDigest.begin() + p_signed.nonce.size(), p_signed.nonce.begin());
    p_signed.user = name;
    p_signed.created = nCreated;
    return TokenVerdict::Accepted;
}

TokenVerdict UsernameTokenCheck::remember(const Signed& p_signed, long long p_nNow, std::string& p_why)
{
    const NonceKey& key = p_signed.nonce;
    const long long nCreated = p_signed.created;
    std::lock_guard<std::mutex> lock(m_mutex);
    Share& share = m_shares[p_signed.user];
    // Past Created + freshness the Created check refuses the token anyway.
    while (!share.order.empty() && share.order.front().second + m_nFreshness < p_nNow) {
        share.seen.erase(share.order.front().first);
        share.order.pop_front();
    }
    if (share.seen.count(key)) {
        p_why = "user " + loggableName(p_signed.user) + ": nonce already used";
        return TokenVerdict::Refused;
    }
    if (nCreated <= share.floor) {
        p_why = "user " + loggableName(p_signed.user) + ": a token no newer than a nonce forgotten to make room (" +
                std::to_string(m_nShare) + " a user) cannot be told from its replay";
        return TokenVerdict::Unsure;
    }
    if (share.order.size() >= m_nShare) {
        share.floor = std::max(share.floor, share.order.front().second);
        share.seen.erase(share.order.front().first);
        share.order.pop_front();
    }
    share.order.push_back(std::make_pair(key, nCreated));
    share.seen.insert(key);
    return TokenVerdict::Accepted;
}

}  // namespace sensoronvif
