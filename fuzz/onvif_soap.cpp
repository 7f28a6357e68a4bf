// The ONVIF library's SOAP entry point with what a network client can send:
// the first byte picks the service and whether the rest goes bare or as the
// body of an envelope with a valid token of the device's user; the rest is
// the text. One device over one controller ("box", the simulated processor)
// serves the whole run, as one camera serves many clients.

#include <stdio.h>
#include <time.h>

#include <string>

#include <openssl/evp.h>
#include <tinyxml.h>

#include "FuzzHost.h"
#include "sensorcontroller/onvif/OnvifDevice.h"

using namespace sensorfuzz;

namespace {

const char kUser[] = "fuzz";
const char kPassword[] = "fuzz-password";

FuzzHost* g_pHost = nullptr;
sensoronvif::OnvifDevice* g_pDevice = nullptr;
// The device's clock moves a second per input: nonces of old tokens grow
// stale and leave the replay memory, so it never fills.
long long g_nNow = 1714564800;
unsigned long long g_nNonce = 0;

void shutDown()
{
    delete g_pDevice;
    g_pDevice = nullptr;
    delete g_pHost;
    g_pHost = nullptr;
}

std::string base64(const std::string& bytes)
{
    std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(n));
    return text;
}

// A token the device accepts: a nonce of its own, Created now.
std::string token()
{
    const std::string nonce = "nonce-" + std::to_string(++g_nNonce);
    time_t now = static_cast<time_t>(g_nNow);
    struct tm parts;
    gmtime_r(&now, &parts);
    char created[32];
    strftime(created, sizeof(created), "%Y-%m-%dT%H:%M:%SZ", &parts);
    const std::string material = nonce + created + kPassword;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(material.data(), material.size(), digest, &length, EVP_sha1(), nullptr);
    return "<Security xmlns=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\">"
           "<UsernameToken><Username>" + std::string(kUser) +
           "</Username><Password Type=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">" +
           base64(std::string(reinterpret_cast<const char*>(digest), length)) + "</Password><Nonce>" +
           base64(nonce) + "</Nonce><Created>" + created + "</Created></UsernameToken></Security>";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_pHost = new FuzzHost(moduleOf("(max_scheme=4)(model=IPC4124)(lens=motor)(pano=0)(irled=1)(wlight=1)(isInfrared=1)",
                                    21, "sensor=S4M;width=2688;height=1520;fps=30"));
    require(g_pHost->initialised(), "the box controller starts");
    sensoronvif::OnvifSetup setup;
    setup.channels.push_back(sensoronvif::channelFromModule(
        g_pHost->controller(), 1,
        moduleOf("(max_scheme=4)", 21, "sensor=S4M;width=2688;height=1520;fps=30")));
    std::string error;
    require(setup.users.add(kUser, kPassword, error), "the fuzz user is taken");
    g_pDevice = new sensoronvif::OnvifDevice(setup);
    atexit(shutDown);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* const s_paths[] = {sensoronvif::OnvifDevice::kDeviceServicePath,
                                          sensoronvif::OnvifDevice::kMediaServicePath,
                                          sensoronvif::OnvifDevice::kImagingServicePath, "/onvif/other"};
    ++g_nNow;
    sensoronvif::OnvifRequest request;
    request.path = s_paths[data[0] & 3];
    request.now = g_nNow;
    request.host = "127.0.0.1:8080";
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 4) {
        request.body = "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
                       "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" "
                       "xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" "
                       "xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\" "
                       "xmlns:tt=\"http://www.onvif.org/ver10/schema\"><s:Header>" +
                       token() + "</s:Header><s:Body>" + rest + "</s:Body></s:Envelope>";
    } else {
        request.body = rest;
    }
    // Judged first, as a host does before it takes its lock.
    const bool bTouches = g_pDevice->touchesControllers(request);
    const sensoronvif::OnvifResponse response = g_pDevice->handle(request);
    require(bTouches || 0 == response.savedChannel, "a request that saves a scheme was judged to touch a controller");

    const int status = response.status;
    require(status == 200 || status == 400 || status == 404 || status == 413 || status == 500,
            "the status is one the device gives");
    TiXmlDocument document;
    document.Parse(response.body.c_str(), nullptr, TIXML_ENCODING_UTF8);
    require(!document.Error() && document.RootElement(), "every answer is well-formed XML");
    require((status == 200) == (response.body.find("<env:Fault>") == std::string::npos),
            "a fault is never sent with 200, a success never as a fault");
    // An answer may quote the client's own text (an unknown operation's name):
    // only a password the client did not send is a leak. The fuzzer learns
    // the password from this very comparison and soon sends it.
    const bool sentByClient = rest.find(kPassword) != std::string::npos;
    require(sentByClient ||
                (response.body.find(kPassword) == std::string::npos && response.note.find(kPassword) == std::string::npos),
            "no answer and no note holds the password");
    return 0;
}
