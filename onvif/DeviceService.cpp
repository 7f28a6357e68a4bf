// The Device service, as far as a client needs it to find the imaging: the
// time (for its token's Created), where the services are, and what the
// device is.
#include <tinyxml.h>

#include "Services.h"
#include "XsdValues.h"
#include "sensorcontroller/onvif/OnvifDevice.h"

namespace sensoronvif {

namespace {

// The versions of the service descriptions these operations follow.
struct ServiceEntry {
    const char* szNamespace;
    const char* szPath;
    int major;
    int minor;
    void (*writeCapabilities)(const Exchange&, XmlWriter&);
};

void writeDeviceServiceCapabilities(const Exchange& p_exchange, XmlWriter& p_out)
{
    p_out.start("tds:Capabilities");
    p_out.start("tds:Network").attribute("IPFilter", "false").attribute("ZeroConfiguration", "false")
        .attribute("IPVersion6", "false").attribute("DynDNS", "false").end();
    p_out.start("tds:Security").attribute("TLS1.2", "false").attribute("UsernameToken", "true")
        .attribute("HttpDigest", "false").end();
    const char* szDiscovery = p_exchange.device.setup.discovery ? "true" : "false";
    p_out.start("tds:System").attribute("DiscoveryResolve", szDiscovery).attribute("DiscoveryBye", szDiscovery)
        .attribute("RemoteDiscovery", "false").attribute("SystemBackup", "false").attribute("SystemLogging", "false")
        .attribute("HttpFirmwareUpgrade", "false").end();
    p_out.end();
}

const ServiceEntry s_services[] = {
    {ns::kDevice, OnvifDevice::kDeviceServicePath, 26, 6, writeDeviceServiceCapabilities},
    {ns::kMedia, OnvifDevice::kMediaServicePath, 21, 6, writeMediaServiceCapabilities},
    {ns::kImaging, OnvifDevice::kImagingServicePath, 19, 6, writeImagingServiceCapabilities},
};

void writeDateTime(XmlWriter& p_out, const char* p_szName, const CivilTime& p_time)
{
    p_out.start(p_szName);
    p_out.start("tt:Time").leaf("tt:Hour", std::to_string(p_time.hour)).leaf("tt:Minute", std::to_string(p_time.minute))
        .leaf("tt:Second", std::to_string(p_time.second)).end();
    p_out.start("tt:Date").leaf("tt:Year", std::to_string(p_time.year)).leaf("tt:Month", std::to_string(p_time.month))
        .leaf("tt:Day", std::to_string(p_time.day)).end();
    p_out.end();
}

}  // namespace

std::string serviceAddress(const Exchange& p_exchange, const char* p_szPath)
{
    return p_exchange.base + p_szPath;
}

bool getSystemDateAndTime(Exchange& p_exchange)
{
    // The device keeps UTC; its time zone is not the controller's to know.
    const CivilTime now = civilTimeOf(p_exchange.now);
    XmlWriter& out = p_exchange.body;
    out.start("tds:GetSystemDateAndTimeResponse").start("tds:SystemDateAndTime");
    out.leaf("tt:DateTimeType", "Manual").leaf("tt:DaylightSavings", "false");
    out.start("tt:TimeZone").leaf("tt:TZ", "UTC0").end();
    writeDateTime(out, "tt:UTCDateTime", now);
    writeDateTime(out, "tt:LocalDateTime", now);
    out.end().end();
    return true;
}

bool getCapabilities(Exchange& p_exchange)
{
    bool bDevice = false, bMedia = false, bImaging = false;
    size_t categories = 0;
    for (const TiXmlElement* category = p_exchange.request.FirstChildElement(); category;
         category = category->NextSiblingElement()) {
        if (localName(*category) != "Category")
            continue;
        ++categories;
        const std::string name = textOf(*category);
        if (name == "All") {
            bDevice = bMedia = bImaging = true;
        } else if (name == "Device") {
            bDevice = true;
        } else if (name == "Media") {
            bMedia = true;
        } else if (name == "Imaging") {
            bImaging = true;
        } else {
            return p_exchange.fail(receiverFault("ter:ActionNotSupported", "ter:NoSuchService",
                                                 "the device has the Device, Media and Imaging services only"));
        }
    }
    if (0 == categories)
        bDevice = bMedia = bImaging = true;
    XmlWriter& out = p_exchange.body;
    out.start("tds:GetCapabilitiesResponse").start("tds:Capabilities");
    if (bDevice) {
        out.start("tt:Device").leaf("tt:XAddr", serviceAddress(p_exchange, OnvifDevice::kDeviceServicePath)).end();
    }
    if (bImaging)
        out.start("tt:Imaging").leaf("tt:XAddr", serviceAddress(p_exchange, OnvifDevice::kImagingServicePath)).end();
    if (bMedia) {
        const char* szRtsp = p_exchange.device.setup.rtspPort > 0 ? "true" : "false";
        out.start("tt:Media").leaf("tt:XAddr", serviceAddress(p_exchange, OnvifDevice::kMediaServicePath));
        out.start("tt:StreamingCapabilities").leaf("tt:RTPMulticast", "false").leaf("tt:RTP_TCP", "false")
            .leaf("tt:RTP_RTSP_TCP", szRtsp).end();
        out.end();
    }
    out.end().end();
    return true;
}

bool getServices(Exchange& p_exchange)
{
    bool bCapabilities = false;
    const TiXmlElement* include = childNamed(p_exchange.request, "IncludeCapability");
    if (include && !parseXsdBoolean(textOf(*include), bCapabilities))
        return p_exchange.fail(senderFault("ter:InvalidArgVal", nullptr, "IncludeCapability is true or false"));
    XmlWriter& out = p_exchange.body;
    out.start("tds:GetServicesResponse");
    for (const ServiceEntry& service : s_services) {
        out.start("tds:Service").leaf("tds:Namespace", service.szNamespace);
        out.leaf("tds:XAddr", serviceAddress(p_exchange, service.szPath));
        if (bCapabilities) {
            out.start("tds:Capabilities");
            service.writeCapabilities(p_exchange, out);
            out.end();
        }
        out.start("tds:Version").leaf("tt:Major", std::to_string(service.major))
            .leaf("tt:Minor", std::to_string(service.minor)).end();
        out.end();
    }
    out.end();
    return true;
}

bool getDeviceInformation(Exchange& p_exchange)
{
    const OnvifDeviceInformation& info = p_exchange.device.setup.information;
    p_exchange.body.start("tds:GetDeviceInformationResponse")
        .leaf("tds:Manufacturer", info.manufacturer)
        .leaf("tds:Model", info.model)
        .leaf("tds:FirmwareVersion", info.firmwareVersion)
        .leaf("tds:SerialNumber", info.serialNumber)
        .leaf("tds:HardwareId", info.hardwareId)
        .end();
    return true;
}

bool getScopes(Exchange& p_exchange)
{
    XmlWriter& out = p_exchange.body;
    out.start("tds:GetScopesResponse");
    // The device's scopes come from what it is; none is a client's to change.
    for (const std::string& scope : scopesOf(p_exchange.device.setup))
        out.start("tds:Scopes").leaf("tt:ScopeDef", "Fixed").leaf("tt:ScopeItem", scope).end();
    out.end();
    return true;
}

bool getDiscoveryMode(Exchange& p_exchange)
{
    bool bDiscoverable = false;
    {
        std::lock_guard<std::mutex> lock(p_exchange.device.streams.mutex);
        bDiscoverable = p_exchange.device.streams.discoverable;
    }
    p_exchange.body.start("tds:GetDiscoveryModeResponse")
        .leaf("tds:DiscoveryMode", bDiscoverable ? "Discoverable" : "NonDiscoverable").end();
    return true;
}

bool setDiscoveryMode(Exchange& p_exchange)
{
    const TiXmlElement* mode = childNamed(p_exchange.request, "DiscoveryMode");
    const std::string value = mode ? textOf(*mode) : std::string();
    if (value != "Discoverable" && value != "NonDiscoverable")
        return p_exchange.fail(senderFault("ter:InvalidArgVal", nullptr, "DiscoveryMode is Discoverable or NonDiscoverable"));
    {
        std::lock_guard<std::mutex> lock(p_exchange.device.streams.mutex);
        p_exchange.device.streams.discoverable = value == "Discoverable";
    }
    p_exchange.body.start("tds:SetDiscoveryModeResponse").end();
    return true;
}

}  // namespace sensoronvif
