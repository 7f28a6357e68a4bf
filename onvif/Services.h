#ifndef SENSOR_ONVIF_SERVICES_H
#define SENSOR_ONVIF_SERVICES_H

// What an operation of the Device, Media and Imaging services gets and
// gives: the request's operation element in, the response element (or a
// fault) out. The operation table of OnvifDevice.cpp lists them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ImagingChannel.h"
#include "Soap.h"
#include "StreamState.h"
#include "XmlWriter.h"
#include "sensorcontroller/onvif/OnvifTypes.h"

class TiXmlElement;

namespace sensoronvif {

struct DeviceContext {
    const OnvifSetup& setup;
    const std::vector<std::unique_ptr<ImagingChannel> >& channels;
    StreamState& streams;
};

struct Exchange {
    Exchange(const DeviceContext& p_device, const TiXmlElement& p_request, long long p_nNow, const std::string& p_base)
        : device(p_device), request(p_request), now(p_nNow), base(p_base)
    {
    }
    bool fail(const Fault& p_fault)
    {
        fault = p_fault;
        return false;
    }

    const DeviceContext& device;
    const TiXmlElement& request;  // the operation element of the body
    const long long now;          // the device's time, seconds since 1970 UTC
    const std::string base;       // "http://host:port", where the services are
    XmlWriter body;               // the response element goes here
    Fault fault;                  // set when the operation returns false
    int savedChannel = 0;         // the channelId whose current scheme the operation saved
    // What of the response element the operation leaves to write from what
    // it gathered, once the controllers and the host's lock are let go.
    std::function<void(XmlWriter&)> writeLater;
};

typedef bool (*Operation)(Exchange& p_exchange);

// Device service
bool getSystemDateAndTime(Exchange& p_exchange);
bool getCapabilities(Exchange& p_exchange);
bool getServices(Exchange& p_exchange);
bool getDeviceInformation(Exchange& p_exchange);
bool getScopes(Exchange& p_exchange);
bool getDiscoveryMode(Exchange& p_exchange);
bool setDiscoveryMode(Exchange& p_exchange);

// Media service
bool getProfiles(Exchange& p_exchange);
bool getProfile(Exchange& p_exchange);
bool getVideoSources(Exchange& p_exchange);
bool getSnapshotUri(Exchange& p_exchange);
bool getVideoSourceConfigurations(Exchange& p_exchange);
bool getVideoSourceConfiguration(Exchange& p_exchange);
bool getVideoSourceConfigurationOptions(Exchange& p_exchange);
bool getVideoEncoderConfigurations(Exchange& p_exchange);
bool getVideoEncoderConfiguration(Exchange& p_exchange);
bool getCompatibleVideoEncoderConfigurations(Exchange& p_exchange);
bool getVideoEncoderConfigurationOptions(Exchange& p_exchange);
bool setVideoEncoderConfiguration(Exchange& p_exchange);
bool getGuaranteedNumberOfVideoEncoderInstances(Exchange& p_exchange);
bool getStreamUri(Exchange& p_exchange);
bool getMediaServiceCapabilities(Exchange& p_exchange);
bool noAudio(Exchange& p_exchange);

// Imaging service
// The video source an Imaging request names (VideoSourceToken; on a device
// of one source, none names that source); null when it names none.
ImagingChannel* imagingSourceOf(const DeviceContext& p_device, const TiXmlElement& p_request);
bool getImagingServiceCapabilities(Exchange& p_exchange);
bool getImagingSettings(Exchange& p_exchange);
bool setImagingSettings(Exchange& p_exchange);
bool getImagingOptions(Exchange& p_exchange);
bool getMoveOptions(Exchange& p_exchange);
bool moveFocus(Exchange& p_exchange);
bool stopFocus(Exchange& p_exchange);
bool getImagingStatus(Exchange& p_exchange);
bool getPresets(Exchange& p_exchange);
bool getCurrentPreset(Exchange& p_exchange);
bool setCurrentPreset(Exchange& p_exchange);

// The imaging service's capabilities element (GetServiceCapabilities, GetServices).
void writeImagingServiceCapabilities(const Exchange& p_exchange, XmlWriter& p_out);
// The media service's capabilities element (GetServiceCapabilities, GetServices).
void writeMediaServiceCapabilities(const Exchange& p_exchange, XmlWriter& p_out);

// The service's address: base plus its path.
std::string serviceAddress(const Exchange& p_exchange, const char* p_szPath);

}  // namespace sensoronvif

#endif
