#include "device/LensMotors.h"

#include <algorithm>

#include "sensorcontroller/SensorKeyCatalogue.h"

namespace sensorctl {
namespace {

// The processor's own word on where a motor is.
bool readPosition(Channel& channel, u32 positionKey, s32& position)
{
    const SensorKeyInfo* key = findSensorKey(positionKey);
    if (!key || key->nCommand == 0)
        return false;
    s32 value = 0;
    if (channel.controller().doIaCmd(key->nCommand, IA_CMD_OPT_GET, &value) != 0)
        return false;
    position = value;
    return true;
}

// Records the position as the setting, where the current row holds it and
// it differs; the processor is sent the place the motor already holds.
bool record(Channel& channel, u32 positionKey, s32 position)
{
    ISensorController& controller = channel.controller();
    int recorded = 0;
    if (!controller.getParameter(static_cast<int>(positionKey), recorded) || recorded == position)
        return false;
    return controller.setParameter(static_cast<int>(positionKey), position, true) == 0;
}

}  // namespace

const std::vector<LensMotor>& lensMotors()
{
    static const std::vector<LensMotor> motors = {
        {"zoom", KEY_MZ_POSITION, {KEY_ZOOM_IN, KEY_ZOOM_OUT}},
        {"focus", KEY_MF_POSITION, {KEY_FOCUS_NEAR, KEY_FOCUS_FAR}},
    };
    return motors;
}

std::vector<u32> positionKeysMovedBy(const std::vector<u32>& keys)
{
    std::vector<u32> positions;
    for (const LensMotor& motor : lensMotors()) {
        auto moves = [&](u32 key) {
            return key == motor.positionKey || key == motor.buttons[0] || key == motor.buttons[1];
        };
        if (std::any_of(keys.begin(), keys.end(), moves))
            positions.push_back(motor.positionKey);
    }
    return positions;
}

std::vector<u32> followMotors(Channel& channel, const std::vector<u32>& sentKeys)
{
    std::vector<u32> changed;
    for (u32 positionKey : positionKeysMovedBy(sentKeys)) {
        s32 position = 0;
        if (readPosition(channel, positionKey, position) && record(channel, positionKey, position))
            changed.push_back(positionKey);
    }
    return changed;
}

std::vector<KeyVal> motorPositions(Channel& channel)
{
    std::vector<KeyVal> positions;
    for (const LensMotor& motor : lensMotors()) {
        s32 position = 0;
        if (readPosition(channel, motor.positionKey, position))
            positions.push_back({motor.positionKey, position});
    }
    return positions;
}

void placeMotors(Channel& channel, const std::vector<KeyVal>& positions)
{
    for (const KeyVal& saved : positions) {
        bool known = std::any_of(lensMotors().begin(), lensMotors().end(),
                                 [&](const LensMotor& motor) { return motor.positionKey == saved.key; });
        s32 now = 0;
        if (!known || (readPosition(channel, saved.key, now) && now == saved.value))
            continue;
        // Through the scheme's setting: the motor goes back to its place
        // and the setting says so. A position the processor no longer
        // allows leaves the motor where init put it.
        channel.controller().setParameter(static_cast<int>(saved.key), saved.value, true);
    }
}

}  // namespace sensorctl
