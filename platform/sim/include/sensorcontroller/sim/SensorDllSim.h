#ifndef SENSORCONTROLLER_SIM_SENSORDLLSIM_H
#define SENSORCONTROLLER_SIM_SENSORDLLSIM_H

// Control of the simulated image processor (libsensordll.so), for tests and
// host tools only: the system itself talks to the processor through
// ia_ioctrl_v2 alone.
//
// Behaviour of ia_ioctrl_v2 in the simulator:
// - Channels 0 and 1; any other channel gives kErrChannel.
// - Checks, in this order: channel, injected failures (failChannel first),
//   option (0..4, else kErrArgument), command (unknown: kErrUnsupported),
//   value pointer (null: kErrArgument).
// - Option 0 sets; a read-only command (153, 1648, 2496, 4112) gives
//   kErrUnsupported. A value that the command's range does not allow gives
//   kErrNotAllowed and leaves everything unchanged, as a real processor
//   refuses it: a value list allows its items, a min/max range every value
//   from its lower to its upper bound. A record (145/146/154, 149..152) is
//   refused when one of the fields it carries is outside the range of the
//   command that field belongs to.
// - Option 1 gets: one 32-bit word for every command except 2496 (50-byte
//   text), 2816 (ia_sensor_check_st) and 4112 (dnaCmdList). 145/146/154 and
//   149..152 take their record on a set but answer one word, their own field.
// - Option 2 fills an ia_dynamic_params_attr_st: kind IA_DNA_TYPE_VALUE_LIST
//   with the allowed values, or IA_DNA_TYPE_MIN_MAX with items_cnt 2, item[0]
//   the lower and item[1] the upper bound. No range: kErrUnsupported.
// - Option 3 corrects a 32-bit value in place: outside a value list it moves
//   to the nearest item (a tie goes to the lower item), outside a min/max
//   range to the nearer bound; otherwise it stays. Result 0.
// - Option 4 writes the command's execution status (default 0, done).
// - 153 (day/night state, 0 day, 1 night) is worked out at every read from
//   the channel's light level: day turns night when light < d2n_thr, night
//   turns day when light > n2d_thr. Command 144 forces it: 1 day, 2 night,
//   any other value automatic.
// - The lens buttons move their motor as a motorised lens does: a set of 1
//   to 1569/1570 (zoom in/out) moves the zoom position 1568 by 1024, to
//   1554/1553 (focus far/near) the focus position 1552 by 50, to 83/84
//   (iris up/down) the iris position 82 to the next stop of its list; never
//   past the ends of the position's range, and not at all without one.
// - 2816 keeps a small bank of check registers per channel: option 0 stores
//   param[2] in register param[0]; option 1 answers in `result` the value
//   last stored in register param[0] (0 when never stored).
//
// Ranges (both channels): every command of the key-command map has one, the
// widest that any style of the sample device tree (data/sample-tree) offers
// for the command's key: slider and number bounds as a min/max range, combo
// items as a value list, a button as the list 0 1. Commands outside the map
// (153, 1632, 1648, 2370, 2496, 2816, 4112) have none and take any value.
// The table is rangeTable() in SimCommandTable.cpp; a test holds it to the
// styles. The five commands that 4112 lists have the mounted sensor's and
// lens's own value lists, narrower than the page offers:
//   16   expose mode          0 1 2 3                               default 0
//   49   max shutter (code)   2 4 6 8 10 12 14 16 18 20             default 8
//   50   fix shutter (code)   0 2 4 6 8 10 12 14 16 18 20 22 24     default 10
//   82   iris position        256 512 1024 2048 4096 8192 16384 25600
//                             1048576 (fully open)                  default 1024
//   1537 focus near limit cm  10 30 50 150 300 600 1000             default 150
// Default thresholds d2n 30, n2d 60, sensitivity 5; light level 100 (day).

#include <stddef.h>

#include <map>
#include <string>
#include <vector>

#include "sensorcontroller/ia_ioctrl.h"
#include "sensorcontroller/platform/PlatformTypes.h"

namespace sensordll_sim {

enum : int {
    kChannelCount = 2,
    kCallLogCapacity = 4096,  // oldest calls are dropped beyond this
    kRecordWordsMax = 16,     // words of a record kept in a CallRecord
    kVersionTextSize = 50,    // the caller's buffer for command 2496
    kAny = -1                 // wildcard for channel, command or option
};

// Results of ia_ioctrl_v2 besides 0.
enum : int {
    kErrArgument = -1,    // null value pointer, unknown option
    kErrChannel = -2,     // no such channel
    kErrNotAllowed = -4,  // value outside the command's range
    kErrUnsupported = -5  // unknown command, read-only command, no range
};

// One call of ia_ioctrl_v2 as the simulator saw it.
struct CallRecord {
    int channel;
    int cmd;
    int option;
    int result;
    bool hasValue;  // value is meaningful (non-null pointer to at least one word)
    s32 value;      // first word: on entry for options 0 and 3, on return for 1, 2, 4 (success only)
    u32 wordCount;  // words of a record copied into words (record commands and option 2 only)
    s32 words[kRecordWordsMax];
};

// Everything back to defaults: values, lists, ranges, light, texts, statuses, failures, delays, log.
SENSOR_PLATFORM_API void reset();
// Every command number the simulator knows, ascending.
SENSOR_PLATFORM_API std::vector<int> knownCommands();
// Sets a command's value directly (no list check, read-only commands included except 153); false if unknown.
SENSOR_PLATFORM_API bool setValue(int channel, int cmd, s32 value);
// Reads a command's value without a call (153: the last state, not worked out again); false if unknown.
SENSOR_PLATFORM_API bool getValue(int channel, int cmd, s32& value);
// Replaces the list of command 4112; the first 16 are kept, cmd_cnt reports the full size.
SENSOR_PLATFORM_API bool setDynamicCmdList(int channel, const std::vector<u32>& cmds);
// Overrides the cmd_cnt that command 4112 reports (may exceed 16; the entries stay as listed).
SENSOR_PLATFORM_API bool setDynamicCmdCountRaw(int channel, u32 count);
// Gives a command a range; the first 64 items are kept, items_cnt reports the full size.
// type: IA_DNA_TYPE_VALUE_LIST, or IA_DNA_TYPE_MIN_MAX with items {min, max}; a range of
// any other kind is reported by option 2 but neither checks nor corrects.
SENSOR_PLATFORM_API bool setRange(int channel, int cmd, s32 defaultValue, const std::vector<s32>& items,
                                  u32 type = 0);
// Removes a command's range (option 2 then gives kErrUnsupported, and any value is taken).
SENSOR_PLATFORM_API bool clearRange(int channel, int cmd);
// The simulated light level that the day/night state follows.
SENSOR_PLATFORM_API bool setLightLevel(int channel, s32 level);
// Text of command 2496; up to 49 characters are written NUL-terminated, 50 or more fill the buffer unterminated.
SENSOR_PLATFORM_API bool setVersionText(int channel, const std::string& text);
// The execution status that option 4 reports for a command.
SENSOR_PLATFORM_API bool setExecStatus(int channel, int cmd, s32 status);
// The next `times` matching calls (every one if times < 0) return `result` without effect; kAny matches all.
// With `after`, that many matching calls go through first: after = k - 1 fails the k-th.
SENSOR_PLATFORM_API bool injectFailure(int channel, int cmd, int option, int result, int times = -1, int after = 0);
// The next `times` matching calls (every one if times < 0) wait `milliseconds`
// before they are handled, as a slow command of a real processor does (a
// lens reset, a sensor mode change); other calls meanwhile are not held up.
SENSOR_PLATFORM_API bool injectDelay(int channel, int cmd, int option, int milliseconds, int times = 1);
// Removes every injected failure and delay, and every failChannel switch.
SENSOR_PLATFORM_API void clearFailures();
// Every call on the channel returns `result` without effect; 0 switches it off.
SENSOR_PLATFORM_API bool failChannel(int channel, int result);
// The last record set with 145, 146 or 154; false if none since reset.
SENSOR_PLATFORM_API bool lastDnThr(int channel, dn_thr_st& out);
// The last record set with 149..152; false if none since reset.
SENSOR_PLATFORM_API bool lastDnTime(int channel, dn_time_st& out);
// The last record sent with 2816 (either option, as answered); false if none since reset.
SENSOR_PLATFORM_API bool lastSensorCheck(int channel, ia_sensor_check_st& out);
// The logged calls, oldest first (at most kCallLogCapacity).
SENSOR_PLATFORM_API std::vector<CallRecord> callLog();
// The logged calls, oldest first, and the log emptied in the same step, so
// that a reader that drains it while other threads call in misses nothing.
SENSOR_PLATFORM_API std::vector<CallRecord> takeCallLog();
// Empties the call log.
SENSOR_PLATFORM_API void clearCallLog();
// Logged calls matching channel, command and option (kAny matches all).
SENSOR_PLATFORM_API size_t countCalls(int channel, int cmd, int option);

// What the processor is doing on one channel, copied in one step under the
// simulator's lock, so that a reader (the picture) sees one consistent state
// and never holds the lock while it works on it.
struct ProcessorState {
    std::map<int, s32> values;  // every command that holds one number, by command
    s32 light = 0;              // the simulated light level
    bool night = false;         // the day/night state, worked out as a read of 153 does
};
// False for a channel the simulator does not have.
SENSOR_PLATFORM_API bool copyState(int channel, ProcessorState& out);

// The controls a host tool steers the simulator with, as one table: a host
// that loads its processor library by name (dlopen) finds it with dlsym as
// sensordll_sim_controls, and a library without that symbol is not the
// simulator. Each entry is the function of the same name above.
struct Controls {
    bool (*setLightLevel)(int channel, s32 level);
    bool (*injectFailure)(int channel, int cmd, int option, int result, int times, int after);
    bool (*injectDelay)(int channel, int cmd, int option, int milliseconds, int times);
    void (*clearFailures)();
    std::vector<CallRecord> (*takeCallLog)();
    bool (*copyState)(int channel, ProcessorState& out);
};

}  // namespace sensordll_sim

extern "C" SENSOR_PLATFORM_API const sensordll_sim::Controls* sensordll_sim_controls();

#endif
