#include "Soap.h"

#include <string.h>

#include <tinyxml.h>

#include "XmlWriter.h"

namespace sensoronvif {

namespace ns {
const char kSoap[] = "http://www.w3.org/2003/05/soap-envelope";
const char kSoap11[] = "http://schemas.xmlsoap.org/soap/envelope/";
const char kDevice[] = "http://www.onvif.org/ver10/device/wsdl";
const char kMedia[] = "http://www.onvif.org/ver10/media/wsdl";
const char kImaging[] = "http://www.onvif.org/ver20/imaging/wsdl";
const char kSchema[] = "http://www.onvif.org/ver10/schema";
const char kError[] = "http://www.onvif.org/ver10/error";
const char kWsse[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
const char kWsu[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
const char kWsa[] = "http://www.w3.org/2005/08/addressing";
const char kWsa2004[] = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
}  // namespace ns

namespace {

const char kXmlNamespace[] = "http://www.w3.org/XML/1998/namespace";

// What a request's elements carry at most: ONVIF requests use a handful of
// attributes on an element and a dozen namespace declarations in all.
const size_t kMaxAttributes = 32;
const size_t kMaxDeclarations = 64;

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Splits "prefix:local" (no prefix: empty).
void splitName(const char* p_szName, std::string& p_prefix, std::string& p_local)
{
    const char* szColon = strchr(p_szName, ':');
    if (!szColon) {
        p_prefix.clear();
        p_local = p_szName;
        return;
    }
    p_prefix.assign(p_szName, szColon - p_szName);
    p_local = szColon + 1;
}

// The namespace a prefix is bound to at an element; an empty prefix asks
// for the default namespace.
bool resolvePrefix(const TiXmlElement& p_element, const std::string& p_prefix, std::string& p_uri)
{
    if (p_prefix == "xml") {
        p_uri = kXmlNamespace;
        return true;
    }
    const std::string attribute = p_prefix.empty() ? std::string("xmlns") : "xmlns:" + p_prefix;
    for (const TiXmlNode* node = &p_element; node; node = node->Parent()) {
        const TiXmlElement* element = node->ToElement();
        if (!element)
            break;
        const char* szValue = element->Attribute(attribute.c_str());
        if (szValue) {
            p_uri = szValue;
            // xmlns:p="" undeclares a prefix; only the default namespace may be empty.
            return !p_uri.empty() || p_prefix.empty();
        }
    }
    if (p_prefix.empty()) {
        p_uri.clear();
        return true;
    }
    return false;
}

const char* codeName(Fault::Code p_code)
{
    switch (p_code) {
    case Fault::Sender: return "env:Sender";
    case Fault::VersionMismatch: return "env:VersionMismatch";
    case Fault::MustUnderstand: return "env:MustUnderstand";
    default: return "env:Receiver";
    }
}

Fault makeFault(Fault::Code p_code, const char* p_szSubcode, const char* p_szDetailCode, const std::string& p_reason)
{
    Fault fault;
    fault.code = p_code;
    fault.subcode = p_szSubcode ? p_szSubcode : "";
    fault.detailCode = p_szDetailCode ? p_szDetailCode : "";
    fault.reason = p_reason;
    return fault;
}

bool startsWith(const std::string& p_text, size_t p_nAt, const char* p_szWhat)
{
    return p_text.compare(p_nAt, strlen(p_szWhat), p_szWhat) == 0;
}

}  // namespace

std::string localName(const TiXmlElement& p_element)
{
    std::string prefix, local;
    splitName(p_element.Value(), prefix, local);
    return local;
}

bool namespaceOfPrefix(const TiXmlElement& p_element, const std::string& p_prefix, std::string& p_uri)
{
    return resolvePrefix(p_element, p_prefix, p_uri);
}

bool namespaceOf(const TiXmlElement& p_element, std::string& p_uri)
{
    std::string prefix, local;
    splitName(p_element.Value(), prefix, local);
    return resolvePrefix(p_element, prefix, p_uri);
}

bool isNamed(const TiXmlElement& p_element, const char* p_szUri, const char* p_szLocal)
{
    std::string uri;
    return localName(p_element) == p_szLocal && namespaceOf(p_element, uri) && uri == p_szUri;
}

bool qualifiedAttribute(const TiXmlElement& p_element, const char* p_szUri, const char* p_szLocal,
                        std::string& p_value)
{
    for (const TiXmlAttribute* attribute = p_element.FirstAttribute(); attribute; attribute = attribute->Next()) {
        std::string prefix, local, uri;
        splitName(attribute->Name(), prefix, local);
        // Unprefixed attributes are in no namespace.
        if (prefix.empty() || prefix == "xmlns" || local != p_szLocal)
            continue;
        if (resolvePrefix(p_element, prefix, uri) && uri == p_szUri) {
            p_value = attribute->Value();
            return true;
        }
    }
    return false;
}

const TiXmlElement* childNamed(const TiXmlElement& p_parent, const char* p_szLocal)
{
    for (const TiXmlElement* child = p_parent.FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (localName(*child) == p_szLocal)
            return child;
    }
    return nullptr;
}

size_t countChildren(const TiXmlElement& p_parent, const char* p_szLocal)
{
    size_t count = 0;
    for (const TiXmlElement* child = p_parent.FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (!p_szLocal || localName(*child) == p_szLocal)
            ++count;
    }
    return count;
}

bool hasChildElements(const TiXmlElement& p_element)
{
    return p_element.FirstChildElement() != nullptr;
}

std::string textOf(const TiXmlElement& p_element)
{
    std::string text;
    for (const TiXmlNode* node = p_element.FirstChild(); node; node = node->NextSibling()) {
        const TiXmlText* piece = node->ToText();
        if (piece)
            text += piece->Value();
    }
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return std::string();
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

Fault senderFault(const char* p_szSubcode, const char* p_szDetailCode, const std::string& p_reason)
{
    return makeFault(Fault::Sender, p_szSubcode, p_szDetailCode, p_reason);
}

Fault receiverFault(const char* p_szSubcode, const char* p_szDetailCode, const std::string& p_reason)
{
    return makeFault(Fault::Receiver, p_szSubcode, p_szDetailCode, p_reason);
}

Fault settingsInvalid(const std::string& p_reason)
{
    return senderFault("ter:InvalidArgVal", "ter:SettingsInvalid", p_reason);
}

Fault noSource()
{
    return senderFault("ter:InvalidArgVal", "ter:NoSource", "no such video source");
}

Fault actionNotSupported(const std::string& p_reason)
{
    return receiverFault("ter:ActionNotSupported", nullptr, p_reason);
}

Fault notAuthorized()
{
    // One reason for every refusal: a client learns nothing about which
    // part of its token was wrong.
    return senderFault("ter:NotAuthorized", nullptr, "Sender not authorized");
}

int httpStatusOf(const Fault& p_fault)
{
    return p_fault.code == Fault::Sender ? 400 : 500;
}

std::string envelope(const std::string& p_body)
{
    std::string out;
    out.reserve(p_body.size() + 600);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<env:Envelope xmlns:env=\"";
    out += ns::kSoap;
    out += "\" xmlns:ter=\"";
    out += ns::kError;
    out += "\" xmlns:tt=\"";
    out += ns::kSchema;
    out += "\" xmlns:tds=\"";
    out += ns::kDevice;
    out += "\" xmlns:trt=\"";
    out += ns::kMedia;
    out += "\" xmlns:timg=\"";
    out += ns::kImaging;
    out += "\"><env:Body>";
    out += p_body;
    out += "</env:Body></env:Envelope>\n";
    return out;
}

std::string faultEnvelope(const Fault& p_fault)
{
    XmlWriter out;
    out.start("env:Fault").start("env:Code").leaf("env:Value", codeName(p_fault.code));
    if (!p_fault.subcode.empty()) {
        out.start("env:Subcode").leaf("env:Value", p_fault.subcode);
        if (!p_fault.detailCode.empty())
            out.start("env:Subcode").leaf("env:Value", p_fault.detailCode).end();
        out.end();
    }
    out.end();
    out.start("env:Reason").start("env:Text").attribute("xml:lang", "en").text(p_fault.reason).end().end();
    return envelope(out.finish());
}

bool prescanXml(const std::string& p_text, size_t p_nMaxDepth, std::string& p_problem)
{
    // Characters first: TinyXML's own UTF-8 handling must never meet a broken
    // sequence, and a NUL would hide the rest of the text from its C-string parser.
    for (size_t at = 0; at < p_text.size();) {
        // ASCII, nearly every character of an envelope, without decoding.
        const unsigned char byte = static_cast<unsigned char>(p_text[at]);
        if (byte < 0x80 && (byte >= 0x20 || byte == 0x09 || byte == 0x0A || byte == 0x0D)) {
            ++at;
            continue;
        }
        unsigned code = 0;
        if (!decodeUtf8(p_text, at, code)) {
            p_problem = "not UTF-8";
            return false;
        }
        if (!isXmlChar(code)) {
            p_problem = "a character XML does not allow";
            return false;
        }
    }
    size_t depth = 0, declarations = 0;
    size_t at = 0;
    const size_t size = p_text.size();
    while (at < size) {
        size_t open = p_text.find('<', at);
        if (open == std::string::npos)
            break;
        const char* szSkipTo = nullptr;
        if (startsWith(p_text, open, "<!--"))
            szSkipTo = "-->";
        else if (startsWith(p_text, open, "<![CDATA["))
            szSkipTo = "]]>";
        else if (startsWith(p_text, open, "<?"))
            szSkipTo = "?>";
        else if (startsWith(p_text, open, "<!")) {
            p_problem = "a document type declaration";
            return false;
        }
        if (szSkipTo) {
            size_t close = p_text.find(szSkipTo, open + 2);
            if (close == std::string::npos)
                break;  // TinyXML reports the unterminated construct
            at = close + strlen(szSkipTo);
            continue;
        }
        const bool bClosing = open + 1 < size && p_text[open + 1] == '/';
        // The tag runs to the first '>' outside quotes; each '=' outside
        // quotes is one attribute, and "xmlns" after a space one declaration.
        size_t end = open + 1;
        char quote = 0;
        size_t attributes = 0;
        for (; end < size; ++end) {
            char c = p_text[end];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            } else if (c == '=') {
                ++attributes;
            } else if (isXmlSpace(c) && startsWith(p_text, end + 1, "xmlns")) {
                ++declarations;
            }
        }
        if (end >= size)
            break;
        // Parsing each attribute costs a search of those before it: a few
        // thousand on one element cost the parser a second before the
        // request's token is even read.
        if (attributes > kMaxAttributes) {
            p_problem = "an element with more than " + std::to_string(kMaxAttributes) + " attributes";
            return false;
        }
        if (declarations > kMaxDeclarations) {
            p_problem = "more than " + std::to_string(kMaxDeclarations) + " namespace declarations";
            return false;
        }
        if (bClosing) {
            if (depth > 0)
                --depth;
        } else if (p_text[end - 1] != '/') {
            if (++depth > p_nMaxDepth) {
                p_problem = "elements nested deeper than " + std::to_string(p_nMaxDepth);
                return false;
            }
        }
        at = end + 1;
    }
    return true;
}

}  // namespace sensoronvif
