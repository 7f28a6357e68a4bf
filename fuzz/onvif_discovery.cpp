// WS-Discovery's answers with whatever a datagram on UDP 3702 can hold:
// every input is one datagram to the device, whose answer (if any) must be
// a whole document no more than three times the datagram's size.

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "FuzzHost.h"
#include "sensorcontroller/onvif/OnvifDevice.h"

using namespace sensorfuzz;

namespace {

FuzzHost* g_pHost = nullptr;
sensoronvif::OnvifDevice* g_pDevice = nullptr;

void shutDown()
{
    delete g_pDevice;
    g_pDevice = nullptr;
    delete g_pHost;
    g_pHost = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const ModuleConfigure module = moduleOf("(max_scheme=4)", 21, "sensor=S4M;width=2688;height=1520;fps=30");
    g_pHost = new FuzzHost(module);
    require(g_pHost->initialised(), "the box controller starts");
    sensoronvif::OnvifSetup setup;
    setup.channels.push_back(sensoronvif::channelFromModule(g_pHost->controller(), 1, module));
    setup.rtspPort = 554;
    setup.discovery = true;
    g_pDevice = new sensoronvif::OnvifDevice(setup);
    atexit(shutDown);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string datagram(reinterpret_cast<const char*>(data), size);
    const std::string reply = g_pDevice->discoveryReply(datagram, "http://192.0.2.7/onvif/device_service");
    if (!reply.empty() && (reply.size() > 3 * size || reply.find("</env:Envelope>") == std::string::npos)) {
        fprintf(stderr, "a %zu-byte datagram got a %zu-byte answer\n", size, reply.size());
        abort();
    }
    return 0;
}
