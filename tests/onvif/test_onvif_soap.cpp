// The SOAP entry point: malformed, hostile and misdirected requests get a
// fault (never a crash), prefixes are the client's choice, and the Device
// and Media services tell a client where the imaging is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OnvifTestClient.h"
#include "sensorcontroller/ISensorController.h"
#include "sensorcontroller/platform/MachineInfo.h"
#include "sensorcontroller/sim/SensorDllSim.h"

using namespace onviftest;
using namespace sensortest;
namespace sim = sensordll_sim;

namespace {

const char kSoap12[] = "http://www.w3.org/2003/05/soap-envelope";

std::string signedEnvelope(const std::string& p_operation)
{
    return envelopeWith(securityHeader(Token()), p_operation);
}

std::string nested(size_t p_nDepth)
{
    std::string text;
    for (size_t i = 0; i < p_nDepth; ++i)
        text += "<a>";
    for (size_t i = 0; i < p_nDepth; ++i)
        text += "</a>";
    return text;
}

class SoapTest : public OnvifTest {};

TEST_F(SoapTest, EveryBadRequestGetsAFault)
{
    struct Case {
        const char* name;
        const char* path;
        std::string body;
        int status;
        const char* codes;
    };
    const std::string settings = imagingOperation("GetImagingSettings");
    const std::string openEnvelope = std::string("<s:Envelope xmlns:s=\"") + kSoap12 + "\">";
    const Case cases[] = {
        {"not XML", kImagingPath, "hello", 400, "env:Sender/ter:WellFormed"},
        {"empty", kImagingPath, "", 400, "env:Sender/ter:WellFormed"},
        {"cut short", kImagingPath, openEnvelope + "<s:Body><timg:GetStatus", 400, "env:Sender/ter:WellFormed"},
        {"SOAP 1.1", kImagingPath,
         "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body/></e:Envelope>", 500,
         "env:VersionMismatch"},
        {"no envelope", kImagingPath, "<Foo/>", 500, "env:VersionMismatch"},
        {"no body", kImagingPath, openEnvelope + "<s:Header/></s:Envelope>", 400, "env:Sender/ter:InvalidArgs"},
        {"empty body", kImagingPath, openEnvelope + "<s:Body/></s:Envelope>", 400, "env:Sender/ter:InvalidArgs"},
        {"two operations", kImagingPath, signedEnvelope(settings + settings), 400, "env:Sender/ter:InvalidArgs"},
        {"after the body", kImagingPath, openEnvelope + "<s:Body/><s:Trailer/></s:Envelope>", 400,
         "env:Sender/ter:InvalidArgs"},
        {"unknown operation", kDevicePath, signedEnvelope("<tds:GetHostname/>"), 500,
         "env:Receiver/ter:ActionNotSupported"},
        {"unknown operation without a token", kDevicePath, envelopeWith("", "<tds:GetHostname/>"), 400,
         "env:Sender/ter:NotAuthorized"},
        {"imaging at the device path", kDevicePath, signedEnvelope(settings), 500,
         "env:Receiver/ter:ActionNotSupported"},
        {"device namespace", kImagingPath,
         signedEnvelope("<tds:GetImagingSettings><tds:VideoSourceToken>VideoSource_1</tds:VideoSourceToken>"
                        "</tds:GetImagingSettings>"),
         500, "env:Receiver/ter:ActionNotSupported"},
        {"undeclared prefix", kImagingPath, signedEnvelope("<x:GetStatus/>"), 500,
         "env:Receiver/ter:ActionNotSupported"},
        {"entity expansion", kImagingPath,
         "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>" +
             openEnvelope + "<s:Body>&b;</s:Body></s:Envelope>",
         400, "env:Sender/ter:WellFormed"},
        {"deep nesting", kImagingPath, openEnvelope + "<s:Body>" + nested(9000) + "</s:Body></s:Envelope>", 400,
         "env:Sender/ter:WellFormed"},
        {"broken UTF-8", kImagingPath, signedEnvelope(imagingOperation("GetStatus", "", "Video\xff\xfe")), 400,
         "env:Sender/ter:WellFormed"},
        {"NUL inside", kImagingPath, signedEnvelope(imagingOperation("GetStatus", "", std::string("V\0S", 3))), 400,
         "env:Sender/ter:WellFormed"},
        {"too large", kImagingPath, signedEnvelope(imagingOperation("GetStatus", "<!--" + std::string(70000, 'x') + "-->")),
         413, "env:Sender/ter:InvalidArgs"},
        {"header block not understood", kImagingPath,
         envelopeWith(securityHeader(Token()) + "<p:Session xmlns:p=\"urn:x\" s:mustUnderstand=\"true\"/>", settings),
         500, "env:MustUnderstand"},
        {"no such source", kImagingPath, signedEnvelope(imagingOperation("GetStatus", "", "VideoSource_2")), 400,
         "env:Sender/ter:InvalidArgVal/ter:NoSource"},
        {"no such service", "/onvif/ptz_service", signedEnvelope("<tds:GetSystemDateAndTime/>"), 404,
         "env:Receiver/ter:ActionNotSupported"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Reply reply = m_client->post(k.path, k.body);
        EXPECT_EQ(k.status, reply.status) << reply.body;
        EXPECT_EQ(k.codes, reply.faultCodes()) << reply.body;
        EXPECT_FALSE(reply.note.empty());
    }
    EXPECT_EQ(0u, processorCalls());
}

TEST_F(SoapTest, PrefixesAndWhereNamespacesAreDeclaredAreTheClientsChoice)
{
    const std::string imaging = "http://www.onvif.org/ver20/imaging/wsdl";
    // Each request with a token of its own.
    auto spellings = [&](const std::string& token) -> std::vector<std::string> {
        return {
        "<soap:Envelope xmlns:soap=\"" + std::string(kSoap12) + "\"><soap:Header>" + token +
            "</soap:Header><soap:Body><GetImagingSettings xmlns=\"" + imaging +
            "\"><VideoSourceToken>VideoSource_1</VideoSourceToken></GetImagingSettings></soap:Body></soap:Envelope>",
        "<?xml version=\"1.0\"?>\n<!-- a client's comment -->\n<Envelope xmlns=\"" + std::string(kSoap12) +
            "\">\n  <Header>" + token + "</Header>\n  <Body>\n    <i:GetImagingSettings xmlns:i=\"" + imaging +
            "\">\n      <i:VideoSourceToken> VideoSource_1 </i:VideoSourceToken>\n    </i:GetImagingSettings>\n"
            "  </Body>\n</Envelope>",
        "<a:Envelope xmlns:a=\"" + std::string(kSoap12) + "\"><a:Header>" + token + "</a:Header><a:Body xmlns:b=\"" +
            imaging + "\"><b:GetImagingSettings><tt:VideoSourceToken xmlns:tt=\"urn:other\">VideoSource_1"
            "</tt:VideoSourceToken></b:GetImagingSettings></a:Body></a:Envelope>",
        };
    };
    for (size_t i = 0; i < 3; ++i) {
        const std::string body = spellings(securityHeader(Token()))[i];
        SCOPED_TRACE(body);
        const Reply reply = m_client->post(kImagingPath, body);
        ASSERT_TRUE(reply.ok()) << reply.body;
        EXPECT_EQ("50", reply.text("GetImagingSettingsResponse/ImagingSettings/Brightness"));
    }
}

TEST_F(SoapTest, TheDeviceServiceTellsTheTimeAndWhereTheServicesAre)
{
    Reply reply = m_client->callAnonymous(kDevicePath, "<tds:GetSystemDateAndTime/>");
    ASSERT_TRUE(reply.ok()) << reply.body;
    const std::string utc = "GetSystemDateAndTimeResponse/SystemDateAndTime/UTCDateTime/";
    EXPECT_EQ("2024 5 1 12 0 0", reply.text(utc + "Date/Year") + " " + reply.text(utc + "Date/Month") + " " +
                                     reply.text(utc + "Date/Day") + " " + reply.text(utc + "Time/Hour") + " " +
                                     reply.text(utc + "Time/Minute") + " " + reply.text(utc + "Time/Second"));

    // Addresses name the host the client asked; a Host that is no plain
    // host name never reaches the document.
    struct Case {
        std::string host;
        const char* address;
    };
    const Case cases[] = {{"camera.local:8080", "http://camera.local:8080/onvif/imaging_service"},
                          {"[::1]:80", "http://[::1]:80/onvif/imaging_service"},
                          {"evil\"/><x y=\"", "http://127.0.0.1/onvif/imaging_service"},
                          {"", "http://127.0.0.1/onvif/imaging_service"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.host);
        reply = m_client->post(kDevicePath, envelopeWith("", "<tds:GetCapabilities><tds:Category>All</tds:Category>"
                                                             "</tds:GetCapabilities>"),
                               k.host);
        ASSERT_TRUE(reply.ok()) << reply.body;
        EXPECT_EQ(k.address, reply.text("GetCapabilitiesResponse/Capabilities/Imaging/XAddr"));
        EXPECT_NE("<absent>", reply.text("GetCapabilitiesResponse/Capabilities/Media/XAddr"));
    }
    reply = m_client->callAnonymous(kDevicePath, "<tds:GetCapabilities><tds:Category>PTZ</tds:Category>"
                                                 "</tds:GetCapabilities>");
    EXPECT_EQ("env:Receiver/ter:ActionNotSupported/ter:NoSuchService", reply.faultCodes());

    reply = m_client->callAnonymous(kDevicePath,
                                    "<tds:GetServices><tds:IncludeCapability>true</tds:IncludeCapability></tds:GetServices>");
    ASSERT_TRUE(reply.ok()) << reply.body;
    EXPECT_EQ((std::vector<std::string>{"http://www.onvif.org/ver10/device/wsdl", "http://www.onvif.org/ver10/media/wsdl",
                                        "http://www.onvif.org/ver20/imaging/wsdl"}),
              reply.texts("GetServicesResponse/Service/Namespace"));
    EXPECT_NE(std::string::npos, reply.body.find("<timg:Capabilities ImageStabilization=\"true\" Presets=\"true\""));

    reply = m_client->callAnonymous(kImagingPath, "<timg:GetServiceCapabilities/>");
    ASSERT_TRUE(reply.ok()) << reply.body;
    EXPECT_NE(nullptr, reply.at("GetServiceCapabilitiesResponse/Capabilities"));
}

TEST_F(SoapTest, DeviceInformationComesFromTheMachineInformation)
{
    MachineInfo machine;
    ASSERT_TRUE(SystemInfoParser::parseMachineInfo("/mnt/mtd/code/factory_setting/machineinfo.ini", machine));
    sensoronvif::OnvifSetup setup = setupFor(*m_h);
    setup.information = sensoronvif::informationFromMachine(machine);
    setup.information.manufacturer = "Maker & Sons <ltd>";
    sensoronvif::OnvifDevice device(setup);
    OnvifTestClient client(device);
    const Reply reply = client.call(kDevicePath, "<tds:GetDeviceInformation/>");
    ASSERT_TRUE(reply.ok()) << reply.body;
    EXPECT_EQ("Maker & Sons <ltd>", reply.text("GetDeviceInformationResponse/Manufacturer"));
    EXPECT_EQ("Hi3516AV200", reply.text("GetDeviceInformationResponse/Model"));
    EXPECT_EQ("BX-4M-MZ", reply.text("GetDeviceInformationResponse/HardwareId"));
}

// What a host answers when its own lock keeps the request from the device.
TEST(SoapBusy, ABusyHostAnswersAReceiverFault)
{
    const sensoronvif::OnvifResponse busy = sensoronvif::OnvifDevice::busyResponse();
    EXPECT_EQ(500, busy.status);
    EXPECT_NE(std::string::npos, busy.body.find("<env:Value>env:Receiver</env:Value>")) << busy.body;
    EXPECT_NE(std::string::npos, busy.body.find("ter:Action")) << busy.body;
    EXPECT_NE(std::string::npos, busy.note.find("busy")) << busy.note;
}

// What a host must serialise with its own use of the controllers: the
// operations on a video source, and nothing that answers without one.
TEST_F(SoapTest, OnlyOperationsOnAVideoSourceTouchTheControllers)
{
    struct Case {
        const char* path;
        std::string body;
        bool touches;
    };
    const std::string settings = signedEnvelope(imagingOperation("GetImagingSettings"));
    const Case cases[] = {
        {kDevicePath, envelopeWith("", "<tds:GetSystemDateAndTime/>"), false},
        {kDevicePath, envelopeWith("", "<tds:GetServices><tds:IncludeCapability>true</tds:IncludeCapability>"
                                       "</tds:GetServices>"),
         false},
        {kDevicePath, envelopeWith("", "<tds:GetCapabilities/>"), false},
        {kDevicePath, signedEnvelope("<tds:GetDeviceInformation/>"), false},
        {kMediaPath, signedEnvelope("<trt:GetProfiles/>"), false},
        {kMediaPath, signedEnvelope("<trt:GetVideoSources/>"), false},
        {kImagingPath, envelopeWith("", "<timg:GetServiceCapabilities/>"), false},
        {kImagingPath, settings, true},
        {kImagingPath, signedEnvelope(setSettings("<tt:Brightness>70</tt:Brightness>")), true},
        {kImagingPath, signedEnvelope(imagingOperation("GetPresets")), true},
        // Judged by the operation: the token is checked when it is handled.
        {kImagingPath, envelopeWith("", imagingOperation("GetStatus")), true},
        {kDevicePath, settings, false},
        {kImagingPath, "hello", false},
        {"/onvif/ptz_service", settings, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.body);
        EXPECT_EQ(k.touches, m_device->touchesControllers({k.path, k.body, kNow, "127.0.0.1"}));
    }
    // Judging spends no nonce: the request is still answered.
    EXPECT_TRUE(m_client->post(kImagingPath, settings).ok());
}

// A double-sensor device: the visible channel 1 and the thermal channel 2,
// each a video source and a profile, each on its own processor channel.
TEST(SoapChannels, EachChannelIsAVideoSourceOfItsOwn)
{
    HostHarness visible(HostSetup().onMachine("thermal").withDetail(
        "(max_scheme=4)(model=TD6402)(lens=fixed)(pano=0)(irled=0)(wlight=0)(isInfrared=0)"));
    ASSERT_TRUE(visible.initialised());
    const ModuleConfigure thermalModule =
        makeModule("(max_scheme=2)(model=TD6402)(lens=fixed)(tstrip=1)(mount=box)", 41,
                   "sensor=T640;width=640;height=512;fps=25;pitch=17");
    ISensorController thermal;
    thermal.setChannelID(2);
    ASSERT_TRUE(thermal.init(thermalModule));

    sensoronvif::OnvifSetup setup = setupFor(visible);
    setup.channels.push_back(sensoronvif::channelFromModule(thermal, 2, thermalModule));
    EXPECT_EQ(2u, setup.channels.back().schemeCount);
    {
        sensoronvif::OnvifDevice device(setup);
        OnvifTestClient client(device);
        Reply reply = client.call(kMediaPath, "<trt:GetVideoSources/>");
        ASSERT_TRUE(reply.ok()) << reply.body;
        EXPECT_EQ((std::vector<std::string>{"25", "25"}), reply.texts("GetVideoSourcesResponse/VideoSources/Framerate"));
        EXPECT_NE(std::string::npos, reply.body.find("<trt:VideoSources token=\"VideoSource_2\"><tt:Framerate>25"
                                                     "</tt:Framerate><tt:Resolution><tt:Width>640</tt:Width>"
                                                     "<tt:Height>512</tt:Height>"));
        reply = client.call(kMediaPath, "<trt:GetProfiles/>");
        ASSERT_TRUE(reply.ok()) << reply.body;
        // Each channel streams H.264 and JPEG, a profile each.
        EXPECT_EQ(4u, reply.texts("GetProfilesResponse/Profiles/Name").size());
        EXPECT_NE(std::string::npos, reply.body.find("<tt:SourceToken>VideoSource_2</tt:SourceToken>"));

        sim::clearCallLog();
        reply = client.call(kImagingPath, setSettings("<tt:Brightness>70</tt:Brightness>", "", "VideoSource_2"));
        ASSERT_TRUE(reply.ok()) << reply.body;
        EXPECT_EQ(1u, sim::countCalls(1, KEY_BRIGHTNESS, IA_CMD_OPT_SET));
        EXPECT_EQ(0u, sim::countCalls(0, KEY_BRIGHTNESS, IA_CMD_OPT_SET));
        // Two sources: a request must say which.
        reply = client.call(kImagingPath, "<timg:GetStatus/>");
        EXPECT_EQ("env:Sender/ter:InvalidArgs", reply.faultCodes());
    }
    thermal.uinit();
}

}  // namespace
