#ifndef SENSORCTL_LENSMOTORS_H
#define SENSORCTL_LENSMOTORS_H

// The lens's motors, each a position setting and the buttons that step it.
// A lens keeps its place: after a button or a position set the scheme's
// position setting is what the motor holds (so the page and `get` show it),
// and the tool keeps the positions between its runs as a camera's lens
// keeps them between requests.

#include <vector>

#include "device/Device.h"

namespace sensorctl {

struct LensMotor {
    const char* name;  // "zoom", "focus"
    u32 positionKey;   // the setting that holds the motor's position
    u32 buttons[2];    // the keys whose press steps it
};

// Zoom and focus. (The iris moves only under the iris exposure mode, which
// its direct controls set without recording; it is left out.)
const std::vector<LensMotor>& lensMotors();

// The motors that the keys just sent move (a button or the position
// itself) have their position setting recorded as what the motor holds now.
// Answers the position keys whose recorded value changed.
std::vector<u32> followMotors(Channel& channel, const std::vector<u32>& sentKeys);

// The position keys of the motors that these keys move.
std::vector<u32> positionKeysMovedBy(const std::vector<u32>& keys);

// Every motor's position as the processor reports it now, by position key
// (a motor that does not answer is left out).
std::vector<KeyVal> motorPositions(Channel& channel);

// Drives each motor back to a position it held and records it as the
// position setting (after init, which moves the motors to the scheme's).
void placeMotors(Channel& channel, const std::vector<KeyVal>& positions);

}  // namespace sensorctl

#endif
