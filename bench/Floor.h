#ifndef SENSOR_BENCH_FLOOR_H
#define SENSOR_BENCH_FLOOR_H

// The floor of an operation: what the behaviour itself costs, with nothing
// of the controller around it. Every diagnostic statement the operation
// reaches costs one probe of the debug sign file, and an open, one read and
// a close when the file is there; every processor call it makes is made
// again, with the same arguments, straight to ia_ioctrl_v2; the controller's
// lock is taken as often as the operation takes it.

#include <functional>
#include <string>
#include <vector>

#include "Camera.h"
#include "sensorcontroller/sim/SensorDllSim.h"

namespace bench {

// What one run of an operation did, counted at level 7 where every
// statement prints and so can be counted by its closing colour reset.
struct Census {
    int statements = 0;
    std::vector<sensordll_sim::CallRecord> calls;
    std::string output;  // the statements' text
};

// Runs `run` once with standard output caught and the processor's log
// emptied; the sign file must say level 7.
Census takeCensus(const std::function<void()>& run);

// Finds the root for the probes; called when a root is selected.
void setProbeRoot();
// One statement's share: the sign file's path made from the root's text
// (read at every use, as the host interface says), access(), and
// open/read/close and the two numbers read when the file is there.
void probeSignFile(Sign sign);
// The controller's lock, which each host operation takes for its whole run:
// a mutex locked and unlocked this many times.
void takeLock(int times);
// The processor calls again, straight to the processor.
void replayCalls(const std::vector<sensordll_sim::CallRecord>& calls);

// The flash side of a save: a temporary file written, synced, renamed into
// place and the folder synced.
void replaceFile(const std::string& realPath, const std::string& bytes);
// The flash side of a save that finds the file already holds the bytes:
// open, one read, close and a compare. true when equal.
bool fileHolds(const std::string& realPath, const std::string& bytes);

// Standard output goes to /dev/null for the life of the process (level 7
// prints a lot); what the bench itself prints goes to the returned stream's
// descriptor, the original standard output.
int silenceStandardOutput();

}  // namespace bench

#endif
