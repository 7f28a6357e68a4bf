#ifndef SENSOR_TESTS_SUPPORT_HOSTHARNESS_H
#define SENSOR_TESTS_SUPPORT_HOSTHARNESS_H

#include <stddef.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingVideoModule.h"
#include "SampleTree.h"
#include "TestAccess.h"
#include "TestRoot.h"
#include "sensorcontroller/ISensorController.h"

namespace sensortest {

// A row or a file's records as (key, value) pairs.
using Records = std::vector<std::pair<u32, s32>>;
// Processor sets as (command, value), oldest first.
using Sets = std::vector<std::pair<int, s32>>;
// Processor calls and notifications as SequencedVideoModule::events() writes them.
using Events = std::vector<std::string>;

// Light levels on either side of the simulated processor's day/night thresholds.
const s32 kNightLight = 10;
const s32 kDayLight = 100;

// A video module that remembers where each notification fell among the
// processor calls, so a test sees both sides in the order they happened.
class SequencedVideoModule : public RecordingVideoModule {
public:
    int notifySensorParam(int channel, int key, int value) const override;

    // "P <cmd>/<option>=<first word>" for processor calls and
    // "V <key>=<value>" for notifications, oldest first, since the last
    // clearEvents().
    Events events() const;
    void clearEvents();

private:
    mutable std::mutex m_marksMutex;
    mutable std::vector<size_t> m_marks;  // processor calls logged before each notification
};

// Whether the sensor thread keeps running after init. Stopped, nothing but
// the test talks to the processor; it runs scheme passes itself
// (sensorThread() on the test thread).
enum class Worker { Stopped, Running };

// How a test wants its controller. Fields or chained setters:
// HostSetup().onMachine("lpr").withSampleModule().workerRunning().
struct HostSetup {
    std::string machine = "box";  // the sample machine information installed
    int channel = 1;              // given to setChannelID
    bool video = true;            // hand the video module over before init
    // init gets a module made of detail and moduleId, or with sampleModule
    // the machine's module at sampleModuleIndex (the first by default) in the
    // sample module configuration.
    std::string detail = "(max_scheme=4)";
    int moduleId = 1;
    bool sampleModule = false;
    size_t sampleModuleIndex = 0;
    bool init = true;                 // false: constructed only, for set-up before start()
    Worker worker = Worker::Stopped;  // after every start()
    bool clearLogs = true;            // processor and video logs emptied after every start()

    HostSetup& onMachine(const std::string& name)
    {
        machine = name;
        return *this;
    }
    HostSetup& onChannel(int id)
    {
        channel = id;
        return *this;
    }
    HostSetup& withDetail(const std::string& text)
    {
        detail = text;
        return *this;
    }
    HostSetup& withSampleModule(size_t index = 0)
    {
        sampleModule = true;
        sampleModuleIndex = index;
        return *this;
    }
    HostSetup& withoutVideo()
    {
        video = false;
        return *this;
    }
    HostSetup& createOnly()
    {
        init = false;
        return *this;
    }
    HostSetup& workerRunning()
    {
        worker = Worker::Running;
        return *this;
    }
    HostSetup& keepingLogs()
    {
        clearLogs = false;
        return *this;
    }
};

// A controller driven as a host drives it, in a fresh root holding the
// sample device tree (with the parameter folder), against a freshly reset
// simulator: construct, setChannelID, setVideoStreamModule, then (unless
// createOnly) init; uinit when destroyed.
class HostHarness {
public:
    explicit HostHarness(const HostSetup& setup = HostSetup());
    ~HostHarness();
    HostHarness(const HostHarness&) = delete;
    HostHarness& operator=(const HostHarness&) = delete;

    // init with the setup's module (or the one given), then the setup's
    // worker and log rules. False when init fails or the worker does not stop.
    bool start();
    bool start(const ModuleConfigure& module);
    bool initialised() const { return m_bStarted; }  // the last start() succeeded

    ISensorController& controller() { return *m_pController; }
    ISensorControllerTestAccess& access() { return *m_pAccess; }
    SequencedVideoModule& video() { return m_video; }
    const TestRoot& root() const { return m_root; }
    // The processor channel of the controller (camera number - 1).
    int simChannel() const { return m_pAccess->cameraID() - 1; }

    // --- Rows (user rows 0 .. schemeSum()-1, then the factory row).
    u32 schemeSum() const { return m_pAccess->sysConf().nSchemeSum; }
    // A scheme row as it stands now (empty when there is none).
    Records row(u32 scheme) const;
    // The first record of the key in a row, to read or change in place; null when absent.
    KeyVal* recordIn(u32 scheme, u32 key) const;
    KeyVal* currentRecord(u32 key) const;
    // A row's value of a key; false when the row lacks it.
    bool storedIn(u32 scheme, u32 key, s32& value) const;
    bool stored(u32 key, s32& value) const;

    // --- Files below the root.
    Records fileRecords(const std::string& cameraPath) const;
    // The parameter file of a scheme for this controller's channel.
    std::string schemeFile(int scheme) const;

    // --- Calls on this controller's processor channel since the log was last cleared.
    Sets setsInOrder() const;
    std::vector<s32> valuesSet(int cmd) const;  // the values set with one command, in order
    size_t setCount(int cmd) const;
    s32 processorValue(int cmd) const;  // the simulator's current value; a test failure if unknown
    // Forgets every processor call and notification so far.
    void clearLogs();

    // Waits (15 s at most) until the controller's current scheme is the one
    // given, as the running worker switches; the scheme last seen.
    int waitForScheme(int scheme);

private:
    HostSetup m_setup;
    TestRoot m_root;
    SequencedVideoModule m_video;
    ModuleConfigure m_module;
    std::unique_ptr<ISensorController> m_pController;
    std::unique_ptr<ISensorControllerTestAccess> m_pAccess;
    bool m_bStarted = false;
};

// A gtest fixture with one harness of the given setup per test: SetUp
// builds it (and stops the test when init fails), TearDown destroys it and
// leaves the simulator at its defaults.
class HostTest : public ::testing::Test {
protected:
    explicit HostTest(const HostSetup& setup = HostSetup()) : m_setup(setup) {}
    void SetUp() override;
    void TearDown() override;
    // A fresh harness of another setup in place of the current one.
    void restart(const HostSetup& setup);

    ISensorController& controller() { return m_h->controller(); }

    // The processor channel of a channel-1 controller, as the default setup has.
    static constexpr int kChannel = 0;

    std::unique_ptr<HostHarness> m_h;

private:
    HostSetup m_setup;
};

// Every processor call, on any channel, since the log was last cleared.
size_t processorCalls();
// The local time the platform reports ("HH:MM"), for the schedule; each
// harness clears it when it starts and when it ends.
void setClock(const char* hhmm);
// The value of the first record with the key; a test failure when there is none.
s32 valueOf(const Records& records, u32 key);

}  // namespace sensortest

#endif
