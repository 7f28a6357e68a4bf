#ifndef SENSORCONTROLLER_SIM_SIMCOMMANDTABLE_H
#define SENSORCONTROLLER_SIM_SIMCOMMANDTABLE_H

// The simulated processor's command table: every command it knows, with
// what its value pointer carries, the range it allows for each command of
// the key-command map, and the lens buttons that move a motor. Data only;
// SimProcessor works on it.

#include <stddef.h>

#include <vector>

#include "sensorcontroller/ia_ioctrl.h"
#include "sensorcontroller/platform/PlatformTypes.h"

namespace sensordll_sim {

// What the value pointer of a set or get points to.
enum class Payload {
    Word,         // one 32-bit value
    DnThr,        // dn_thr_st on a set, the command's own field on a get
    DnTime,       // dn_time_st on a set, the command's own field on a get
    VersionText,  // a 50-byte text buffer (get only)
    SensorCheck,  // ia_sensor_check_st
    CmdList       // dnaCmdList (get only)
};

struct CommandInfo {
    int cmd;
    Payload payload;
    bool readOnly;
    s32 initial;
    const char* name;
};

extern const CommandInfo kCommands[];
extern const size_t kCommandCount;

// A lens button: a set of 1 moves its motor one step along the motor's
// travel (the position command's range), as a motorised lens does, and
// stops at the ends. On a list travel (the iris's stops) a step is one item.
struct MotorStep {
    int cmd;          // the button
    int positionCmd;  // the motor's position
    s32 step;         // motor units toward one end; on a list only the sign counts
};

extern const MotorStep kMotorSteps[];
extern const size_t kMotorStepCount;

enum : u32 { kList = IA_DNA_TYPE_VALUE_LIST, kMinMax = IA_DNA_TYPE_MIN_MAX };

struct RangeRow {
    int cmd;
    u32 type;
    s32 defaultValue;
    std::vector<s32> items;  // a list's values; a min/max range's two bounds
    bool dynamic = false;    // listed by 4112: decided by the mounted sensor and lens
};

// What the processor allows for every command of the key-command map: the
// widest range any style of the sample device tree offers for the command's
// key (slider and number bounds, the union of combo items; a button takes 0
// or 1, a press), the default being the box style's value. The commands of
// 4112 are the mounted sensor's and lens's own lists, narrower than the
// page's choices. tests/test_processor_ranges.cpp holds the table to the
// sample styles.
const std::vector<RangeRow>& rangeTable();

}  // namespace sensordll_sim

#endif
