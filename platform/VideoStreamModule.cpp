#include "sensorcontroller/platform/VideoStreamModule.h"

VideoStreamModule::~VideoStreamModule() {}

int VideoStreamModule::getAVStreamParams(std::vector<AVStreamParam>& out) const
{
    out.clear();
    return 0;
}

int VideoStreamModule::notifySensorParam(int channel, int key, int value) const
{
    (void)channel;
    (void)key;
    (void)value;
    return 0;
}
