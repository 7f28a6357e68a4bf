// The simulated processor's control API for tests and host tools, and its
// one entry, ia_ioctrl_v2. Each control takes the simulator's lock and works
// on the state that SimProcessor keeps.

#include "sensorcontroller/sim/SensorDllSim.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "SimProcessor.h"

namespace sensordll_sim {

namespace {

// Runs p_change on one channel under the simulator's lock: false for a
// channel the simulator does not have, else p_change's answer.
template <typename Change>
bool withChannel(int p_nChannel, Change p_change)
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    Channel* pCh = s.channel(p_nChannel);
    return pCh && p_change(s, *pCh);
}

// Only commands that hold one number per channel can be read or set directly.
bool holdsValue(int nRow)
{
    Payload p = kCommands[nRow].payload;
    return Payload::Word == p || Payload::DnThr == p || Payload::DnTime == p;
}

// The last record a channel saw for one kind of record command.
template <typename Record>
bool lastRecord(int p_nChannel, bool Channel::*p_pHave, Record Channel::*p_pLast, Record& p_out)
{
    return withChannel(p_nChannel, [&](Simulator&, Channel& ch) {
        if (!(ch.*p_pHave))
            return false;
        p_out = ch.*p_pLast;
        return true;
    });
}

}  // namespace

void reset()
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    s.resetLocked();
}

std::vector<int> knownCommands()
{
    std::vector<int> out;
    out.reserve(kCommandCount);
    for (size_t i = 0; i < kCommandCount; ++i)
        out.push_back(kCommands[i].cmd);
    std::sort(out.begin(), out.end());
    return out;
}

bool setValue(int channel, int cmd, s32 value)
{
    return withChannel(channel, [&](Simulator& s, Channel& ch) {
        int nRow = s.row(cmd);
        // The day/night state is worked out, never stored from outside.
        if (nRow < 0 || !holdsValue(nRow) || IA_CMD_DN_STATE == cmd)
            return false;
        ch.values[static_cast<size_t>(nRow)] = value;
        return true;
    });
}

bool getValue(int channel, int cmd, s32& value)
{
    return withChannel(channel, [&](Simulator& s, Channel& ch) {
        int nRow = s.row(cmd);
        if (nRow < 0 || !holdsValue(nRow))
            return false;
        value = ch.values[static_cast<size_t>(nRow)];
        return true;
    });
}

bool setDynamicCmdList(int channel, const std::vector<u32>& cmds)
{
    return withChannel(channel, [&](Simulator&, Channel& ch) {
        size_t n = std::min(cmds.size(), static_cast<size_t>(IA_DNA_CMD_MAX));
        ch.dynamicCmds.assign(cmds.begin(), cmds.begin() + static_cast<std::ptrdiff_t>(n));
        ch.dynamicReported = static_cast<u32>(cmds.size());
        return true;
    });
}

bool setDynamicCmdCountRaw(int channel, u32 count)
{
    return withChannel(channel, [&](Simulator&, Channel& ch) {
        ch.dynamicReported = count;
        return true;
    });
}

bool setRange(int channel, int cmd, s32 defaultValue, const std::vector<s32>& items, u32 type)
{
    return withChannel(channel, [&](Simulator& s, Channel& ch) {
        if (s.row(cmd) < 0)
            return false;
        Range& range = ch.ranges[cmd];
        range.type = type;
        range.defaultValue = defaultValue;
        size_t n = std::min(items.size(), static_cast<size_t>(IA_DNA_ITEM_MAX));
        range.items.assign(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(n));
        range.reportedCount = static_cast<u32>(items.size());
        return true;
    });
}

bool clearRange(int channel, int cmd)
{
    return withChannel(channel, [&](Simulator&, Channel& ch) { return ch.ranges.erase(cmd) > 0; });
}

bool setLightLevel(int channel, s32 level)
{
    return withChannel(channel, [&](Simulator&, Channel& ch) {
        ch.light = level;
        return true;
    });
}

bool setVersionText(int channel, const std::string& text)
{
    return withChannel(channel, [&](Simulator&, Channel& ch) {
        ch.versionText = text.substr(0, kVersionTextSize);
        return true;
    });
}

bool setExecStatus(int channel, int cmd, s32 status)
{
    return withChannel(channel, [&](Simulator& s, Channel& ch) {
        int nRow = s.row(cmd);
        if (nRow < 0)
            return false;
        ch.execStatus[static_cast<size_t>(nRow)] = status;
        return true;
    });
}

bool injectFailure(int channel, int cmd, int option, int result, int times, int after)
{
    if (0 == times)
        return true;
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    Failure f = {channel, cmd, option, result, times < 0 ? -1 : times, after < 0 ? 0 : after};
    return s.addFailure(f);
}

bool injectDelay(int channel, int cmd, int option, int milliseconds, int times)
{
    if (0 == times || milliseconds <= 0)
        return true;
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    Delay d = {channel, cmd, option, milliseconds, times < 0 ? -1 : times};
    return s.addDelay(d);
}

void clearFailures()
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    s.clearFailuresLocked();
}

bool failChannel(int channel, int result)
{
    return withChannel(channel, [&](Simulator&, Channel& ch) {
        ch.failAll = result;
        return true;
    });
}

bool lastDnThr(int channel, dn_thr_st& out)
{
    return lastRecord(channel, &Channel::haveDnThr, &Channel::lastDnThr, out);
}

bool lastDnTime(int channel, dn_time_st& out)
{
    return lastRecord(channel, &Channel::haveDnTime, &Channel::lastDnTime, out);
}

bool lastSensorCheck(int channel, ia_sensor_check_st& out)
{
    return lastRecord(channel, &Channel::haveSensorCheck, &Channel::lastSensorCheck, out);
}

std::vector<CallRecord> callLog()
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    return s.logLocked();
}

std::vector<CallRecord> takeCallLog()
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    std::vector<CallRecord> out = s.logLocked();
    s.clearLogLocked();
    return out;
}

void clearCallLog()
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    s.clearLogLocked();
}

size_t countCalls(int channel, int cmd, int option)
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    return s.countLocked(channel, cmd, option);
}

bool copyState(int channel, ProcessorState& out)
{
    return withChannel(channel, [&](Simulator& s, Channel& ch) {
        out.values.clear();
        for (size_t i = 0; i < kCommandCount; ++i) {
            if (holdsValue(static_cast<int>(i)))
                out.values[kCommands[i].cmd] = ch.values[i];
        }
        out.light = ch.light;
        out.night = s.dayNightStateLocked(ch) != 0;
        out.values[IA_CMD_DN_STATE] = out.night ? 1 : 0;
        return true;
    });
}

}  // namespace sensordll_sim

extern "C" SENSOR_PLATFORM_API const sensordll_sim::Controls* sensordll_sim_controls()
{
    static const sensordll_sim::Controls s_controls = {
        sensordll_sim::setLightLevel, sensordll_sim::injectFailure, sensordll_sim::injectDelay,
        sensordll_sim::clearFailures, sensordll_sim::takeCallLog, sensordll_sim::copyState};
    return &s_controls;
}

extern "C" SENSOR_PLATFORM_API int ia_ioctrl_v2(int channel, ia_cmd_e cmd, int option, void* value)
{
    sensordll_sim::Simulator& s = sensordll_sim::sim();
    std::unique_lock<std::mutex> lock(s.m_mutex);
    int nDelayMs = s.takeDelay(channel, static_cast<int>(cmd), option);
    if (nDelayMs > 0) {
        // A slow command keeps its own caller waiting, not the other
        // channels' calls nor the control API.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(nDelayMs));
        lock.lock();
    }
    return s.call(channel, static_cast<int>(cmd), option, value);
}

