#ifndef SENSORCONTROLLER_PLATFORM_SENSORROOT_H
#define SENSORCONTROLLER_PLATFORM_SENSORROOT_H

#include <string>

#include "sensorcontroller/platform/PlatformTypes.h"

// The one place where the development machine's SENSOR_ROOT is applied.
// Every path the platform opens, probes, saves, deletes or hands to the shell
// passes through here. The variable is read at every call.

// "/mnt/mtd/x" -> "$SENSOR_ROOT/mnt/mtd/x" when SENSOR_ROOT is set and not
// empty; relative paths and an unset root leave the path as it is.
SENSOR_PLATFORM_API std::string resolvePath(const std::string& p_strPath);

// Rewrites every word of a shell command that starts with '/' so that it
// lies below the root; the root itself is quoted, the rest of the word keeps
// its glob characters. Unset root: the command as it is.
SENSOR_PLATFORM_API std::string resolveCommand(const std::string& p_strCommand);

// access(F_OK) on the resolved path.
SENSOR_PLATFORM_API bool pathExists(const std::string& p_strPath);

#endif
