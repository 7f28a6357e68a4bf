#ifndef SENSORCTL_CALLLOG_H
#define SENSORCTL_CALLLOG_H

// Every processor call and video notification of the session, in the order
// they happened, with names: what `log` prints and `watch` streams. The
// simulator's own log is drained into this one, which has no size limit
// beyond what the tool keeps (the oldest are dropped past kKeep).

#include <stddef.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "cli/Output.h"
#include "sensorcontroller/ISensorController.h"

namespace sensorctl {

struct CallEvent {
    enum class Kind { Processor, Video };
    Kind kind = Kind::Processor;
    int channel = 0;  // the processor's (0-based) or the video side's channel
    int command = 0;  // the processor command, or the key notified
    int option = 0;   // IA_CMD_OPT_*; unused for notifications
    int result = 0;
    bool hasValue = false;
    s32 value = 0;
    std::vector<s32> words;  // a record's words (thresholds, times, ranges)
};

class CallLog {
public:
    enum : size_t { kKeep = 20000 };

    // Moves the calls the simulator logged since the last collect into the log.
    void collect();
    // A notification from the controller to the video side (any thread).
    void noteVideo(int channel, int key, int value);

    // A position to read from later: every event after it is newer.
    size_t mark();
    // The events after a mark, oldest first.
    std::vector<CallEvent> since(size_t mark);
    // Forgets the events after a mark (calls the tool made for itself).
    void dropSince(size_t mark);

private:
    void collectLocked();
    void trimLocked();

    std::mutex m_mutex;
    std::deque<CallEvent> m_events;  // a deque: trimming the oldest costs what it drops, not the whole log
    size_t m_dropped = 0;  // events trimmed from the front, so marks stay valid
};

// "set brightness (34) = 60 on channel 1", "notify mirror (2384) = 1 ...".
std::string describeCall(const CallEvent& event);
json callJson(const CallEvent& event);
// The name of a processor command: the map key it carries, or the
// processor's own command name; empty when unknown.
std::string commandName(int command);

}  // namespace sensorctl

#endif
