#ifndef SENSORCONTROLLER_SIM_PICTURE_H
#define SENSORCONTROLLER_SIM_PICTURE_H

// The simulated processor's picture (libsensorpicture): a scene drawn by
// code, lit by the simulated light level and the lamps, and processed frame
// by frame the way the processor's settings say. It belongs to the simulator
// and the host tools; the controller library never links it, and the camera
// build leaves it out.
//
// Each frame starts from one copy of the simulated processor's state
// (sensordll_sim::copyState), taken in one step, so a frame never holds the
// simulator's lock, let alone the controller's, while it is drawn. A frame
// is deterministic for a given state, frame number and history of frame
// numbers rendered (automatic exposure and focus settle over frames).

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sensordll_sim {
struct ProcessorState;
}

namespace sensorpicture {

// What the channel's video stream is: the main stream's size and rate, and
// whether the sensor is a thermal one (its picture is a temperature field
// shown through a palette).
struct Format {
    int width = 1920;
    int height = 1080;
    int fps = 25;
    bool thermal = false;
};

// The device's clock as the picture's overlay shows it.
struct Clock {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// A rendered frame: RGB, three bytes a pixel, rows top to bottom.
struct Frame {
    int width = 0;
    int height = 0;
    uint64_t number = 0;  // the frame counter it shows (a frozen frame keeps its own)
    std::vector<uint8_t> rgb;
};

// A named rectangle of the scene, in fractions of the frame (0..1), as drawn
// without zoom, mirror or rotation: where tests and people look for a part.
struct Region {
    std::string name;
    double x0, y0, x1, y1;
};
// The scene's parts in a frame of this size: "chart.1".."chart.24" (the
// colour chart's patches, the grey ones are 19..24), "wedge.1".."wedge.11"
// (the grey steps, dark to light), "star" (the square inside the round
// resolution star), "window", "corner", "mark" and "overlay" (the clock and
// the frame counter).
std::vector<Region> sceneLayout(int width, int height);

// The render size for a requested width: the format's aspect ratio kept,
// both sides even. 0 asks for the format's own size.
void renderSize(const Format& format, int requestedWidth, int& width, int& height);

// The widths a caller may ask for (both ends allowed).
enum : int { kMinWidth = 64 };

// The settings a frame is drawn with, worked out from one processor state;
// what docs/picture.md describes, in the units the pipeline uses.
struct FrameSettings;

class Picture {
public:
    // processorChannel: the simulated processor's channel (0 or 1).
    Picture(int processorChannel, const Format& format);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    const Format& format() const { return m_format; }

    // Frame `number` at `width` (0: the format's), from the processor's
    // state now. Frame numbers go up; a smaller one than the last starts
    // the automatic exposure and focus again. Safe from any thread: one
    // frame is drawn at a time per picture. False when the processor
    // channel does not answer (the frame is left as it was).
    bool render(uint64_t number, int width, const Clock& clock, Frame& out);
    // The same from a given state instead of the simulator's (tests, benchmarks).
    void renderState(const sensordll_sim::ProcessorState& state, uint64_t number, int width, const Clock& clock,
                     Frame& out);

private:
    struct Impl;
    int m_channel;
    Format m_format;
    std::mutex m_mutex;
    std::unique_ptr<Impl> m_impl;
};

// JPEG of a frame through libjpeg-turbo; false (with the reason) on failure.
bool encodeJpeg(const Frame& frame, int quality, std::vector<uint8_t>& out, std::string& error);

}  // namespace sensorpicture

#endif
