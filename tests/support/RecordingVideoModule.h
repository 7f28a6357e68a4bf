#ifndef SENSOR_TESTS_SUPPORT_RECORDINGVIDEOMODULE_H
#define SENSOR_TESTS_SUPPORT_RECORDINGVIDEOMODULE_H

#include <mutex>
#include <vector>

#include "sensorcontroller/ISensorController.h"

namespace sensortest {

struct VideoNotification {
    int channel;
    int key;
    int value;
    bool operator==(const VideoNotification& o) const
    {
        return channel == o.channel && key == o.key && value == o.value;
    }
};

// A host's video side that records every notification and answers with a
// chosen result; its stream list is whatever the test sets.
class RecordingVideoModule : public VideoStreamModule {
public:
    int getAVStreamParams(std::vector<AVStreamParam>& out) const override;
    int notifySensorParam(int channel, int key, int value) const override;

    void setStreams(const std::vector<AVStreamParam>& streams);
    void setNotifyResult(int result);
    std::vector<VideoNotification> notifications() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    mutable std::vector<VideoNotification> m_notifications;
    std::vector<AVStreamParam> m_streams;
    int m_nNotifyResult = 0;
};

// A stream with the given frame rate, encoder type and height.
AVStreamParam makeStream(int frameRate, int encoderType, int height);

}  // namespace sensortest

#endif
