#ifndef SENSORCONTROLLER_PLATFORM_POWERCUT_H
#define SENSORCONTROLLER_PLATFORM_POWERCUT_H

// A simulated power cut in the platform's file layer, for tests: built into
// the platform library only when the tests are built, never for a camera.
//
// While recording, the file layer keeps a model of the device beneath the
// page cache: what KTFile writes is in the cache until fsync puts it on the
// device, and new names (a created or renamed file) are in the cache until
// the folder is synced. Every write, fsync, rename and folder sync is an
// event; the event numbered `at` does not happen: the power goes, and every
// file operation after it fails, as on a machine that is off. When the
// recording stops, the files below the root hold only what reached the
// device, chosen by the cut's two rules.

#include <string>
#include <vector>

#include "sensorcontroller/platform/PlatformTypes.h"

namespace powercut {

// File data written but not yet synced when the power went.
enum class Unsynced {
    Dropped,  // none of it reached the device
    Torn,     // the first half of the file's new content did
    Kept      // all of it did
};

// Names created or renamed but not yet synced in their folder.
enum class Names {
    Old,  // the folder is as it was at its last sync
    New   // the folder is as the cache held it
};

struct Cut {
    int at;  // the event that does not happen (0 = the first); negative: never
    Unsynced data;
    Names names;
};

// Starts a recording with the files as they are now taken to be on the device.
SENSOR_PLATFORM_API void startRecording(const Cut& cut);
// The events so far, oldest first: "write P", "fsync P", "rename A -> B", "sync D".
SENSOR_PLATFORM_API std::vector<std::string> events();
// Whether the cut has happened.
SENSOR_PLATFORM_API bool powerWentOff();
// Ends the recording. After a cut the files the recording touched are set to
// what reached the device; the machine is on again.
SENSOR_PLATFORM_API void stopRecording();

}  // namespace powercut

#endif
