#include "serve/media/FrameSource.h"

#include <string.h>

namespace sensorctl {
namespace {

class TestPattern : public FrameSource {
public:
    void render(int, const VideoFormat& format, uint64_t frame, uint8_t* i420) override
    {
        const size_t width = static_cast<size_t>(format.width), height = static_cast<size_t>(format.height);
        const size_t band = width / 8 > 0 ? width / 8 : 1;
        const size_t shift = static_cast<size_t>(frame * 4 % width);
        uint8_t* luma = i420;
        for (size_t y = 0; y < height; ++y) {
            uint8_t* row = luma + y * width;
            memset(row, 128, width);
            // One bright band that moves 4 pixels a frame.
            const size_t length = shift + band <= width ? band : width - shift;
            memset(row + shift, 220, length);
        }
        memset(i420 + width * height, 128, width * height / 2);
    }
};

}  // namespace

std::unique_ptr<FrameSource> makeTestPattern()
{
    return std::unique_ptr<FrameSource>(new TestPattern);
}

}  // namespace sensorctl
