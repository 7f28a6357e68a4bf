#ifndef SENSORCONTROLLER_PLATFORM_VIDEOSTREAMMODULE_H
#define SENSORCONTROLLER_PLATFORM_VIDEOSTREAMMODULE_H

#include <vector>

#include "sensorcontroller/platform/PlatformTypes.h"

// One video stream's properties.
class SENSOR_PLATFORM_API AVStreamParam {
public:
    AVStreamParam() : m_nFrameRate(0), m_nVideoEncoderType(0), m_nVideoHeight(0) {}
    int getFrameRate() const { return m_nFrameRate; }
    void setFrameRate(int p_n) { m_nFrameRate = p_n; }
    int getVideoEncoderType() const { return m_nVideoEncoderType; }
    void setVideoEncoderType(int p_n) { m_nVideoEncoderType = p_n; }
    int getVideoHeight() const { return m_nVideoHeight; }
    void setVideoHeight(int p_n) { m_nVideoHeight = p_n; }

private:
    int m_nFrameRate;
    int m_nVideoEncoderType;
    int m_nVideoHeight;
};

// The host's video side; the host derives from it.
class SENSOR_PLATFORM_API VideoStreamModule {
public:
    virtual ~VideoStreamModule();
    // base: empty list, 0
    virtual int getAVStreamParams(std::vector<AVStreamParam>& out) const;
    // base: 0
    virtual int notifySensorParam(int channel, int key, int value) const;
};

#endif
