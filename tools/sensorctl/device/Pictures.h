#ifndef SENSORCTL_PICTURES_H
#define SENSORCTL_PICTURES_H

// The simulated processor's picture of every channel of a device, as JPEG
// snapshots. Frames are numbered by the time since the pictures started at
// the channel's frame rate; a frame is drawn when someone asks for it (no
// frame is drawn for nobody), and one drawn frame at one width is encoded
// once however many clients ask for it. Nothing here takes the device's
// request lock: a frame reads one copy of the processor's state.

#include <stdint.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/Device.h"
#include "sensorcontroller/sim/Picture.h"
#include "sensorcontroller/sim/SensorDllSim.h"

namespace sensorctl {

struct Snapshot {
    std::vector<uint8_t> jpeg;
    int width = 0;
    int height = 0;
    uint64_t frame = 0;
};

class Pictures {
public:
    enum : int { kQuality = 85 };

    // One picture per channel of the device, its format from the channel's module.
    explicit Pictures(const Device& device);

    // The channel with this number (0: the first), or null. A device whose
    // channels share a number (the library drives both sensors of a
    // double-sensor device on one) is reached by number at its first; the
    // tool's own commands name a channel by its place (ChannelInfo::requested).
    const sensorpicture::Format* format(int number) const;
    int numberOfPlace(int requested) const;
    // The channel's frame now at width (0: the main stream's). False with
    // the reason when the processor channel does not answer or the encoder
    // fails; the caller checks the channel and the width first. A frame is
    // encoded again only when the frame number or the processor's state
    // moved on: a change shows in the very next snapshot.
    bool snapshot(int number, int width, Snapshot& out, std::string& error);
    // The last snapshot encoded at width, without drawing; false when none.
    bool lastSnapshot(int number, int width, Snapshot& out);

private:
    struct Entry {
        int number = 0;
        int requested = 0;
        std::unique_ptr<sensorpicture::Picture> picture;
        std::mutex mutex;
        std::map<int, Snapshot> last;  // by width: the last frame encoded
        std::map<int, sensordll_sim::ProcessorState> lastState;  // by width: the state it was drawn from
    };
    Entry* entry(int number);
    Entry* entryAt(int requested);

    std::vector<std::unique_ptr<Entry>> m_entries;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

// The format a channel's module describes (main stream size and rate; a
// sensor whose name starts with T is a thermal one).
sensorpicture::Format pictureFormat(const ChannelInfo& info);
// The device's clock as the picture prints it (zero when it cannot be read).
sensorpicture::Clock deviceClock();

}  // namespace sensorctl

#endif
