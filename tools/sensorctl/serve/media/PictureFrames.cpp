#include "serve/media/FrameSource.h"

#include <string.h>

#include <chrono>
#include <map>
#include <mutex>
#include <utility>

#include "device/Pictures.h"
#include "sensorcontroller/platform/KTDeviceTime.h"

namespace sensorctl {
namespace {

// The simulated processor's picture of each channel, one renderer per
// channel and size (its automatic exposure and focus settle over the frames
// it draws). Frames are numbered by the time since the streams started, so
// that the streams of one channel at one size share one rising count.
class PictureFrames : public FrameSource {
public:
    explicit PictureFrames(const Device& device)
    {
        for (const ChannelInfo& info : device.channels())
            m_formats[info.number] = pictureFormat(info);
    }

    void render(int channel, const VideoFormat& format, uint64_t, uint8_t* rgb) override
    {
        const size_t rowBytes = static_cast<size_t>(format.width) * 3;
        memset(rgb, 128, format.bytes());
        auto found = m_formats.find(channel);
        if (found == m_formats.end())
            return;
        Renderer& renderer = rendererFor(channel, found->second, format.width);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
        const uint64_t number = static_cast<uint64_t>(elapsed.count()) * static_cast<uint64_t>(found->second.fps) / 1000;
        std::lock_guard<std::mutex> lock(renderer.mutex);
        if (!renderer.picture->render(number, format.width, deviceClock(), renderer.frame))
            return;  // the processor channel does not answer: grey
        // The renderer keeps the aspect ratio; the stream's size is the encoder's.
        const size_t width = std::min(static_cast<size_t>(renderer.frame.width), static_cast<size_t>(format.width));
        const int height = std::min(renderer.frame.height, format.height);
        for (int y = 0; y < height; ++y)
            memcpy(rgb + y * rowBytes, renderer.frame.rgb.data() + static_cast<size_t>(y) * renderer.frame.width * 3, width * 3);
    }

private:
    struct Renderer {
        std::unique_ptr<sensorpicture::Picture> picture;
        sensorpicture::Frame frame;
        std::mutex mutex;
    };

    Renderer& rendererFor(int channel, const sensorpicture::Format& format, int width)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::unique_ptr<Renderer>& renderer = m_renderers[std::make_pair(channel, width)];
        if (!renderer) {
            renderer.reset(new Renderer);
            renderer->picture.reset(new sensorpicture::Picture(channel - 1, format));
        }
        return *renderer;
    }

    std::map<int, sensorpicture::Format> m_formats;
    std::mutex m_mutex;
    std::map<std::pair<int, int>, std::unique_ptr<Renderer>> m_renderers;
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

}  // namespace

std::unique_ptr<FrameSource> makePictureFrames(const Device& device)
{
    return std::unique_ptr<FrameSource>(new PictureFrames(device));
}

}  // namespace sensorctl
