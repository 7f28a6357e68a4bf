#ifndef SENSORCONTROLLER_SIM_SIMPROCESSOR_H
#define SENSORCONTROLLER_SIM_SIMPROCESSOR_H

// The simulated processor's state machine: a value per command and channel,
// the run-time ranges, a day/night state that follows a simulated light
// level, injected failures and a log of every call. One mutex guards it all,
// because the controller calls in from the host's threads and from its
// sensor thread at the same time; every member below runs with it held.

#include <stddef.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "SimCommandTable.h"
#include "sensorcontroller/sim/SensorDllSim.h"

namespace sensordll_sim {

const s32 kDefaultLightLevel = 100;

struct Range {
    u32 type = 0;
    s32 defaultValue = 0;
    std::vector<s32> items;  // at most IA_DNA_ITEM_MAX
    u32 reportedCount = 0;   // items_cnt as written, may exceed the items held
};

struct Channel {
    std::vector<s32> values;      // by row of kCommands
    std::vector<s32> execStatus;  // by row of kCommands
    std::map<int, Range> ranges;
    std::vector<u32> dynamicCmds;  // at most IA_DNA_CMD_MAX
    u32 dynamicReported = 0;
    s32 light = kDefaultLightLevel;
    bool night = false;
    std::string versionText;  // at most kVersionTextSize characters
    std::map<s32, s32> checkRegisters;
    bool haveDnThr = false;
    dn_thr_st lastDnThr{};
    bool haveDnTime = false;
    dn_time_st lastDnTime{};
    bool haveSensorCheck = false;
    ia_sensor_check_st lastSensorCheck{};
    int failAll = 0;
};

struct Failure {
    int channel;
    int cmd;
    int option;
    int result;
    int remaining;  // < 0: until cleared
    int passing;    // matching calls still let through before the first failure
};

struct Delay {
    int channel;
    int cmd;
    int option;
    int milliseconds;
    int remaining;  // < 0: until cleared
};

// A pattern of the control API (kAny matches every value).
bool matches(int pattern, int value);

class Simulator {
public:
    Simulator();

    std::mutex m_mutex;
    Channel m_channels[kChannelCount];

    // Everything back to its defaults.
    void resetLocked();
    // The channel, or null when the simulator has no such channel.
    Channel* channel(int ch);
    // Row of a command in kCommands, or -1.
    int row(int cmd) const;
    // The stored value of a known command.
    s32& value(Channel& ch, int cmd);

    // One call of ia_ioctrl_v2, logged with what it carried.
    int call(int chIndex, int cmd, int option, void* pValue);

    // The call log: a ring of kCallLogCapacity records, oldest first.
    void appendLog(const CallRecord& rec);
    std::vector<CallRecord> logLocked() const;
    size_t countLocked(int chIndex, int cmd, int option) const;
    void clearLogLocked();

    // Injected failures; false when the table of them is full.
    bool addFailure(const Failure& f);
    void clearFailuresLocked();
    // Injected delays; false when the table of them is full. takeDelay
    // answers how long the call must wait first (0: not at all).
    bool addDelay(const Delay& d);
    int takeDelay(int chIndex, int cmd, int option);
    // The day/night state as a read of 153 works it out (0 day, 1 night).
    s32 dayNightStateLocked(Channel& ch) { return dayNightState(ch); }

private:
    // Words the value pointer carries for this command and option, and
    // whether they form a record worth copying into the log.
    static size_t payloadWords(const CommandInfo& info, int option, bool& bRecord);

    static void capture(CallRecord& rec, const void* pValue, size_t nWords, bool bRecord);

    bool takeInjected(int chIndex, int cmd, int option, int& result);

    int dispatch(int chIndex, int cmd, int nRow, int option, void* pValue);

    static bool isMinMax(const Range& range);

    // A kind the simulator does not know allows everything.
    static bool allowed(const Range& range, s32 v);

    // Whether the command's range (if it has one) allows v.
    static bool allowedFor(const Channel& ch, int cmd, s32 v);

    // One field of a record and the command whose value it is.
    struct RecordField {
        int cmd;
        u32 value;
    };
    bool storeFields(Channel& ch, const RecordField* fields, size_t count);

    int doSet(Channel& ch, const CommandInfo& info, size_t nRow, const void* pValue);

    // A lens button pressed: its motor's position moves one step (kMotorSteps).
    void stepMotor(Channel& ch, int cmd);

    int doGet(Channel& ch, const CommandInfo& info, size_t nRow, void* pValue);

    // 0 day, 1 night; hysteresis between the two thresholds in automatic mode.
    s32 dayNightState(Channel& ch);

    int doRange(Channel& ch, int cmd, void* pValue);

    // A list moves the value to its nearest item (a tie to the lower one), a
    // min/max range to its nearer bound; any other kind leaves it.
    int doCorrect(Channel& ch, int cmd, void* pValue);

    std::map<int, size_t> m_rowOf;
    std::vector<Failure> m_failures;
    std::vector<Delay> m_delays;
    std::vector<CallRecord> m_log;  // ring of kCallLogCapacity
    size_t m_logStart = 0;
    size_t m_logSize = 0;
};

// The one simulator of the process. Never destroyed: a host's static
// destructors may still call in at exit.
Simulator& sim();

typedef std::lock_guard<std::mutex> Lock;

}  // namespace sensordll_sim

#endif
