#ifndef SENSORCONTROLLER_PLATFORM_VIDEOSTREAMMODULE_H
#define SENSORCONTROLLER_PLATFORM_VIDEOSTREAMMODULE_H

/// \file
/// The host's video side and its streams' properties.

#include <vector>

#include "sensorcontroller/platform/PlatformTypes.h"

/// One video stream's properties.
class SENSOR_PLATFORM_API AVStreamParam {
public:
    AVStreamParam() : m_nFrameRate(0), m_nVideoEncoderType(0), m_nVideoHeight(0) {}
    int getFrameRate() const { return m_nFrameRate; }                  ///< \return frames per second
    void setFrameRate(int p_n) { m_nFrameRate = p_n; }                 ///< sets frames per second
    int getVideoEncoderType() const { return m_nVideoEncoderType; }    ///< \return the encoder type
    void setVideoEncoderType(int p_n) { m_nVideoEncoderType = p_n; }   ///< sets the encoder type
    int getVideoHeight() const { return m_nVideoHeight; }              ///< \return the height in pixels
    void setVideoHeight(int p_n) { m_nVideoHeight = p_n; }             ///< sets the height in pixels

private:
    int m_nFrameRate;
    int m_nVideoEncoderType;
    int m_nVideoHeight;
};

/// The host's video side; the host derives from it.
class SENSOR_PLATFORM_API VideoStreamModule {
public:
    virtual ~VideoStreamModule();
    /// The streams of the video side, appended to out.
    /// \return 0 on success; the base appends nothing and gives 0.
    virtual int getAVStreamParams(std::vector<AVStreamParam>& out) const;
    /// Tells the video side of a setting.
    /// \return 0 on success; the base does nothing and gives 0.
    virtual int notifySensorParam(int channel, int key, int value) const;
};

#endif
