#include "serve/media/FrameSource.h"

#include <string.h>

namespace sensorctl {
namespace {

class TestPattern : public FrameSource {
public:
    void render(int, const VideoFormat& format, uint64_t frame, uint8_t* rgb) override
    {
        // Grey: the three bytes of a pixel are equal, so rows are memsets.
        const size_t width = static_cast<size_t>(format.width), height = static_cast<size_t>(format.height);
        const size_t band = width / 8 > 0 ? width / 8 : 1;
        const size_t shift = static_cast<size_t>(frame * 4 % width);
        const size_t length = shift + band <= width ? band : width - shift;
        for (size_t y = 0; y < height; ++y) {
            uint8_t* row = rgb + y * width * 3;
            memset(row, 128, width * 3);
            // One bright band that moves 4 pixels a frame.
            memset(row + shift * 3, 220, length * 3);
        }
    }
};

}  // namespace

std::unique_ptr<FrameSource> makeTestPattern()
{
    return std::unique_ptr<FrameSource>(new TestPattern);
}

}  // namespace sensorctl
