#ifndef SENSORCTL_FRAMESOURCE_H
#define SENSORCTL_FRAMESOURCE_H

// Where the streams' pictures come from: one call per frame, on the
// stream's own thread, filling an RGB picture (three bytes a pixel, rows top
// to bottom, as the simulated picture draws it; the stream converts it for
// its encoder). Everything the streams know of the picture
// goes through this one interface, so a renderer of the simulated scene
// takes the test pattern's place here and nowhere else.

#include <stddef.h>
#include <stdint.h>

#include <memory>

namespace sensorctl {

struct VideoFormat {
    int width = 0;   // even
    int height = 0;  // even
    int frameRate = 0;
    size_t bytes() const { return static_cast<size_t>(width) * height * 3; }
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // The picture of frame `frame` (counted from the stream's start) of the
    // channel (its number in the profile) into `rgb`, format.bytes() long.
    // Called from several streams' threads at once.
    virtual void render(int channel, const VideoFormat& format, uint64_t frame, uint8_t* rgb) = 0;
};

// Moving grey bars on a mid-grey field: a picture that changes every frame
// (so a player's frame count and rate can be checked) and costs a few
// memsets. Stands in until the simulated scene is rendered.
std::unique_ptr<FrameSource> makeTestPattern();

class Device;
// The simulated processor's picture of each channel of the device: what the
// processor's settings make of the scene, drawn for each frame from the
// processor's state at that moment (where the simulated picture is built).
std::unique_ptr<FrameSource> makePictureFrames(const Device& device);

}  // namespace sensorctl

#endif
