#ifndef SENSOR_ONVIF_SOAP_H
#define SENSOR_ONVIF_SOAP_H

// SOAP 1.2 as the services speak it: namespace-aware names over TinyXML
// (which knows only prefixed tag names), the faults, the response envelope
// and the checks a request passes before TinyXML sees it.

#include <stddef.h>

#include <string>
#include <vector>

class TiXmlElement;

namespace sensoronvif {

namespace ns {
extern const char kSoap[];      // SOAP 1.2 envelope
extern const char kSoap11[];    // SOAP 1.1 envelope (refused: version mismatch)
extern const char kDevice[];    // tds
extern const char kMedia[];     // trt
extern const char kImaging[];   // timg
extern const char kSchema[];    // tt
extern const char kError[];     // ter
extern const char kWsse[];      // WS-Security
extern const char kWsu[];       // WS-Security utility
extern const char kWsa[];       // WS-Addressing
extern const char kWsa2004[];   // WS-Addressing, submission
}  // namespace ns

// The element's name without its prefix.
std::string localName(const TiXmlElement& p_element);
// The namespace its prefix (or the default namespace) is bound to, looked
// up through the element's ancestors; false for an undeclared prefix.
bool namespaceOf(const TiXmlElement& p_element, std::string& p_uri);
bool isNamed(const TiXmlElement& p_element, const char* p_szUri, const char* p_szLocal);
// The namespace a prefix ("" for the default) is bound to at the element,
// for QNames in text (WS-Discovery's Types).
bool namespaceOfPrefix(const TiXmlElement& p_element, const std::string& p_prefix, std::string& p_uri);
// The value of a namespace-qualified attribute ("env:mustUnderstand").
bool qualifiedAttribute(const TiXmlElement& p_element, const char* p_szUri, const char* p_szLocal,
                        std::string& p_value);

// Children by local name, whatever their namespace: clients disagree on
// the namespaces of an operation's parameters, never on their names.
const TiXmlElement* childNamed(const TiXmlElement& p_parent, const char* p_szLocal);
size_t countChildren(const TiXmlElement& p_parent, const char* p_szLocal);
bool hasChildElements(const TiXmlElement& p_element);
// The element's text, its text children joined, surrounding blanks removed.
std::string textOf(const TiXmlElement& p_element);

// A SOAP fault: the code, up to two ONVIF subcodes ("ter:InvalidArgVal",
// "ter:SettingsInvalid") and a reason for people.
struct Fault {
    enum Code { Sender, Receiver, VersionMismatch, MustUnderstand };
    Code code = Receiver;
    std::string subcode;
    std::string detailCode;
    std::string reason;
};

// The faults the services give, by their ONVIF codes.
Fault senderFault(const char* p_szSubcode, const char* p_szDetailCode, const std::string& p_reason);
Fault receiverFault(const char* p_szSubcode, const char* p_szDetailCode, const std::string& p_reason);
Fault settingsInvalid(const std::string& p_reason);    // env:Sender ter:InvalidArgVal ter:SettingsInvalid
Fault noSource();                                      // env:Sender ter:InvalidArgVal ter:NoSource
Fault actionNotSupported(const std::string& p_reason); // env:Receiver ter:ActionNotSupported
Fault notAuthorized();                                 // env:Sender ter:NotAuthorized

// 400 for the client's faults, 500 for the device's (the SOAP 1.2 HTTP binding).
int httpStatusOf(const Fault& p_fault);

// A response envelope around body content written with the prefixes env,
// ter, tt, tds, trt and timg.
std::string envelope(const std::string& p_body);
std::string faultEnvelope(const Fault& p_fault);

// Checks TinyXML must not meet: valid UTF-8 carrying only XML characters,
// no document type declaration (no entities to expand), and elements
// nested no deeper than p_nMaxDepth (TinyXML parses recursively). False
// with the problem otherwise.
bool prescanXml(const std::string& p_text, size_t p_nMaxDepth, std::string& p_problem);

}  // namespace sensoronvif

#endif
