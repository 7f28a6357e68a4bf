/*
 * Merges the simulator's call records and the controller's video notifications into one sequence
 * of events, and turns an event into a line of text or a JSON object. CallLog's public methods
 * take m_mutex and then drain the simulator through collectLocked, so a mark or a read takes in
 * the calls logged up to that moment. A position counts from the start of the log: it is m_dropped
 * plus the event's index in m_events. Callers take a mark, let calls happen, and then read them
 * with since or erase them with dropSince.
 */
#include "device/CallLog.h"

#include <algorithm>

#include "cli/Names.h"
#include "device/Processor.h"

namespace sensorctl {
namespace {

const char* optionName(int option)
{
    switch (option) {
    case IA_CMD_OPT_SET:
        return "set";
    case IA_CMD_OPT_GET:
        return "get";
    case IA_CMD_OPT_GET_PARAM_RNAGE:
        return "range";
    case IA_CMD_OPT_CORRECT_PARAM:
        return "correct";
    case IA_CMD_OPT_GET_EXEC_STATUS:
        return "status";
    default:
        return "option";
    }
}

// Commands of the processor that carry no key of the map.
struct NamedCommand {
    int command;
    const char* name;
};
const NamedCommand kProcessorCommands[] = {
    {IA_CMD_DN_STATE, "dn_state"},
    {IA_CMD_CAMERA_VERSION, "camera_version"},
    {IA_CMD_PTZ_RUN_STATE, "ptz_run_state"},
    {IA_CMD_AF_STATISTIC, "af_statistic"},
    {IA_CMD_SENSOR_CHECK, "sensor_check"},
    {IA_CMD_DYNAMIC_PARAMS_CMDS_GET, "dynamic_params_cmds"},
    {KEY_WDR_SWITCH_STATE, "wdr_switch_state"},
};

// Looks a number up as a map key, for notifications; commandName looks it up as a processor
// command. Both fall back on kProcessorCommands and then on an empty string, which titled prints
// as "command N".
std::string keyName(int key)
{
    if (const SensorKeyInfo* row = findSensorKey(static_cast<u32>(key)))
        return shortName(*row);
    for (const NamedCommand& named : kProcessorCommands)
        if (named.command == key)
            return named.name;
    return "";
}

std::string titled(const std::string& name, int number)
{
    return name.empty() ? "command " + std::to_string(number) : name + " (" + std::to_string(number) + ")";
}

}  // namespace

std::string commandName(int command)
{
    if (const SensorKeyInfo* row = findSensorKeyByCommand(static_cast<u32>(command)))
        return shortName(*row);
    for (const NamedCommand& named : kProcessorCommands)
        if (named.command == command)
            return named.name;
    return "";
}

void CallLog::collect()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    collectLocked();
}

// The caller holds m_mutex, which is not recursive, so this must not lock it again.
void CallLog::collectLocked()
{
    for (const sensordll_sim::CallRecord& record : Processor::current().takeCallLog()) {
        CallEvent event;
        event.channel = record.channel;
        event.command = record.cmd;
        event.option = record.option;
        event.result = record.result;
        event.hasValue = record.hasValue;
        event.value = record.value;
        // The count is capped at the size of the record's array, so a larger wordCount cannot read
        // past its end.
        event.words.assign(record.words, record.words + std::min<u32>(record.wordCount, sensordll_sim::kRecordWordsMax));
        m_events.push_back(std::move(event));
    }
    trimLocked();
}

void CallLog::noteVideo(int channel, int key, int value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The calls made before the notification come first.
    collectLocked();
    CallEvent event;
    event.kind = CallEvent::Kind::Video;
    event.channel = channel;
    event.command = key;
    event.hasValue = true;
    event.value = value;
    m_events.push_back(std::move(event));
    trimLocked();
}

// Keeps the newest kKeep events. With 20003 held, the first 3 go and m_dropped grows by 3, so the
// event at index 3 moves to index 0 and its position stays the same.
void CallLog::trimLocked()
{
    if (m_events.size() <= kKeep)
        return;
    size_t excess = m_events.size() - kKeep;
    m_events.erase(m_events.begin(), m_events.begin() + static_cast<long>(excess));
    m_dropped += excess;
}

size_t CallLog::mark()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    collectLocked();
    return m_dropped + m_events.size();
}

std::vector<CallEvent> CallLog::since(size_t mark)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    collectLocked();
    // A mark becomes an index by taking off what was trimmed: mark 20010 with 15 dropped starts at
    // index 19995. A mark older than the oldest event held starts at index 0, and the trimmed
    // events are left out.
    size_t first = mark > m_dropped ? mark - m_dropped : 0;
    if (first >= m_events.size())
        return {};
    return std::vector<CallEvent>(m_events.begin() + static_cast<long>(first), m_events.end());
}

// Erases whatever was logged after the mark, notifications and other threads' calls included.
// m_dropped stays as it is, so the freed positions are given to the next events.
void CallLog::dropSince(size_t mark)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    collectLocked();
    size_t first = mark > m_dropped ? mark - m_dropped : 0;
    if (first < m_events.size())
        m_events.erase(m_events.begin() + static_cast<long>(first), m_events.end());
}

std::string describeCall(const CallEvent& event)
{
    if (event.kind == CallEvent::Kind::Video)
        return "notify " + titled(keyName(event.command), event.command) + " = " + std::to_string(event.value) +
               " (video channel " + std::to_string(event.channel) + ")";

    std::string text = std::string(optionName(event.option)) + " " + titled(commandName(event.command), event.command);
    bool ok = event.result == 0;
    switch (event.option) {
    case IA_CMD_OPT_SET:
    case IA_CMD_OPT_CORRECT_PARAM:
        if (event.hasValue)
            text += " = " + std::to_string(event.value);
        break;
    case IA_CMD_OPT_GET_PARAM_RNAGE:
        // The words follow the processor's range answer: word 1 is the default and word 4 the
        // number of values, so at least five are needed.
        if (ok && event.words.size() >= 5)
            text += ": " + std::to_string(event.words[4]) + " values, default " + std::to_string(event.words[1]);
        break;
    default:
        if (ok && event.hasValue)
            text += " -> " + std::to_string(event.value);
        break;
    }
    // Processor channels count from 0 and are shown from 1; a notification's video channel is
    // printed as it came.
    text += " on channel " + std::to_string(event.channel + 1);
    if (!ok)
        text += ": refused (" + std::to_string(event.result) + ")";
    return text;
}

json callJson(const CallEvent& event)
{
    json out;
    if (event.kind == CallEvent::Kind::Video) {
        out["kind"] = "notify";
        out["video_channel"] = event.channel;
        out["key"] = event.command;
        out["name"] = keyName(event.command);
        out["value"] = event.value;
        return out;
    }
    out["kind"] = optionName(event.option);
    out["channel"] = event.channel + 1;
    out["command"] = event.command;
    out["name"] = commandName(event.command);
    if (event.hasValue)
        out["value"] = event.value;
    // Value and words are left out when the record had none, so a reader must not expect them in
    // each object.
    if (!event.words.empty())
        out["words"] = event.words;
    out["result"] = event.result;
    return out;
}

}  // namespace sensorctl
