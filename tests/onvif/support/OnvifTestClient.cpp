#include "OnvifTestClient.h"

#include <time.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "sensorcontroller/platform/ModuleConfigure.h"

namespace onviftest {

namespace {

const TiXmlElement* childByLocalName(const TiXmlElement* p_parent, const std::string& p_name)
{
    for (const TiXmlElement* child = p_parent ? p_parent->FirstChildElement() : nullptr; child;
         child = child->NextSiblingElement()) {
        std::string name = child->Value();
        size_t colon = name.find(':');
        if ((colon == std::string::npos ? name : name.substr(colon + 1)) == p_name)
            return child;
    }
    return nullptr;
}

std::string localOf(const TiXmlElement& p_element)
{
    std::string name = p_element.Value();
    size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

const TiXmlElement* soapBody(const TiXmlDocument& p_document)
{
    return childByLocalName(p_document.RootElement(), "Body");
}

std::vector<std::string> split(const std::string& p_path)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= p_path.size()) {
        size_t slash = p_path.find('/', at);
        if (slash == std::string::npos)
            slash = p_path.size();
        parts.push_back(p_path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

std::string elementText(const TiXmlElement& p_element)
{
    const char* text = p_element.GetText();
    return text ? text : "";
}

Reply toReply(const sensoronvif::OnvifResponse& p_response)
{
    Reply reply;
    reply.status = p_response.status;
    reply.body = p_response.body;
    reply.note = p_response.note;
    reply.savedChannel = p_response.savedChannel;
    reply.document = std::make_shared<TiXmlDocument>();
    reply.document->Parse(p_response.body.c_str(), nullptr, TIXML_ENCODING_UTF8);
    EXPECT_FALSE(reply.document->Error()) << "the answer is not XML: " << p_response.body;
    return reply;
}

}  // namespace

const TiXmlElement* Reply::at(const std::string& p_path) const
{
    const TiXmlElement* element = document ? soapBody(*document) : nullptr;
    for (const std::string& part : split(p_path))
        element = childByLocalName(element, part);
    return element;
}

std::string Reply::text(const std::string& p_path) const
{
    const TiXmlElement* element = at(p_path);
    return element ? elementText(*element) : "<absent>";
}

std::vector<std::string> Reply::texts(const std::string& p_path) const
{
    std::vector<const TiXmlElement*> level;
    if (document && soapBody(*document))
        level.push_back(soapBody(*document));
    for (const std::string& part : split(p_path)) {
        std::vector<const TiXmlElement*> next;
        for (const TiXmlElement* parent : level) {
            for (const TiXmlElement* child = parent->FirstChildElement(); child; child = child->NextSiblingElement()) {
                if (localOf(*child) == part)
                    next.push_back(child);
            }
        }
        level.swap(next);
    }
    std::vector<std::string> out;
    for (const TiXmlElement* element : level)
        out.push_back(elementText(*element));
    return out;
}

std::string Reply::faultCodes() const
{
    const TiXmlElement* code = at("Fault/Code");
    std::string out;
    while (code) {
        const TiXmlElement* value = childByLocalName(code, "Value");
        out += (out.empty() ? "" : "/") + (value ? elementText(*value) : std::string("?"));
        code = childByLocalName(code, "Subcode");
    }
    return out;
}

std::string base64(const std::string& p_bytes)
{
    std::string text((p_bytes.size() + 2) / 3 * 4 + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]),
                            reinterpret_cast<const unsigned char*>(p_bytes.data()), static_cast<int>(p_bytes.size()));
    text.resize(static_cast<size_t>(n));
    return text;
}

std::string passwordDigest(const std::string& p_nonce, const std::string& p_created, const std::string& p_password)
{
    const std::string material = p_nonce + p_created + p_password;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(material.data(), material.size(), digest, &length, EVP_sha1(), nullptr);
    return base64(std::string(reinterpret_cast<const char*>(digest), length));
}

std::string isoTime(long long p_nSeconds)
{
    time_t t = static_cast<time_t>(p_nSeconds);
    struct tm parts;
    gmtime_r(&t, &parts);
    char text[64];
    strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S.000Z", &parts);
    return text;
}

std::string securityHeader(const Token& p_token)
{
    std::string nonce = p_token.nonce;
    if (nonce.empty()) {
        nonce.resize(16);
        RAND_bytes(reinterpret_cast<unsigned char*>(&nonce[0]), 16);
    }
    const std::string created = p_token.created.empty() ? isoTime(kNow) : p_token.created;
    return "<Security xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" s:mustUnderstand=\"1\" "
           "xmlns=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\">"
           "<UsernameToken><Username>" +
           p_token.user + "</Username><Password Type=\"" + p_token.passwordType + "\">" +
           passwordDigest(nonce, created, p_token.password) +
           "</Password><Nonce EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-soap-message-security-1.0#Base64Binary\">" +
           base64(nonce) +
           "</Nonce><Created xmlns=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-wssecurity-utility-1.0.xsd\">" +
           created + "</Created></UsernameToken></Security>";
}

std::string envelopeWith(const std::string& p_header, const std::string& p_operation)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" "
           "xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\" xmlns:tt=\"http://www.onvif.org/ver10/schema\">"
           "<s:Header>" +
           p_header + "</s:Header><s:Body>" + p_operation + "</s:Body></s:Envelope>";
}

Reply OnvifTestClient::call(const char* p_szPath, const std::string& p_operation, const Token& p_token)
{
    return post(p_szPath, envelopeWith(securityHeader(p_token), p_operation));
}

Reply OnvifTestClient::callAnonymous(const char* p_szPath, const std::string& p_operation)
{
    return post(p_szPath, envelopeWith("", p_operation));
}

Reply OnvifTestClient::post(const char* p_szPath, const std::string& p_body, const std::string& p_host)
{
    sensoronvif::OnvifRequest request;
    request.path = p_szPath;
    request.body = p_body;
    request.now = now;
    request.host = p_host;
    return toReply(m_device.handle(request));
}

std::string imagingOperation(const std::string& p_name, const std::string& p_rest, const std::string& p_source)
{
    return "<timg:" + p_name + "><timg:VideoSourceToken>" + p_source + "</timg:VideoSourceToken>" + p_rest +
           "</timg:" + p_name + ">";
}

std::string setSettings(const std::string& p_settings, const std::string& p_extra, const std::string& p_source)
{
    return imagingOperation("SetImagingSettings", "<timg:ImagingSettings>" + p_settings + "</timg:ImagingSettings>" + p_extra,
                            p_source);
}

sensoronvif::OnvifSetup setupFor(sensortest::HostHarness& p_harness, int p_nChannelId)
{
    sensoronvif::OnvifSetup setup;
    sensoronvif::OnvifChannel channel;
    channel.controller = &p_harness.controller();
    channel.channelId = p_nChannelId;
    channel.schemeCount = p_harness.schemeSum();
    channel.width = 1920;
    channel.height = 1080;
    channel.frameRate = 25;
    setup.channels.push_back(channel);
    setup.information.manufacturer = "Test maker";
    std::string error;
    EXPECT_TRUE(setup.users.add(kUser, kPassword, error)) << error;
    return setup;
}

void OnvifTest::SetUp()
{
    sensortest::HostTest::SetUp();
    if (HasFatalFailure())
        return;
    rebuildDevice();
}

void OnvifTest::TearDown()
{
    m_client.reset();
    m_device.reset();
    sensortest::HostTest::TearDown();
}

void OnvifTest::restartDevice()
{
    m_client.reset();
    m_device.reset();
    restart(m_setup);
    rebuildDevice();
}

void OnvifTest::rebuildDevice()
{
    m_client.reset();
    m_device.reset();
    m_device.reset(new sensoronvif::OnvifDevice(setupFor(*m_h)));
    m_client.reset(new OnvifTestClient(*m_device));
    m_h->clearLogs();
}

}  // namespace onviftest
