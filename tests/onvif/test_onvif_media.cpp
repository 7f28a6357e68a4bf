// The Media service as a streaming client meets it before it plays: the
// profiles with their configurations, the stream addresses, the encoder
// options and changes within them; the Device service's scopes and
// discovery mode; and the WS-Discovery answers built from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OnvifTestClient.h"

using namespace onviftest;

namespace {

// The address test for a bracketed host spells this port out as a literal, so a change here needs
// one there too.
const int kRtspPort = 8554;

// Replaces the device of the base fixture with one that has a larger main stream, a port for
// streaming, a snapshot path and discovery switched on. Encoder changes that the device reports to
// its host are collected in m_changes, so a test can compare what a client was told with what the
// host heard.
class MediaTest : public OnvifTest {
protected:
    void SetUp() override
    {
        OnvifTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone. Without this check
        // the code below would go on and use a harness that may not be there.
        if (HasFatalFailure())
            return;
        // The client was built on the old device, so it has to go before that device is replaced
        // further down.
        m_client.reset();
        sensoronvif::OnvifSetup setup = setupFor(*m_h);
        // The 4 MP box camera's main stream, larger than RTP carries JPEG.
        setup.channels[0].width = 2688;
        // With the width this gives the sizes the tests expect: 1344x760 is half of 2688x1520 on
        // both sides.
        setup.channels[0].height = 1520;
        // Also the highest rate an encoder accepts, which is why 31 is refused as too fast.
        setup.channels[0].frameRate = 30;
        // Differs from the HTTP port, so an address built with the wrong one of the two shows up.
        setup.rtspPort = kRtspPort;
        setup.discovery = true;
        setup.snapshotPath = "/onvif/snapshot";
        // The space is deliberate test data: in the name scope it has to appear percent-encoded.
        setup.information.model = "Box 4M";
        m_device.reset(new sensoronvif::OnvifDevice(setup));
        m_client.reset(new OnvifTestClient(*m_device));
        // Keeps a copy of each encoder, in the order of the calls, because the tests look at them
        // after the request has returned.
        m_device->onEncoderChange([this](const sensoronvif::OnvifVideoEncoder& p_encoder) { m_changes.push_back(p_encoder); });
    }

    // Returns either the address or the fault codes, so a table can state both outcomes in one
    // column of expected strings.
    std::string streamUri(const std::string& p_profile, const std::string& p_stream, const std::string& p_protocol)
    {
        Reply reply = m_client->call(kMediaPath, "<trt:GetStreamUri><trt:StreamSetup><tt:Stream>" + p_stream +
                                                     "</tt:Stream><tt:Transport><tt:Protocol>" + p_protocol +
                                                     "</tt:Protocol></tt:Transport></trt:StreamSetup>"
                                                     "<trt:ProfileToken>" + p_profile + "</trt:ProfileToken></trt:GetStreamUri>");
        return reply.ok() ? reply.text("GetStreamUriResponse/MediaUri/Uri") : reply.faultCodes();
    }

    // Builds a complete SetVideoEncoderConfiguration request. p_size is the XML inside Resolution,
    // with width and height, and p_more is inserted after the rate control, which is the place for
    // the H264 block. Quality, interval and the bit rate of 2048 are fixed, so a case differs just
    // in what it passes.
    static std::string encoderBody(const std::string& p_token, const std::string& p_encoding, const std::string& p_size,
                                   const std::string& p_rate, const std::string& p_more = "")
    {
        return "<trt:SetVideoEncoderConfiguration><trt:Configuration token=\"" + p_token +
               "\"><tt:Name>x</tt:Name><tt:UseCount>1</tt:UseCount><tt:Encoding>" + p_encoding +
               "</tt:Encoding><tt:Resolution>" + p_size + "</tt:Resolution><tt:Quality>7</tt:Quality>"
               "<tt:RateControl><tt:FrameRateLimit>" + p_rate + "</tt:FrameRateLimit><tt:EncodingInterval>1"
               "</tt:EncodingInterval><tt:BitrateLimit>2048</tt:BitrateLimit></tt:RateControl>" + p_more +
               "</trt:Configuration><trt:ForcePersistence>true</trt:ForcePersistence></trt:SetVideoEncoderConfiguration>";
    }

    // Filled by the callback set in SetUp; stays empty as long as no encoder change has been
    // accepted.
    std::vector<sensoronvif::OnvifVideoEncoder> m_changes;
};

// Follows the order of a real client: list the profiles, then ask for the stream and the snapshot
// of one of them by its token.
TEST_F(MediaTest, EachChannelHasAnH264AndAJpegProfileWithTheirStreams)
{
    Reply reply = m_client->call(kMediaPath, "<trt:GetProfiles/>");
    ASSERT_TRUE(reply.ok()) << reply.body;
    // Profiles come in a fixed order, H264 before JPEG, and the width and source lists below are
    // in the same order.
    EXPECT_EQ((std::vector<std::string>{"H264", "JPEG"}),
              reply.texts("GetProfilesResponse/Profiles/VideoEncoderConfiguration/Encoding"));
    // The RTP format for JPEG carries each side in 8 bits as a count of 8-pixel blocks, so 255 * 8
    // = 2040 is the limit. 2688 is above it, and the JPEG profile gets the half size of 1344.
    EXPECT_EQ((std::vector<std::string>{"2688", "1344"}),
              reply.texts("GetProfilesResponse/Profiles/VideoEncoderConfiguration/Resolution/Width"))
        << "JPEG over RTP is at most 2040 pixels a side";
    // Both profiles show the same camera, so they share one source token and differ in their
    // encoder.
    EXPECT_EQ((std::vector<std::string>{"VideoSource_1", "VideoSource_1"}),
              reply.texts("GetProfilesResponse/Profiles/VideoSourceConfiguration/SourceToken"));

    // expected is what streamUri() returns: an address for a setup that is supported, the fault
    // codes for one that is not.
    struct Case {
        const char* profile;
        const char* stream;
        const char* protocol;
        std::string expected;
    };
    // The address does not depend on the transport asked for: UDP, TCP and RTSP lead to the same
    // one. Multicast and HTTP tunnelling are refused instead of being answered with an address
    // that would not work that way.
    const std::string h264 = "rtsp://127.0.0.1:" + std::to_string(kRtspPort) + "/channel/1/h264";
    const Case cases[] = {
        {"Profile_1", "RTP-Unicast", "UDP", h264},
        {"Profile_1", "RTP-Unicast", "TCP", h264},
        {"Profile_1", "RTP-Unicast", "RTSP", h264},
        {"Profile_1_JPEG", "RTP-Unicast", "RTSP", "rtsp://127.0.0.1:" + std::to_string(kRtspPort) + "/channel/1/jpeg"},
        {"Profile_1", "RTP-Multicast", "UDP", "env:Sender/ter:InvalidArgVal/ter:InvalidStreamSetup"},
        {"Profile_1", "RTP-Unicast", "HTTP", "env:Sender/ter:InvalidArgVal/ter:InvalidStreamSetup"},
        {"Profile_9", "RTP-Unicast", "UDP", "env:Sender/ter:InvalidArgVal/ter:NoProfile"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.profile) + " " + k.stream + " " + k.protocol);
        EXPECT_EQ(k.expected, streamUri(k.profile, k.stream, k.protocol));
    }
    // The address names the host as the client reached it.
    reply = m_client->post(kMediaPath,
                           envelopeWith(securityHeader(Token()),
                                        "<trt:GetStreamUri><trt:StreamSetup><tt:Stream>RTP-Unicast</tt:Stream>"
                                        "<tt:Transport><tt:Protocol>UDP</tt:Protocol></tt:Transport></trt:StreamSetup>"
                                        "<trt:ProfileToken>Profile_1</trt:ProfileToken></trt:GetStreamUri>"),
                           "[fd00::7]:80");
    // The client came in on port 80 of an IPv6 host. The host is kept with its brackets, while the
    // port is replaced by that of the RTSP server.
    EXPECT_EQ("rtsp://[fd00::7]:8554/channel/1/h264", reply.text("GetStreamUriResponse/MediaUri/Uri"));
    // Each profile's snapshot has an address of its own (at its encoder's size).
    for (const char* profile : {"Profile_1", "Profile_1_JPEG"}) {
        reply = m_client->call(kMediaPath, std::string("<trt:GetSnapshotUri><trt:ProfileToken>") + profile +
                                               "</trt:ProfileToken></trt:GetSnapshotUri>");
        // A snapshot is fetched over HTTP, so this address has the port of the web server and not
        // kRtspPort. The profile token is the file name.
        EXPECT_EQ(std::string("http://127.0.0.1:8080/onvif/snapshot/") + profile + ".jpg",
                  reply.text("GetSnapshotUriResponse/MediaUri/Uri"));
    }
}

// Reads the options first and then tries changes inside and outside them, so that what is offered
// and what is accepted are tested together.
TEST_F(MediaTest, EncodersChangeWithinTheirOptionsOnly)
{
    Reply reply = m_client->call(kMediaPath, "<trt:GetVideoEncoderConfigurationOptions><trt:ConfigurationToken>"
                                             "VideoEncoderConfiguration_1</trt:ConfigurationToken>"
                                             "</trt:GetVideoEncoderConfigurationOptions>");
    ASSERT_TRUE(reply.ok()) << reply.body;
    // Full, half and quarter width: 2688, 2688 / 2 = 1344 and 2688 / 4 = 672.
    EXPECT_EQ((std::vector<std::string>{"2688", "1344", "672"}),
              reply.texts("GetVideoEncoderConfigurationOptionsResponse/Options/H264/ResolutionsAvailable/Width"));
    EXPECT_EQ("30", reply.text("GetVideoEncoderConfigurationOptionsResponse/Options/H264/FrameRateRange/Max"));

    // One of the offered sizes, used wherever a case is meant to fail for another reason than its
    // resolution.
    const std::string half = "<tt:Width>1344</tt:Width><tt:Height>760</tt:Height>";
    struct Case {
        const char* name;
        std::string body;
        const char* fault;  // empty: accepted
    };
    // The first case alone is valid, and each of the others departs from it in the one point it is
    // named after. JPEG at full size fails although the same size is offered for H264, because
    // that encoder is bound by the 2040-pixel limit. A configuration that does not exist gives
    // NoConfig, to tell it apart from a known one with values that do not fit.
    const Case cases[] = {
        {"half size at 15", encoderBody("VideoEncoderConfiguration_1", "H264", half, "15",
                                        "<tt:H264><tt:GovLength>30</tt:GovLength><tt:H264Profile>Baseline"
                                        "</tt:H264Profile></tt:H264>"), ""},
        {"a size not offered", encoderBody("VideoEncoderConfiguration_1", "H264",
                                           "<tt:Width>1000</tt:Width><tt:Height>700</tt:Height>", "15"),
         "env:Sender/ter:InvalidArgVal/ter:ConfigModify"},
        {"too fast", encoderBody("VideoEncoderConfiguration_1", "H264", half, "31"),
         "env:Sender/ter:InvalidArgVal/ter:ConfigModify"},
        {"another encoding", encoderBody("VideoEncoderConfiguration_1", "JPEG", half, "15"),
         "env:Sender/ter:InvalidArgVal/ter:ConfigModify"},
        {"JPEG at full size", encoderBody("VideoEncoderConfiguration_1_JPEG", "JPEG",
                                          "<tt:Width>2688</tt:Width><tt:Height>1520</tt:Height>", "15"),
         "env:Sender/ter:InvalidArgVal/ter:ConfigModify"},
        {"High profile", encoderBody("VideoEncoderConfiguration_1", "H264", half, "15",
                                     "<tt:H264><tt:GovLength>30</tt:GovLength><tt:H264Profile>High</tt:H264Profile></tt:H264>"),
         "env:Sender/ter:InvalidArgVal/ter:ConfigModify"},
        {"no such configuration", encoderBody("VideoEncoderConfiguration_7", "H264", half, "15"),
         "env:Sender/ter:InvalidArgVal/ter:NoConfig"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        reply = m_client->call(kMediaPath, k.body);
        // faultCodes() is empty for an accepted request, so the same comparison covers both
        // outcomes.
        EXPECT_EQ(k.fault, reply.faultCodes()) << reply.body;
    }
    // Only the accepted change reached the host, and the device reads it back.
    ASSERT_EQ(1u, m_changes.size());
    // The host learns which encoder is meant from the stream's path, without host name or port.
    EXPECT_EQ("/channel/1/h264", m_changes[0].path);
    EXPECT_EQ(1344, m_changes[0].width);
    EXPECT_EQ(15, m_changes[0].frameRate);
    // Comes from the fixed BitrateLimit in encoderBody(), and shows that fields the case does not
    // vary are passed on as well.
    EXPECT_EQ(2048, m_changes[0].bitrateKbps);
    // A second request, so the values come from the state of the device and not from the answer to
    // the change.
    reply = m_client->call(kMediaPath, "<trt:GetVideoEncoderConfiguration><trt:ConfigurationToken>"
                                       "VideoEncoderConfiguration_1</trt:ConfigurationToken>"
                                       "</trt:GetVideoEncoderConfiguration>");
    EXPECT_EQ("760", reply.text("GetVideoEncoderConfigurationResponse/Configuration/Resolution/Height"));
    EXPECT_EQ("15", reply.text("GetVideoEncoderConfigurationResponse/Configuration/RateControl/FrameRateLimit"));
    // The device's own interface must agree with what it tells clients. The first entry is the
    // H264 encoder of channel 1.
    EXPECT_EQ(1344, m_device->videoEncoders()[0].width);
}

// A client setting up a stream asks for these things before it plays and may give up on an
// unexpected answer. What the camera does not support has to come back as the proper fault, so
// that the client can carry on without it.
TEST_F(MediaTest, WhatAStreamingClientAsksFirstIsAnsweredOrRefusedByItsStandardFault)
{
    struct Case {
        const char* path;
        const char* body;
        const char* element;  // an element the answer holds; null: a fault
        const char* fault;
    };
    // Operations the device does not support give a Receiver fault, and a bad argument to a
    // supported one gives a Sender fault. The request for the number of encoder instances takes
    // the token of a video source configuration, not of an encoder. The discovery mode Sometimes
    // is none of the two values the standard defines.
    const Case cases[] = {
        {kMediaPath, "<trt:GetServiceCapabilities/>", "GetServiceCapabilitiesResponse/Capabilities", ""},
        {kMediaPath, "<trt:GetProfile><trt:ProfileToken>Profile_1_JPEG</trt:ProfileToken></trt:GetProfile>",
         "GetProfileResponse/Profile/VideoEncoderConfiguration", ""},
        {kMediaPath, "<trt:GetVideoSourceConfigurations/>", "GetVideoSourceConfigurationsResponse/Configurations", ""},
        {kMediaPath, "<trt:GetVideoEncoderConfigurations/>", "GetVideoEncoderConfigurationsResponse/Configurations", ""},
        {kMediaPath, "<trt:GetCompatibleVideoEncoderConfigurations><trt:ProfileToken>Profile_1</trt:ProfileToken>"
                     "</trt:GetCompatibleVideoEncoderConfigurations>",
         "GetCompatibleVideoEncoderConfigurationsResponse/Configurations", ""},
        {kMediaPath, "<trt:GetVideoSourceConfigurationOptions/>", "GetVideoSourceConfigurationOptionsResponse/Options", ""},
        {kMediaPath, "<trt:GetGuaranteedNumberOfVideoEncoderInstances><trt:ConfigurationToken>VideoSourceConfiguration_1"
                     "</trt:ConfigurationToken></trt:GetGuaranteedNumberOfVideoEncoderInstances>",
         "GetGuaranteedNumberOfVideoEncoderInstancesResponse/TotalNumber", ""},
        {kMediaPath, "<trt:GetAudioSources/>", nullptr, "env:Receiver/ter:ActionNotSupported/ter:AudioNotSupported"},
        {kMediaPath, "<trt:GetMetadataConfigurations/>", nullptr, "env:Receiver/ter:ActionNotSupported"},
        {kMediaPath, "<trt:CreateProfile><trt:Name>mine</trt:Name></trt:CreateProfile>", nullptr,
         "env:Receiver/ter:ActionNotSupported"},
        {kDevicePath, "<tds:GetScopes/>", "GetScopesResponse/Scopes/ScopeItem", ""},
        {kDevicePath, "<tds:GetDiscoveryMode/>", "GetDiscoveryModeResponse/DiscoveryMode", ""},
        {kDevicePath, "<tds:SetDiscoveryMode><tds:DiscoveryMode>Sometimes</tds:DiscoveryMode></tds:SetDiscoveryMode>",
         nullptr, "env:Sender/ter:InvalidArgVal"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.body);
        Reply reply = m_client->call(k.path, k.body);
        // Checked for both kinds of case: an empty string says that an answer was expected.
        EXPECT_EQ(k.fault, reply.faultCodes()) << reply.body;
        // A case that expects a fault names no element, so the comparison above is its whole test.
        if (k.element) {
            EXPECT_NE(nullptr, reply.at(k.element)) << reply.body;
        }
    }
    // The table has shown that scopes are returned; now their contents matter, because discovery
    // matches probes against them.
    Reply scopes = m_client->call(kDevicePath, "<tds:GetScopes/>");
    const std::vector<std::string> items = scopes.texts("GetScopesResponse/Scopes/ScopeItem");
    EXPECT_NE(items.end(), std::find(items.begin(), items.end(), "onvif://www.onvif.org/Profile/Streaming"));
    // The model name from SetUp with its space encoded as %20, since a scope is a URI and the list
    // of scopes is separated by spaces.
    EXPECT_NE(items.end(), std::find(items.begin(), items.end(), "onvif://www.onvif.org/name/Box%204M"));
}

// A probe as the clients send it: the types asked for, scopes optional.
std::string probe(const std::string& p_types, const std::string& p_scopes = "", const std::string& p_padding = "")
{
    // The prefixes dn and tds are declared on the envelope because the types are qualified names
    // in text: they can be resolved just by the declarations in scope. Empty p_types leaves an
    // empty Types element, which asks for any type. The message id is fixed, so the test can look
    // for it in the answer.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
           "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\" xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\">"
           "<s:Header><a:Action s:mustUnderstand=\"1\">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action>"
           "<a:MessageID>urn:uuid:0a6dc791-2be6-4991-9af1-454778a1917a</a:MessageID>"
           "<a:ReplyTo><a:Address>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</a:Address>"
           "</a:ReplyTo><a:To s:mustUnderstand=\"1\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>" +
           p_padding + "</s:Header><s:Body><d:Probe><d:Types>" + p_types + "</d:Types>" + p_scopes +
           "</d:Probe></s:Body></s:Envelope>";
}

// Calls the discovery functions directly with datagrams as strings, so no socket or multicast is
// needed. An empty result stands for sending nothing, which is how WS-Discovery treats a probe
// that does not match: there is no fault.
TEST_F(MediaTest, DiscoveryAnswersProbesForTheDeviceOnlyAndNeverAmplifies)
{
    // The device does not work out its own address here; the caller passes it in, and the answer
    // has to repeat it unchanged.
    const std::string xaddrs = "http://192.0.2.7/onvif/device_service";
    // Makes the resolve request further down long enough for its answer to stay within the size
    // limit.
    const std::string padding = "<x:Pad xmlns:x=\"urn:x\">" + std::string(400, 'p') + "</x:Pad>";
    struct Case {
        const char* name;
        std::string datagram;
        bool answered;
    };
    // A scope matches by whole path segments. The one ending in Profile covers the device's
    // Profile/Streaming, while Prof is just part of a segment and Profile/G is a different one. An
    // undeclared prefix gives no namespace to compare, so the type cannot match even with the
    // right local name. Without a message id there is nothing for an answer to relate to.
    const Case cases[] = {
        {"video transmitter", probe("dn:NetworkVideoTransmitter"), true},
        {"device", probe("tds:Device"), true},
        {"both", probe("dn:NetworkVideoTransmitter tds:Device"), true},
        {"any type", probe(""), true},
        {"a scope it has", probe("dn:NetworkVideoTransmitter", "<d:Scopes>onvif://www.onvif.org/Profile</d:Scopes>"), true},
        {"a scope it lacks", probe("dn:NetworkVideoTransmitter", "<d:Scopes>onvif://www.onvif.org/Profile/G</d:Scopes>"),
         false},
        {"half a segment", probe("dn:NetworkVideoTransmitter", "<d:Scopes>onvif://www.onvif.org/Prof</d:Scopes>"), false},
        {"a printer", probe("p:Printer xmlns:p=\"urn:p\""), false},
        {"an undeclared prefix", probe("q:NetworkVideoTransmitter"), false},
        {"not XML", "<s:Envelope", false},
        {"no message id", "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Header/><s:Body>"
                          "<d:Probe xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"/></s:Body></s:Envelope>",
         false},
        {"oversized", probe("dn:NetworkVideoTransmitter", "", "<x:Pad xmlns:x=\"urn:x\">" + std::string(5000, 'p') + "</x:Pad>"),
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string reply = m_device->discoveryReply(k.datagram, xaddrs);
        // Turns the text into a yes or no for the comparison; the reply itself is printed if they
        // differ.
        EXPECT_EQ(k.answered, !reply.empty()) << reply;
        if (!reply.empty()) {
            EXPECT_NE(std::string::npos, reply.find("<d:XAddrs>" + xaddrs + "</d:XAddrs>"));
            EXPECT_NE(std::string::npos, reply.find("<d:Types>dn:NetworkVideoTransmitter tds:Device</d:Types>"));
            EXPECT_NE(std::string::npos,
                      reply.find("<wsa:RelatesTo>urn:uuid:0a6dc791-2be6-4991-9af1-454778a1917a</wsa:RelatesTo>"));
            // An answer may be at most three times the size of its question: a probe of 1000 bytes
            // permits 3000. UDP senders are not verified, so a larger answer could be directed at
            // a third party.
            EXPECT_LE(reply.size(), 3 * k.datagram.size());
        }
    }
    // A short probe asking for a long answer gets none.
    const std::string tight = "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
                              "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\"><s:Header>"
                              "<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action>"
                              "<a:MessageID>m</a:MessageID></s:Header><s:Body>"
                              "<d:Probe xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"/></s:Body></s:Envelope>";
    // The probe has fewer than 400 characters, so at most 1200 may be answered. The address passed
    // in is over 2000 by itself, so the device keeps silent rather than cut the answer short.
    EXPECT_EQ("", m_device->discoveryReply(tight, xaddrs + std::string(2000, 'x')));

    // Resolve by the address the probe match gave.
    const std::string match = m_device->discoveryReply(probe("dn:NetworkVideoTransmitter"), xaddrs);
    // 13 is the length of the tag searched for, so the position is the first character of the
    // address. It has to change together with the tag.
    const size_t at = match.find("<wsa:Address>") + 13;
    const std::string address = match.substr(at, match.find('<', at) - at);
    // Position 0 means that the address starts with this prefix. It also shows that the extraction
    // above found an address before the value is used in the resolve request.
    EXPECT_EQ(0u, address.find("urn:uuid:"));
    // Sends back the address just received, as a client does when it knows a device but not where
    // to reach it. Kept in a variable because the same request is repeated once discovery is off.
    const std::string resolve =
        "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
        "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"><s:Header>"
        "<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Resolve</a:Action>"
        "<a:MessageID>urn:uuid:5d8c4a53-3b4e-4f0c-9c5e-6d6f1b9d7e11</a:MessageID>"
        "<a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>" + padding + "</s:Header><s:Body><d:Resolve>"
        "<a:EndpointReference><a:Address>" + address + "</a:Address></a:EndpointReference></d:Resolve></s:Body></s:Envelope>";
    EXPECT_NE(std::string::npos, m_device->discoveryReply(resolve, xaddrs).find("<d:ResolveMatches>"));
    // The announcement on joining the network is built separately from the answers, so it is
    // checked here while the device is still discoverable.
    EXPECT_NE(std::string::npos, m_device->discoveryHello(xaddrs).find("<d:Hello>"));

    // NonDiscoverable: silent, announcements included.
    Reply reply = m_client->call(kDevicePath, "<tds:SetDiscoveryMode><tds:DiscoveryMode>NonDiscoverable"
                                              "</tds:DiscoveryMode></tds:SetDiscoveryMode>");
    ASSERT_TRUE(reply.ok()) << reply.body;
    // Read back through the service, to show that the mode was kept and not merely accepted.
    EXPECT_EQ("NonDiscoverable", m_client->call(kDevicePath, "<tds:GetDiscoveryMode/>")
                                     .text("GetDiscoveryModeResponse/DiscoveryMode"));
    // The same probe and resolve were answered a moment ago, so their silence now can be put down
    // to the mode.
    EXPECT_EQ("", m_device->discoveryReply(probe("dn:NetworkVideoTransmitter"), xaddrs));
    EXPECT_EQ("", m_device->discoveryReply(resolve, xaddrs));
    EXPECT_EQ("", m_device->discoveryHello(xaddrs));
    // The farewell is suppressed as well; sending it would reveal a device that is meant to stay
    // hidden.
    EXPECT_EQ("", m_device->discoveryBye());
}

}  // namespace
