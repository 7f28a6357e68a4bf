/*
 * Answers processor calls from in-memory state. A call passes through the dispatcher, which
 * settles channel, injected failure, option, command and pointer in that order before handing over
 * to the set, get, range or correct handler, and the outcome then goes into a ring log. The
 * handlers share per-channel state: values indexed by command row, ranges keyed by command number,
 * and a day/night flag that moves only when the state is read. Nothing here takes the mutex, so
 * the caller must hold it around each call.
 */
#include "SimProcessor.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>

namespace sensordll_sim {
namespace {

const char kDefaultVersionText[] = "SIMISP V2.3.1 build 20240115";
const size_t kCheckRegisterMax = 64;  // registers of the sensor check bank
const size_t kFailureMax = 256;       // injected failures (and delays) held at once

// Day/night mode values of command 144.
enum : s32 { kDnModeDay = 1, kDnModeNight = 2 };

const int kCmdDnMode = 144;
const int kCmdDnThrD2n = 145;
const int kCmdDnThrN2d = 146;
const int kCmdDnSensitivity = 154;
// First of four consecutive commands; the set handler adds 1 to 3 to reach the others, in the
// order of the time record's fields.
const int kCmdDnTimeFirst = 149;

}  // namespace

// The arguments are not interchangeable: only the first can be a wildcard. matches(kAny, 3) holds,
// while matches(3, kAny) does not.
bool matches(int pattern, int value)
{
    return kAny == pattern || pattern == value;
}

Simulator::Simulator()
{
    for (size_t i = 0; i < kCommandCount; ++i)
        m_rowOf[kCommands[i].cmd] = i;
    // The ring gets its full size once, because appending writes by index and clearing only resets
    // the two counters.
    m_log.resize(kCallLogCapacity);
    resetLocked();
}

void Simulator::resetLocked()
{
    for (Channel& ch : m_channels) {
        // Assigning a fresh channel also drops the failAll switch, the check registers, the last
        // records and the night flag, so only table-driven contents need filling in below.
        ch = Channel();
        ch.values.resize(kCommandCount);
        ch.execStatus.assign(kCommandCount, 0);
        for (size_t i = 0; i < kCommandCount; ++i)
            ch.values[i] = kCommands[i].initial;
        for (const RangeRow& row : rangeTable()) {
            Range& range = ch.ranges[row.cmd];
            range.type = row.type;
            range.defaultValue = row.defaultValue;
            range.items = row.items;
            range.reportedCount = static_cast<u32>(row.items.size());
            if (row.dynamic)
                ch.dynamicCmds.push_back(static_cast<u32>(row.cmd));
        }
        // Kept apart from the list itself so that the count reported by 4112 can differ from the
        // entries held.
        ch.dynamicReported = static_cast<u32>(ch.dynamicCmds.size());
        ch.versionText = kDefaultVersionText;
    }
    m_failures.clear();
    m_delays.clear();
    clearLogLocked();
}

Channel* Simulator::channel(int ch)
{
    return ch >= 0 && ch < kChannelCount ? &m_channels[ch] : nullptr;
}

int Simulator::row(int cmd) const
{
    std::map<int, size_t>::const_iterator it = m_rowOf.find(cmd);
    return it == m_rowOf.end() ? -1 : static_cast<int>(it->second);
}

// The command must be in the table: row() answers -1 for an unknown one, which the cast would turn
// into a huge index. The reference stays tied to the channel's vector, so a reset ends its use.
s32& Simulator::value(Channel& ch, int cmd)
{
    return ch.values[static_cast<size_t>(row(cmd))];
}

// Wraps dispatch() with logging, so refused and injected calls are recorded too. Pending delays
// are not looked at here; takeDelay() is a separate step for the caller.
int Simulator::call(int chIndex, int cmd, int option, void* pValue)
{
    CallRecord rec;
    memset(&rec, 0, sizeof(rec));
    rec.channel = chIndex;
    rec.cmd = cmd;
    rec.option = option;
    int nRow = row(cmd);
    bool bKnownOption = option >= IA_CMD_OPT_SET && option <= IA_CMD_OPT_GET_EXEC_STATUS;
    size_t nWords = 0;
    bool bRecord = false;
    // The payload lookup indexes kCommands, so it needs a known row. Otherwise nWords stays 0 and
    // capture() leaves the record without a value.
    if (pValue && nRow >= 0 && bKnownOption)
        nWords = payloadWords(kCommands[nRow], option, bRecord);
    bool bInput = IA_CMD_OPT_SET == option || IA_CMD_OPT_CORRECT_PARAM == option;
    // Sets and corrections are captured before dispatch because a correction overwrites the
    // caller's word; the log must show what was sent.
    if (bInput)
        capture(rec, pValue, nWords, bRecord);
    rec.result = dispatch(chIndex, cmd, nRow, option, pValue);
    // Values read back exist only after success. On a failed get the caller's buffer may hold
    // anything, so it is not logged.
    if (!bInput && 0 == rec.result)
        capture(rec, pValue, nWords, bRecord);
    appendLog(rec);
    return rec.result;
}

void Simulator::appendLog(const CallRecord& rec)
{
    // When the ring is full this slot is the oldest record. With start 0 and size 4096 the index
    // is 4096 % 4096 = 0, so slot 0 is overwritten and the start then moves to 1.
    m_log[(m_logStart + m_logSize) % kCallLogCapacity] = rec;
    if (m_logSize < static_cast<size_t>(kCallLogCapacity))
        ++m_logSize;
    else
        m_logStart = (m_logStart + 1) % kCallLogCapacity;
}

std::vector<CallRecord> Simulator::logLocked() const
{
    std::vector<CallRecord> out;
    out.reserve(m_logSize);
    for (size_t i = 0; i < m_logSize; ++i)
        out.push_back(m_log[(m_logStart + i) % kCallLogCapacity]);
    return out;
}

size_t Simulator::countLocked(int chIndex, int cmd, int option) const
{
    size_t n = 0;
    for (size_t i = 0; i < m_logSize; ++i) {
        const CallRecord& rec = m_log[(m_logStart + i) % kCallLogCapacity];
        if (matches(chIndex, rec.channel) && matches(cmd, rec.cmd) && matches(option, rec.option))
            ++n;
    }
    return n;
}

void Simulator::clearLogLocked()
{
    // The old records stay in the vector but are out of reach, since readers go by start and size.
    m_logStart = 0;
    m_logSize = 0;
}

bool Simulator::addFailure(const Failure& f)
{
    if (m_failures.size() >= kFailureMax)
        return false;
    m_failures.push_back(f);
    return true;
}

bool Simulator::addDelay(const Delay& d)
{
    if (m_delays.size() >= kFailureMax)
        return false;
    m_delays.push_back(d);
    return true;
}

// The first matching entry in order of injection decides, and the waits of several matches are not
// added up. Each match uses up one of a counted entry's remaining calls.
int Simulator::takeDelay(int chIndex, int cmd, int option)
{
    for (std::vector<Delay>::iterator it = m_delays.begin(); it != m_delays.end(); ++it) {
        if (!matches(it->channel, chIndex) || !matches(it->cmd, cmd) || !matches(it->option, option))
            continue;
        // Copied out first, because erasing the entry invalidates the iterator.
        int nMilliseconds = it->milliseconds;
        if (it->remaining > 0 && 0 == --it->remaining)
            m_delays.erase(it);
        return nMilliseconds;
    }
    return 0;
}

void Simulator::clearFailuresLocked()
{
    m_failures.clear();
    m_delays.clear();
    for (Channel& ch : m_channels)
        ch.failAll = 0;
}

// The answer only steers what is logged; the handlers copy their own record sizes. Range queries
// are settled first since their struct is the same for every command, while correct and status
// options carry a single word.
size_t Simulator::payloadWords(const CommandInfo& info, int option, bool& bRecord)
{
    bRecord = false;
    if (IA_CMD_OPT_GET_PARAM_RNAGE == option) {
        bRecord = true;
        return sizeof(ia_dynamic_params_attr_st) / sizeof(u32);
    }
    if (IA_CMD_OPT_SET != option && IA_CMD_OPT_GET != option)
        return 1;
    bool bSet = IA_CMD_OPT_SET == option;
    switch (info.payload) {
    case Payload::Word:
        return 1;
    case Payload::DnThr:
        // The same command carries a whole record on a set but just its own field on a get, so
        // only the set counts as a record.
        bRecord = bSet;
        return bSet ? sizeof(dn_thr_st) / sizeof(u32) : 1;
    case Payload::DnTime:
        bRecord = bSet;
        return bSet ? sizeof(dn_time_st) / sizeof(u32) : 1;
    case Payload::SensorCheck:
        bRecord = true;
        return sizeof(ia_sensor_check_st) / sizeof(u32);
    case Payload::CmdList:
        bRecord = !bSet;
        return bSet ? 0 : sizeof(dnaCmdList) / sizeof(u32);
    case Payload::VersionText:
        return 0;
    }
    return 0;
}

// Needs nWords to be truthful: with at least one word it reads four bytes from the pointer, and
// for a record up to kRecordWordsMax words, cutting off longer ones.
void Simulator::capture(CallRecord& rec, const void* pValue, size_t nWords, bool bRecord)
{
    if (!pValue || 0 == nWords)
        return;
    rec.hasValue = true;
    memcpy(&rec.value, pValue, sizeof(s32));
    if (bRecord) {
        size_t n = std::min(nWords, static_cast<size_t>(kRecordWordsMax));
        memcpy(rec.words, pValue, n * sizeof(s32));
        rec.wordCount = static_cast<u32>(n);
    }
}

bool Simulator::takeInjected(int chIndex, int cmd, int option, int& result)
{
    // The channel-wide switch comes before the list, so counted failures are not used up while it
    // is on.
    if (0 != m_channels[chIndex].failAll) {
        result = m_channels[chIndex].failAll;
        return true;
    }
    for (std::vector<Failure>::iterator it = m_failures.begin(); it != m_failures.end(); ++it) {
        if (!matches(it->channel, chIndex) || !matches(it->cmd, cmd) || !matches(it->option, option))
            continue;
        // An entry still letting calls through does not end the search, so a later matching entry
        // can fail this same call. With passing 2, two matching calls go by and the third gets the
        // result.
        if (it->passing > 0) {
            --it->passing;
            continue;
        }
        result = it->result;
        if (it->remaining > 0 && 0 == --it->remaining)
            m_failures.erase(it);
        return true;
    }
    return false;
}

int Simulator::dispatch(int chIndex, int cmd, int nRow, int option, void* pValue)
{
    Channel* pCh = channel(chIndex);
    // Must stay ahead of takeInjected(), which indexes m_channels without a bounds check.
    if (!pCh)
        return kErrChannel;
    int nInjected = 0;
    // Coming before the option and command checks, an injected failure can also answer calls that
    // would be refused anyway.
    if (takeInjected(chIndex, cmd, option, nInjected))
        return nInjected;
    if (option < IA_CMD_OPT_SET || option > IA_CMD_OPT_GET_EXEC_STATUS)
        return kErrArgument;
    if (nRow < 0)
        return kErrUnsupported;
    if (!pValue)
        return kErrArgument;
    Channel& ch = *pCh;
    const CommandInfo& info = kCommands[nRow];
    switch (option) {
    case IA_CMD_OPT_SET:
        return doSet(ch, info, static_cast<size_t>(nRow), pValue);
    case IA_CMD_OPT_GET:
        return doGet(ch, info, static_cast<size_t>(nRow), pValue);
    case IA_CMD_OPT_GET_PARAM_RNAGE:
        return doRange(ch, cmd, pValue);
    case IA_CMD_OPT_CORRECT_PARAM:
        return doCorrect(ch, cmd, pValue);
    default:
        // Only the execution status option is left here, as the range check above has turned away
        // everything else.
        memcpy(pValue, &ch.execStatus[static_cast<size_t>(nRow)], sizeof(s32));
        return 0;
    }
}

bool Simulator::isMinMax(const Range& range)
{
    // A min/max range with fewer than two items fails this test and so restricts nothing, which
    // also keeps items[0] and items[1] from being read when absent.
    return kMinMax == range.type && range.items.size() >= 2;
}

bool Simulator::allowed(const Range& range, s32 v)
{
    // An empty list therefore refuses every value, unlike a command with no range at all.
    if (kList == range.type)
        return std::find(range.items.begin(), range.items.end(), v) != range.items.end();
    if (isMinMax(range))
        return range.items[0] <= v && v <= range.items[1];
    return true;
}

bool Simulator::allowedFor(const Channel& ch, int cmd, s32 v)
{
    std::map<int, Range>::const_iterator it = ch.ranges.find(cmd);
    return it == ch.ranges.end() || allowed(it->second, v);
}

// Each field is held to the range of the command it belongs to, all before
// any is stored: a refused record changes nothing.
bool Simulator::storeFields(Channel& ch, const RecordField* fields, size_t count)
{
    // The check uses the signed reading of the unsigned field, the same form that is stored:
    // 0xFFFFFFFF is compared as -1.
    for (size_t i = 0; i < count; ++i)
        if (!allowedFor(ch, fields[i].cmd, static_cast<s32>(fields[i].value)))
            return false;
    for (size_t i = 0; i < count; ++i)
        value(ch, fields[i].cmd) = static_cast<s32>(fields[i].value);
    return true;
}

int Simulator::doSet(Channel& ch, const CommandInfo& info, size_t nRow, const void* pValue)
{
    if (info.readOnly)
        return kErrUnsupported;
    switch (info.payload) {
    case Payload::DnThr: {
        dn_thr_st st;
        // Copied into a local because a void pointer promises no alignment; the other handlers do
        // the same.
        memcpy(&st, pValue, sizeof(st));
        // The thresholds always travel together; the sensitivity alone.
        const RecordField thresholds[] = {{kCmdDnThrD2n, st.d2n_thr}, {kCmdDnThrN2d, st.n2d_thr}};
        const RecordField sensitivity[] = {{kCmdDnSensitivity, st.dn_sensitivity}};
        const bool bStored = kCmdDnSensitivity == info.cmd ? storeFields(ch, sensitivity, 1)
                                                           : storeFields(ch, thresholds, 2);
        if (!bStored)
            return kErrNotAllowed;
        // The whole record is remembered, including fields that were not stored: after a set of
        // 154 its thresholds appear here but not in the channel's values.
        ch.lastDnThr = st;
        ch.haveDnThr = true;
        return 0;
    }
    case Payload::DnTime: {
        dn_time_st st;
        memcpy(&st, pValue, sizeof(st));
        const RecordField times[] = {{kCmdDnTimeFirst, st.d2n_hour},
                                     {kCmdDnTimeFirst + 1, st.d2n_min},
                                     {kCmdDnTimeFirst + 2, st.n2d_hour},
                                     {kCmdDnTimeFirst + 3, st.n2d_min}};
        if (!storeFields(ch, times, 4))
            return kErrNotAllowed;
        ch.lastDnTime = st;
        ch.haveDnTime = true;
        return 0;
    }
    case Payload::SensorCheck: {
        ia_sensor_check_st st;
        memcpy(&st, pValue, sizeof(st));
        // A full bank still accepts writes to registers it already holds; only a new register
        // number is refused.
        if (ch.checkRegisters.size() >= kCheckRegisterMax && !ch.checkRegisters.count(st.param[0]))
            return kErrNotAllowed;
        ch.checkRegisters[st.param[0]] = st.param[2];
        ch.lastSensorCheck = st;
        ch.haveSensorCheck = true;
        return 0;
    }
    case Payload::Word: {
        s32 v;
        memcpy(&v, pValue, sizeof(v));
        if (!allowedFor(ch, info.cmd, v))
            return kErrNotAllowed;
        ch.values[nRow] = v;
        // There is no comparison with the previous value, so sending 1 twice to a lens button
        // moves the motor two steps. For commands that are not buttons stepMotor() finds no entry
        // and returns.
        if (1 == v)
            stepMotor(ch, info.cmd);
        return 0;
    }
    case Payload::VersionText:
    case Payload::CmdList:
        break;
    }
    return kErrUnsupported;
}

void Simulator::stepMotor(Channel& ch, int cmd)
{
    const MotorStep* pStep = std::find_if(kMotorSteps, kMotorSteps + kMotorStepCount,
                                          [cmd](const MotorStep& step) { return step.cmd == cmd; });
    if (pStep == kMotorSteps + kMotorStepCount)
        return;
    std::map<int, Range>::const_iterator it = ch.ranges.find(pStep->positionCmd);
    if (it == ch.ranges.end())
        return;  // a travel it does not know: the motor stays
    const Range& range = it->second;
    s32& position = value(ch, pStep->positionCmd);
    const bool bUp = pStep->step > 0;
    if (isMinMax(range)) {
        // Widened to 64 bits so that a position near the s32 limits cannot overflow before it is
        // clamped to the bounds.
        int64_t target = static_cast<int64_t>(position) + pStep->step;
        target = std::max<int64_t>(range.items[0], std::min<int64_t>(range.items[1], target));
        position = static_cast<s32>(target);
    } else if (kList == range.type) {
        // The nearest item past the position, if there is one that way.
        const s32 from = position;
        for (s32 item : range.items) {
            const bool bBeyond = bUp ? item > from : item < from;
            if (bBeyond && (position == from || (bUp ? item < position : item > position)))
                position = item;
        }
    }
}

int Simulator::doGet(Channel& ch, const CommandInfo& info, size_t nRow, void* pValue)
{
    switch (info.payload) {
    case Payload::VersionText: {
        char buf[kVersionTextSize];  // kVersionTextSize bytes, the caller's buffer size
        memset(buf, 0, sizeof(buf));
        // A text of 49 characters leaves the final zero byte in place; one of 50 fills the buffer
        // with no terminator.
        memcpy(buf, ch.versionText.data(), std::min(ch.versionText.size(), sizeof(buf)));
        memcpy(pValue, buf, sizeof(buf));
        return 0;
    }
    case Payload::SensorCheck: {
        ia_sensor_check_st st;
        // The record is input as well as output: param[0] picks the register, and the other fields
        // go back as they came.
        memcpy(&st, pValue, sizeof(st));
        // Looked up with find() rather than operator[], so reading an unknown register does not
        // take a place in the limited bank.
        std::map<s32, s32>::const_iterator it = ch.checkRegisters.find(st.param[0]);
        st.result = it == ch.checkRegisters.end() ? 0 : it->second;
        memcpy(pValue, &st, sizeof(st));
        ch.lastSensorCheck = st;
        ch.haveSensorCheck = true;
        return 0;
    }
    case Payload::CmdList: {
        dnaCmdList list;
        memset(&list, 0, sizeof(list));
        list.cmd_cnt = ch.dynamicReported;
        for (size_t i = 0; i < ch.dynamicCmds.size() && i < static_cast<size_t>(IA_DNA_CMD_MAX); ++i)
            list.cmd_list[i] = ch.dynamicCmds[i];
        memcpy(pValue, &list, sizeof(list));
        return 0;
    }
    case Payload::Word:
    case Payload::DnThr:
    case Payload::DnTime:
        break;
    }
    // The computed state is written back to the value table, so a later direct look at the value
    // sees the last state read.
    if (IA_CMD_DN_STATE == info.cmd)
        ch.values[nRow] = dayNightState(ch);
    memcpy(pValue, &ch.values[nRow], sizeof(s32));
    return 0;
}

// The flag is remembered between reads, and a forced mode sets it too, so automatic mode carries
// on from the forced state. With thresholds 30 and 60, light 29 turns day into night, 45 keeps it
// night and 61 brings day back; exactly 30 or 60 changes nothing.
s32 Simulator::dayNightState(Channel& ch)
{
    s32 nMode = value(ch, kCmdDnMode);
    if (kDnModeDay == nMode) {
        ch.night = false;
    } else if (kDnModeNight == nMode) {
        ch.night = true;
    } else {
        int64_t light = ch.light;
        // Read as unsigned and widened, so a threshold with its top bit set counts as a large
        // level, not a negative one.
        int64_t d2n = static_cast<u32>(value(ch, kCmdDnThrD2n));
        int64_t n2d = static_cast<u32>(value(ch, kCmdDnThrN2d));
        if (!ch.night && light < d2n)
            ch.night = true;
        else if (ch.night && light > n2d)
            ch.night = false;
    }
    return ch.night ? 1 : 0;
}

int Simulator::doRange(Channel& ch, int cmd, void* pValue)
{
    std::map<int, Range>::const_iterator it = ch.ranges.find(cmd);
    if (it == ch.ranges.end())
        return kErrUnsupported;
    const Range& range = it->second;
    ia_dynamic_params_attr_st st;
    memset(&st, 0, sizeof(st));
    st.type = range.type;
    st.default_val = range.defaultValue;
    // This is the reported count, which may be larger than the number of items copied below.
    st.items_cnt = range.reportedCount;
    for (size_t i = 0; i < range.items.size() && i < static_cast<size_t>(IA_DNA_ITEM_MAX); ++i)
        st.item[i] = range.items[i];
    memcpy(pValue, &st, sizeof(st));
    return 0;
}

int Simulator::doCorrect(Channel& ch, int cmd, void* pValue)
{
    std::map<int, Range>::const_iterator it = ch.ranges.find(cmd);
    // A command without a range accepts any value, so there is nothing to correct and the call
    // succeeds.
    if (it == ch.ranges.end())
        return 0;
    const Range& range = it->second;
    s32 v;
    memcpy(&v, pValue, sizeof(v));
    if (allowed(range, v))
        return 0;
    s32 best = v;
    if (isMinMax(range)) {
        // The value is already known to be outside, so if it is not below the lower bound it must
        // be above the upper one.
        best = v < range.items[0] ? range.items[0] : range.items[1];
    } else if (kList == range.type && !range.items.empty()) {
        best = range.items.front();
        int64_t bestDist = -1;
        for (s32 item : range.items) {
            // The difference of two s32 values can exceed 32 bits, hence the wider type. For 40 in
            // the list 10, 30, 50 both 30 and 50 are 10 away, and the tie goes to 30 whatever the
            // list order.
            int64_t dist = static_cast<int64_t>(item) - v;
            if (dist < 0)
                dist = -dist;
            if (bestDist < 0 || dist < bestDist || (dist == bestDist && item < best)) {
                best = item;
                bestDist = dist;
            }
        }
    }
    memcpy(pValue, &best, sizeof(best));
    return 0;
}

Simulator& sim()
{
    // Initialisation of a local static runs once even when several threads arrive together, so the
    // constructor can fill the state without the mutex.
    static Simulator* s_pSim = new Simulator;
    return *s_pSim;
}

}  // namespace sensordll_sim
