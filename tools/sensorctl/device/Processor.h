#ifndef SENSORCTL_PROCESSOR_H
#define SENSORCTL_PROCESSOR_H

// The image-processor library the tool drives, loaded by name: the
// simulator (libsensordll) unless SENSORCTL_PROCESSOR names another, such
// as a board's own processor library. The tool defines ia_ioctrl_v2 itself,
// as a host may, and forwards every call of the controller to the loaded
// library's entry. What only the simulator has (the light the day/night
// state follows, injected faults and delays, its call log) is looked up in
// the loaded library and reported as absent when it is not there.

#include <string>
#include <vector>

#include "sensorcontroller/sim/SensorDllSim.h"

namespace sensorctl {

class Processor {
public:
    // The library named by SENSORCTL_PROCESSOR, or the simulator: a path,
    // or a file name looked up as the dynamic loader does.
    static std::string chosenName();
    // Loads the library once, before any controller is made; LibraryError
    // when it cannot be loaded or has no ia_ioctrl_v2. A second call keeps
    // the library already loaded.
    static void load(const std::string& name);
    // The loaded library (the simulator loaded first if none was).
    static Processor& current();

    const std::string& name() const { return m_name; }
    // The simulator's controls are there.
    bool simulated() const { return m_controls != nullptr; }
    // "the processor library NAME is not the simulator": why a simulated
    // part is absent, for error lines.
    std::string absentBecause() const;

    // Each false (nothing done) when the library is not the simulator.
    bool setLightLevel(int channel, s32 level) const;
    bool injectFailure(int channel, int cmd, int option, int result, int times) const;
    bool injectDelay(int channel, int cmd, int option, int milliseconds, int times) const;
    bool clearFailures() const;
    // The calls the simulator logged since the last take; empty otherwise.
    std::vector<sensordll_sim::CallRecord> takeCallLog() const;
    // What the simulator is doing on a channel, which its picture is drawn from.
    bool copyState(int channel, sensordll_sim::ProcessorState& out) const;

    // The processor channel of this thread's last call (-1: none since
    // forgotten), whatever the library: what a probe controller talks on.
    static int lastChannel();
    static void forgetLastChannel();
    static void noteChannel(int channel);

    using Entry = int (*)(int channel, ia_cmd_e cmd, int option, void* value);
    Entry entry() const { return m_entry; }

private:
    Processor(const std::string& name, Entry entry, const sensordll_sim::Controls* controls);

    std::string m_name;
    Entry m_entry;
    const sensordll_sim::Controls* m_controls;
};

}  // namespace sensorctl

#endif
