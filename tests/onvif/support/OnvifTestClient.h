#ifndef SENSOR_TESTS_ONVIF_ONVIFTESTCLIENT_H
#define SENSOR_TESTS_ONVIF_ONVIFTESTCLIENT_H

// Drives an OnvifDevice as a client does: envelopes with a WS-Security
// UsernameToken whose digest the test computes itself (OpenSSL), and
// answers read by the local names of their elements.

#include <memory>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "HostHarness.h"
#include "sensorcontroller/onvif/OnvifDevice.h"

namespace onviftest {

// The device's clock in every test: 2024-05-01T12:00:00Z.
const long long kNow = 1714564800;
const char kUser[] = "admin";
const char kPassword[] = "correct horse";

const char kDevicePath[] = "/onvif/device_service";
const char kMediaPath[] = "/onvif/media_service";
const char kImagingPath[] = "/onvif/imaging_service";

// An answer, parsed.
struct Reply {
    int status = 0;
    std::string body;
    std::string note;
    int savedChannel = 0;
    std::shared_ptr<TiXmlDocument> document;

    // The element at a path of local names below env:Body ("GetStatusResponse/Status"); null if absent.
    const TiXmlElement* at(const std::string& p_path) const;
    // Its text; "<absent>" if there is no such element.
    std::string text(const std::string& p_path) const;
    // The texts of every element at the path, any segment repeated.
    std::vector<std::string> texts(const std::string& p_path) const;
    bool ok() const { return status == 200 && !isFault(); }
    bool isFault() const { return at("Fault") != nullptr; }
    // "env:Sender/ter:InvalidArgVal/ter:SettingsInvalid"; empty when not a fault.
    std::string faultCodes() const;
};

// A UsernameToken as a client writes it.
struct Token {
    std::string user = kUser;
    std::string password = kPassword;
    std::string nonce;         // raw bytes; empty: a fresh random one
    std::string created;       // empty: kNow as "2024-05-01T12:00:00.000Z"
    std::string passwordType = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
};

// The header text of a token (digest computed here).
std::string securityHeader(const Token& p_token);
// A SOAP 1.2 envelope around an operation, with the header given.
std::string envelopeWith(const std::string& p_header, const std::string& p_operation);
// Base64 of SHA-1(nonce + created + password), as clients compute it.
std::string passwordDigest(const std::string& p_nonce, const std::string& p_created, const std::string& p_password);
std::string base64(const std::string& p_bytes);
// "2024-05-01T12:00:00.000Z" for a time.
std::string isoTime(long long p_nSeconds);

class OnvifTestClient {
public:
    explicit OnvifTestClient(sensoronvif::OnvifDevice& p_device) : m_device(p_device) {}

    // A signed request (a fresh token every time).
    Reply call(const char* p_szPath, const std::string& p_operation, const Token& p_token = Token());
    // A request without a token.
    Reply callAnonymous(const char* p_szPath, const std::string& p_operation);
    // Any body as it stands.
    Reply post(const char* p_szPath, const std::string& p_body, const std::string& p_host = "127.0.0.1:8080");

    long long now = kNow;

private:
    sensoronvif::OnvifDevice& m_device;
};

// An imaging operation on a video source: <timg:Name><timg:VideoSourceToken>..</...>rest</timg:Name>.
std::string imagingOperation(const std::string& p_name, const std::string& p_rest = "",
                             const std::string& p_source = "VideoSource_1");
// SetImagingSettings of a tt:ImagingSettings20 body.
std::string setSettings(const std::string& p_settings, const std::string& p_extra = "",
                        const std::string& p_source = "VideoSource_1");

// A device over one harness's controller, with the test user.
sensoronvif::OnvifSetup setupFor(sensortest::HostHarness& p_harness, int p_nChannelId = 1);

// A gtest fixture: the default host harness (box camera, its sample module)
// and a device over it; processor and video logs are cleared after the
// device read the fitted style.
class OnvifTest : public sensortest::HostTest {
protected:
    explicit OnvifTest(const sensortest::HostSetup& p_setup = sensortest::HostSetup().withSampleModule())
        : sensortest::HostTest(p_setup), m_setup(p_setup)
    {
    }
    void SetUp() override;
    void TearDown() override;
    // A device again (after changing what the processor offers).
    void rebuildDevice();
    // A fresh harness of the fixture's setup, and a device over it.
    void restartDevice();

    std::unique_ptr<sensoronvif::OnvifDevice> m_device;
    std::unique_ptr<OnvifTestClient> m_client;

private:
    sensortest::HostSetup m_setup;
};

}  // namespace onviftest

#endif
