#ifndef SENSOR_TESTS_SUPPORT_CONTROLLERHARNESS_H
#define SENSOR_TESTS_SUPPORT_CONTROLLERHARNESS_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RecordingVideoModule.h"
#include "SampleTree.h"
#include "TestAccess.h"
#include "TestRoot.h"
#include "sensorcontroller/ISensorController.h"

namespace sensortest {

// A row or a file's records as (key, value) pairs.
using Records = std::vector<std::pair<u32, s32>>;

// One controller as a host runs it: a fresh root holding the sample tree of
// one machine, the simulated processor back at its defaults, a recording
// video module, and the sample module configuration of that machine.
class ControllerHarness {
public:
    explicit ControllerHarness(const std::string& machine = "box");
    ~ControllerHarness();  // uinit (harmless when not initialised)

    // Constructs the controller (after any file set-up of the test), gives it
    // its channel and, unless told otherwise, the video module.
    ISensorController& create(int channel = 1, bool withVideo = true);
    // create() when not done yet, then init with the machine's module
    // configuration (or the one given).
    bool start();
    bool start(const ModuleConfigure& module);

    ISensorController& controller() { return *m_controller; }
    ISensorControllerTestAccess access() { return ISensorControllerTestAccess(*m_controller); }
    const ModuleConfigure& module() const { return m_module; }
    // The processor channel of the controller (camera number - 1).
    int simChannel() { return access().cameraID() - 1; }

    // A scheme row as it stands now.
    Records row(u32 scheme);
    u32 schemeSum() { return access().sysConf().nSchemeSum; }
    // The records of a parameter file below the root.
    Records fileRecords(const std::string& cameraPath) const;
    std::string schemeFile(int scheme);

    TestRoot root;
    RecordingVideoModule video;

private:
    std::string m_machine;
    ModuleConfigure m_module;
    std::unique_ptr<ISensorController> m_controller;
};

// The sample module configuration of a machine: the first module of the
// sample file for its hardware model and code.
ModuleConfigure sampleModule(const TestRoot& root);

// Sets on one processor channel since the call log was last cleared, as
// (command, value), in order.
std::vector<std::pair<int, s32>> sentSets(int simChannel);
// The local time the platform reports ("HH:MM"), for the schedule.
void setClock(const char* hhmm);

// The value of the first record with the key; a test failure when there is none.
s32 valueOf(const Records& records, u32 key);

}  // namespace sensortest

#endif
