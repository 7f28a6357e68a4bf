#ifndef SENSOR_TESTS_SUPPORT_HOSTHARNESS_H
#define SENSOR_TESTS_SUPPORT_HOSTHARNESS_H

#include <memory>
#include <string>
#include <vector>

#include "RecordingVideoModule.h"
#include "SampleTree.h"
#include "TestAccess.h"
#include "TestRoot.h"
#include "sensorcontroller/ISensorController.h"

namespace sensortest {

// A video module that remembers where each notification fell among the
// processor calls, so a test sees both sides in the order they happened.
class SequencedVideoModule : public RecordingVideoModule {
public:
    int notifySensorParam(int channel, int key, int value) const override;

    // "P <cmd>/<option>=<first word>" for processor calls and
    // "V <key>=<value>" for notifications, oldest first, since the last
    // clearEvents().
    std::vector<std::string> events() const;
    void clearEvents();

private:
    mutable std::vector<size_t> m_marks;  // processor calls logged before each notification
};

struct HostSetup {
    std::string machine = "box";
    int channel = 1;
    std::string detail = "(max_scheme=4)";
};

// A controller driven as a host drives it, in a fresh root holding the
// sample device tree, against a freshly reset simulator: construct,
// setChannelID, setVideoStreamModule, init; uinit when destroyed. The
// worker is stopped after init so that nothing but the test applies
// settings, and the simulator's log and the video log start empty.
class HostHarness {
public:
    explicit HostHarness(const HostSetup& setup = HostSetup());
    ~HostHarness();
    HostHarness(const HostHarness&) = delete;
    HostHarness& operator=(const HostHarness&) = delete;

    ISensorController& controller() { return *m_pController; }
    ISensorControllerTestAccess& access() { return *m_pAccess; }
    SequencedVideoModule& video() { return m_video; }
    const TestRoot& root() const { return m_root; }
    bool initialised() const { return m_bInit; }

    // The current scheme's stored value of a key (false when the row lacks it).
    bool stored(u32 key, s32& value);
    bool storedIn(u32 scheme, u32 key, s32& value);
    // Forgets every processor call and notification so far.
    void clearLogs();

private:
    TestRoot m_root;
    SequencedVideoModule m_video;
    std::unique_ptr<ISensorController> m_pController;
    std::unique_ptr<ISensorControllerTestAccess> m_pAccess;
    bool m_bInit = false;
};

}  // namespace sensortest

#endif
