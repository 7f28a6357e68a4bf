#include "RecordingVideoModule.h"

#include <ostream>

namespace sensortest {

int RecordingVideoModule::getAVStreamParams(std::vector<AVStreamParam>& out) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    out = m_streams;
    return 0;
}

int RecordingVideoModule::notifySensorParam(int channel, int key, int value) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notifications.push_back({channel, key, value});
    return m_nNotifyResult;
}

void RecordingVideoModule::setStreams(const std::vector<AVStreamParam>& streams)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_streams = streams;
}

void RecordingVideoModule::setNotifyResult(int result)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nNotifyResult = result;
}

std::vector<VideoNotification> RecordingVideoModule::notifications() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_notifications;
}

void RecordingVideoModule::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notifications.clear();
}

AVStreamParam makeStream(int frameRate, int encoderType, int height)
{
    AVStreamParam stream;
    stream.setFrameRate(frameRate);
    stream.setVideoEncoderType(encoderType);
    stream.setVideoHeight(height);
    return stream;
}

}  // namespace sensortest
