// WS-Discovery messages: what to answer to a datagram (and when to stay
// silent), and the announcements, built with the XML writer and parsed with
// TinyXML through the SOAP helpers.
#include "Discovery.h"

#include <atomic>
#include <sstream>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <tinyxml.h>

#include "Soap.h"
#include "StreamState.h"
#include "XmlWriter.h"
#include "sensorcontroller/platform/KTDeviceTime.h"

namespace sensoronvif {

namespace {

// These strings are compared character by character with what clients send, and kDiscovery is also
// the stem of each action ("/Probe", "/Hello"). A changed character means probes go unanswered.
const char kDiscovery[] = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
const char kNetwork[] = "http://www.onvif.org/ver10/network/wsdl";
const char kAnonymous[] = "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous";
const char kMulticastTo[] = "urn:schemas-xmlsoap-org:ws:2005:04:discovery";
const char kRfc3986[] = "http://schemas.xmlsoap.org/ws/2005/04/discovery/rfc3986";
const char kStrcmp0[] = "http://schemas.xmlsoap.org/ws/2005/04/discovery/strcmp0";
// The prefixes dn and tds sit in element text, where the XML writer cannot check them.
// openEnvelope must declare both under these very names, or a receiver cannot resolve the types.
const char kTypes[] = "dn:NetworkVideoTransmitter tds:Device";
// A message ID is echoed in the reply's RelatesTo, so its length is bounded.
const size_t kMaxMessageId = 256;

// The announcements and answers of one run are numbered in one sequence,
// its instance the time the run first spoke (64-bit, past 2038).
std::atomic<unsigned long long> s_nMessageNumber{0};

long long instanceId()
{
    // A function-local static is set once, on the first call, even with several threads. Later
    // clock changes do not touch it, so the messages of a run share one instance. If the clock
    // cannot be read, the instance is 1.
    static const long long s_nInstance = [] {
        long long seconds = 0;
        long nanoseconds = 0;
        return getRealTime(seconds, nanoseconds) ? seconds : 1;
    }();
    return s_nInstance;
}

// Reads exactly 16 bytes, which the caller must provide. The hyphens before bytes 4, 6, 8 and 10
// give the usual groups of 8, 4, 4, 4 and 12 digits.
std::string uuidText(const unsigned char* p_bytes)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out = "urn:uuid:";
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += kHex[p_bytes[i] >> 4];
        out += kHex[p_bytes[i] & 15];
    }
    return out;
}

std::string randomUuid()
{
    unsigned char bytes[16] = {0};
    // Without random bytes there is no message: the exception passes through writeHeader to
    // whoever asked for the answer or the announcement.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("no random bytes");
    // The high half of byte 6 becomes 4, the version of a random UUID, and the top two bits of
    // byte 8 become 10, the standard variant. A byte of 0xff turns into 0x4f and 0xbf
    // respectively.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    return uuidText(bytes);
}

// A name-based (SHA-1) UUID: the same device gets the same address every run.
std::string stableUuid(const std::string& p_name)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // SHA-1 gives 20 bytes, of which the UUID takes the first 16; the length check keeps uuidText
    // from reading bytes that were never written.
    if (EVP_Digest(p_name.data(), p_name.size(), digest, &length, EVP_sha1(), nullptr) != 1 || length < 16)
        throw std::runtime_error("no digest");
    // Version 5 marks a SHA-1 name-based UUID; the variant bits are set as in randomUuid.
    digest[6] = static_cast<unsigned char>((digest[6] & 0x0f) | 0x50);
    digest[8] = static_cast<unsigned char>((digest[8] & 0x3f) | 0x80);
    return uuidText(digest);
}

// Starts the envelope and leaves it open for the header and body. The callers do not end it
// themselves but close the message with finish(). Prefixes used by the later functions must be
// declared here.
XmlWriter& openEnvelope(XmlWriter& p_out)
{
    p_out.start("env:Envelope").attribute("xmlns:env", ns::kSoap).attribute("xmlns:wsa", ns::kWsa2004)
        .attribute("xmlns:d", kDiscovery).attribute("xmlns:dn", kNetwork).attribute("xmlns:tds", ns::kDevice);
    return p_out;
}

// Each call draws a fresh message ID and the next message number, so it has to run once per
// message. An empty p_relatesTo leaves the element out, as an announcement answers nobody.
void writeHeader(XmlWriter& p_out, const char* p_szAction, const std::string& p_relatesTo, const char* p_szTo)
{
    p_out.start("env:Header");
    p_out.leaf("wsa:MessageID", randomUuid());
    if (!p_relatesTo.empty())
        p_out.leaf("wsa:RelatesTo", p_relatesTo);
    p_out.leaf("wsa:To", p_szTo);
    p_out.leaf("wsa:Action", std::string(kDiscovery) + "/" + p_szAction);
    // The increment is atomic, so two threads never get the same number; the first message of a
    // run is number 1.
    p_out.start("d:AppSequence").attribute("InstanceId", std::to_string(instanceId()))
        .attribute("MessageNumber", std::to_string(++s_nMessageNumber)).end();
    p_out.end();
}

// Joins with single spaces, the list form words() takes apart again; an item must not contain a
// space itself, or it would read as two.
std::string joined(const std::vector<std::string>& p_items)
{
    std::string out;
    for (const std::string& item : p_items)
        out += (out.empty() ? "" : " ") + item;
    return out;
}

// Shared by both answers and both announcements, which differ in the element name and in
// p_bDetails. The order of the children follows the WS-Discovery schema. Empty addresses are left
// out instead of being sent as an empty element.
void writeMatch(XmlWriter& p_out, const char* p_szName, const DiscoveryIdentity& p_identity, bool p_bDetails)
{
    p_out.start(p_szName);
    p_out.start("wsa:EndpointReference").leaf("wsa:Address", p_identity.address).end();
    if (p_bDetails) {
        p_out.leaf("d:Types", kTypes).leaf("d:Scopes", joined(p_identity.scopes));
        if (!p_identity.xaddrs.empty())
            p_out.leaf("d:XAddrs", p_identity.xaddrs);
    }
    p_out.leaf("d:MetadataVersion", "1");
    p_out.end();
}

// Splits at any run of spaces, tabs or line breaks, so a list wrapped over several lines works.
// Blank text gives an empty list.
std::vector<std::string> words(const std::string& p_text)
{
    std::vector<std::string> out;
    std::istringstream in(p_text);
    std::string word;
    while (in >> word)
        out.push_back(word);
    return out;
}

// Every QName of the probe's Types is one of the device's.
bool typesMatch(const TiXmlElement& p_types)
{
    // An empty list passes, since it asks for nothing in particular. One foreign type is enough to
    // fail, even beside a matching one.
    for (const std::string& name : words(textOf(p_types))) {
        // Prefixes are the client's choice, so the namespace behind them is compared: "x:Device"
        // matches when x is bound to the Device service's namespace. A name without a colon is
        // looked up with an empty prefix, and a prefix that cannot be resolved is no match.
        const size_t colon = name.find(':');
        const std::string prefix = colon == std::string::npos ? std::string() : name.substr(0, colon);
        const std::string local = colon == std::string::npos ? name : name.substr(colon + 1);
        std::string uri;
        if (!namespaceOfPrefix(p_types, prefix, uri))
            return false;
        const bool bOurs = (uri == kNetwork && local == "NetworkVideoTransmitter") ||
                           (uri == ns::kDevice && local == "Device");
        if (!bOurs)
            return false;
    }
    return true;
}

std::string lowered(std::string p_text)
{
    // Changes only A to Z, whatever the locale, and works on its own copy of the text.
    for (char& c : p_text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return p_text;
}

// RFC 3986 matching as WS-Discovery has it: the same scheme and authority
// (case aside), and the probe's path a whole-segment prefix of ours.
bool rfc3986Match(const std::string& p_ours, const std::string& p_asked)
{
    std::string asked = p_asked;
    while (asked.size() > 1 && asked.back() == '/')
        asked.pop_back();
    const size_t schemeEnd = asked.find("://");
    // Our scope must be at least as long as the one asked for, which also keeps the substr and
    // compare calls below within its bounds.
    if (schemeEnd == std::string::npos || p_ours.size() < asked.size())
        return false;
    const size_t pathAt = asked.find('/', schemeEnd + 3);
    const size_t authorityEnd = pathAt == std::string::npos ? asked.size() : pathAt;
    if (lowered(p_ours.substr(0, authorityEnd)) != lowered(asked.substr(0, authorityEnd)))
        return false;
    // The path is compared with its case, unlike the scheme and authority.
    if (p_ours.compare(authorityEnd, asked.size() - authorityEnd, asked, authorityEnd, std::string::npos) != 0)
        return false;
    // A prefix counts only if it ends where a segment ends. Asked for ".../Prof", our
    // ".../Profile/Streaming" fails because the next character is "i"; asked for ".../Profile", it
    // matches because a slash follows.
    return p_ours.size() == asked.size() || p_ours[asked.size()] == '/';
}

bool scopesMatch(const TiXmlElement& p_scopes, const std::vector<std::string>& p_ours)
{
    const char* szMatchBy = p_scopes.Attribute("MatchBy");
    // A probe that names no rule gets RFC 3986 matching, the default of WS-Discovery. An unknown
    // rule matches nothing, so the device stays silent.
    const std::string matchBy = szMatchBy ? szMatchBy : kRfc3986;
    if (matchBy != kRfc3986 && matchBy != kStrcmp0)
        return false;
    // Each scope asked for must be met by at least one of ours; an empty list matches.
    for (const std::string& asked : words(textOf(p_scopes))) {
        bool bFound = false;
        for (const std::string& ours : p_ours)
            bFound = bFound || (matchBy == kStrcmp0 ? ours == asked : rfc3986Match(ours, asked));
        if (!bFound)
            return false;
    }
    return true;
}

// Gives the first child of that name in the WS-Discovery namespace, or null, which the caller
// takes as no condition on types or scopes.
const TiXmlElement* discoveryChild(const TiXmlElement& p_parent, const char* p_szLocal)
{
    for (const TiXmlElement* child = p_parent.FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (isNamed(*child, kDiscovery, p_szLocal))
            return child;
    }
    return nullptr;
}

}  // namespace

DiscoveryIdentity discoveryIdentity(const OnvifSetup& p_setup, const std::string& p_xaddrs)
{
    DiscoveryIdentity identity;
    const OnvifDeviceInformation& info = p_setup.information;
    // The line breaks keep neighbouring fields apart, so "AB" with "C" hashes differently from "A"
    // with "BC". Changing a field, their order or the separator gives the device a new address,
    // and clients would take it for another device. The service addresses are not part of the
    // hash, so they may change freely.
    identity.address = stableUuid(info.manufacturer + "\n" + info.model + "\n" + info.serialNumber + "\n" +
                                  info.hardwareId + "\n" + p_setup.defaultHost + "\n" + p_setup.identity);
    identity.scopes = scopesOf(p_setup);
    identity.xaddrs = p_xaddrs;
    return identity;
}

// Returns the reply to send, or an empty string for silence; malformed, foreign and non-matching
// datagrams are not answered with an error. The cheap checks come first, and a message ID or
// number is drawn only once the question is known to match.
std::string answerDiscovery(const std::string& p_datagram, const DiscoveryIdentity& p_identity)
{
    if (p_datagram.empty() || p_datagram.size() > kMaxDiscoveryDatagram)
        return std::string();
    std::string problem;
    // Runs before TinyXML sees the text, so what it refuses is never parsed. The reason in problem
    // is not passed on.
    if (!prescanXml(p_datagram, 16, problem))
        return std::string();
    TiXmlDocument document;
    document.Parse(p_datagram.c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = document.RootElement();
    if (document.Error() || !root || !isNamed(*root, ns::kSoap, "Envelope"))
        return std::string();
    const TiXmlElement* header = nullptr;
    const TiXmlElement* body = nullptr;
    // Header and Body may come in either order; of duplicates the last one counts, as with the
    // header blocks below.
    for (const TiXmlElement* part = root->FirstChildElement(); part; part = part->NextSiblingElement()) {
        if (isNamed(*part, ns::kSoap, "Header"))
            header = part;
        else if (isNamed(*part, ns::kSoap, "Body"))
            body = part;
    }
    if (!header || !body)
        return std::string();
    std::string action, messageId;
    for (const TiXmlElement* block = header->FirstChildElement(); block; block = block->NextSiblingElement()) {
        if (isNamed(*block, ns::kWsa2004, "Action"))
            action = textOf(*block);
        else if (isNamed(*block, ns::kWsa2004, "MessageID"))
            messageId = textOf(*block);
    }
    // The answer must name the message it relates to, so a question without an ID cannot be
    // answered.
    if (messageId.empty() || messageId.size() > kMaxMessageId)
        return std::string();
    const TiXmlElement* operation = body->FirstChildElement();
    if (!operation)
        return std::string();

    XmlWriter out;
    // The action in the header and the element in the body must agree; a Probe action over a
    // Resolve body falls through to silence.
    if (action == std::string(kDiscovery) + "/Probe" && isNamed(*operation, kDiscovery, "Probe")) {
        const TiXmlElement* types = discoveryChild(*operation, "Types");
        const TiXmlElement* scopes = discoveryChild(*operation, "Scopes");
        // An absent Types or Scopes sets no condition, so a bare Probe matches the device.
        if ((types && !typesMatch(*types)) || (scopes && !scopesMatch(*scopes, p_identity.scopes)))
            return std::string();
        openEnvelope(out);
        writeHeader(out, "ProbeMatches", messageId, kAnonymous);
        out.start("env:Body").start("d:ProbeMatches");
        writeMatch(out, "d:ProbeMatch", p_identity, true);
    } else if (action == std::string(kDiscovery) + "/Resolve" && isNamed(*operation, kDiscovery, "Resolve")) {
        const TiXmlElement* reference = childNamed(*operation, "EndpointReference");
        const TiXmlElement* address = reference ? childNamed(*reference, "Address") : nullptr;
        // A Resolve seeks one device by its address, so others on the network keep quiet. The text
        // must equal the address exactly.
        if (!address || textOf(*address) != p_identity.address)
            return std::string();
        openEnvelope(out);
        writeHeader(out, "ResolveMatches", messageId, kAnonymous);
        out.start("env:Body").start("d:ResolveMatches");
        writeMatch(out, "d:ResolveMatch", p_identity, true);
    } else {
        return std::string();
    }
    const std::string reply = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + out.finish();
    // An answer many times the question would make the camera an amplifier
    // for anyone who forges the sender's address.
    if (reply.size() > kMaxReplyFactor * p_datagram.size())
        return std::string();
    return reply;
}

std::string helloMessage(const DiscoveryIdentity& p_identity)
{
    XmlWriter out;
    openEnvelope(out);
    // An announcement answers no question: it relates to nothing and is addressed to the discovery
    // group rather than to one client.
    writeHeader(out, "Hello", std::string(), kMulticastTo);
    out.start("env:Body");
    writeMatch(out, "d:Hello", p_identity, true);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + out.finish();
}

std::string byeMessage(const DiscoveryIdentity& p_identity)
{
    XmlWriter out;
    openEnvelope(out);
    writeHeader(out, "Bye", std::string(), kMulticastTo);
    out.start("env:Body");
    // Without details a Bye carries the address and metadata version only, which is enough for a
    // client to drop the device.
    writeMatch(out, "d:Bye", p_identity, false);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + out.finish();
}

}  // namespace sensoronvif
