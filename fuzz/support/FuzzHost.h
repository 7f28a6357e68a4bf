#ifndef SENSOR_FUZZ_SUPPORT_FUZZHOST_H
#define SENSOR_FUZZ_SUPPORT_FUZZHOST_H

// What every fuzz target shares: one temporary device root per process, the
// sample device tree in it, the input cut into the files and texts a target
// needs, and a controller driven as a host drives it.

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "sensorcontroller/ISensorController.h"

namespace sensorfuzz {

// Camera paths the targets write below the root.
extern const char* const kSignFile;
extern const char* const kMachineInfoFile;
extern const char* const kModuleConfigFile;
extern const char* const kParameterFolder;
extern const char* const kVersionFile;

// The process's SENSOR_ROOT, made on the first call below $TMPDIR (else
// /dev/shm, where a flush's fsync is cheap, else /tmp) and removed at exit.
// It holds the sample device tree ("box" machine) and the empty parameter
// folder. The first call also sets SENSOR_HOST_WAIT_US=0, so that init's
// scheme pass on the fuzzer's thread does not sleep its second.
const std::string& fuzzRoot();

// The sample machines (data/sample-tree/machines): box, dome, lpr, thermal.
const std::vector<std::string>& sampleMachines();
// Puts a sample machine's information in place.
void installMachine(const std::string& name);

void writeFile(const std::string& cameraPath, const std::string& bytes);
std::string readFile(const std::string& cameraPath);
void removeFile(const std::string& cameraPath);
// Empties the parameter folder (parameter files and the version stamp).
void clearParameterFolder();
// The version stamp of this build's parameter-file layout (4 bytes). With it
// in place init keeps the parameter files; without it init deletes them
// through the shell, which costs a target far more than the rest of init.
extern const std::string kCurrentStamp;
void writeCurrentStamp();
// The parameter file of a user scheme as the controller names it for its camera number.
std::string schemeFile(int cameraID, int scheme);

// The separator between the parts of a text input.
extern const char* const kPartSeparator;  // "\n--8<--\n"
// The input cut at each separator into at most maxParts parts (the last
// takes the rest, separators and all). An input with fewer separators has
// fewer parts: a part that is missing is absent, not empty.
std::vector<std::string> splitInput(const uint8_t* data, size_t size, size_t maxParts);

ModuleConfigure moduleOf(const std::string& detail, int moduleId = 1, const std::string& parameters = "");

// A controller as a host drives it: construct (reads the machine
// information), setChannelID, setVideoStreamModule, init; uinit when
// destroyed. The video module reports two streams (25 and 60 frames, the
// second excluding WDR) so that init's stream rules run.
class FuzzHost {
public:
    explicit FuzzHost(const ModuleConfigure& module, int channel = 1);
    ~FuzzHost();
    FuzzHost(const FuzzHost&) = delete;
    FuzzHost& operator=(const FuzzHost&) = delete;

    ISensorController& controller() { return m_controller; }
    bool initialised() const { return m_bInitialised; }

private:
    class Video : public VideoStreamModule {
    public:
        int getAVStreamParams(std::vector<AVStreamParam>& out) const override;
    };
    const std::string& m_strRoot;  // first: the constructor of the controller reads below it
    Video m_video;
    ISensorController m_controller;
    bool m_bInitialised = false;
};

// Ends the process with a report when a property of the library does not hold.
void require(bool condition, const char* what);

}  // namespace sensorfuzz

#endif
