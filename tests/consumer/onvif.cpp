// A host of the ONVIF library, built as C++14 against the installed
// package: the device answers the one request a client sends first.
#include <stdio.h>

#include <sensorcontroller/ia_ioctrl.h>
#include <sensorcontroller/onvif/OnvifDevice.h>

// No channel, so the processor is never asked; the controller library still needs the entry.
extern "C" int ia_ioctrl_v2(int, ia_cmd_e, int, void*)
{
    return 0;
}

int main()
{
    sensoronvif::OnvifSetup setup;
    sensoronvif::OnvifDevice device(setup);
    sensoronvif::OnvifRequest request;
    request.path = sensoronvif::OnvifDevice::kDeviceServicePath;
    request.body =
        "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body>"
        "<GetSystemDateAndTime xmlns=\"http://www.onvif.org/ver10/device/wsdl\"/></s:Body></s:Envelope>";
    request.now = 1714564800;
    sensoronvif::OnvifResponse response = device.handle(request);
    bool bOk = 200 == response.status && response.body.find("<tt:Year>2024</tt:Year>") != std::string::npos;
    printf("consumer onvif: status %d: %s\n", response.status, bOk ? "ok" : "FAILED");
    return bOk ? 0 : 1;
}
