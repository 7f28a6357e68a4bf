#ifndef SENSORCONTROLLER_PLATFORM_SENSORROOT_H
#define SENSORCONTROLLER_PLATFORM_SENSORROOT_H

/// \file
/// The development machine's file-system root (SENSOR_ROOT) and the paths below it.

#include <stddef.h>

#include <string>

#include "sensorcontroller/platform/PlatformTypes.h"

// The one place where the development machine's SENSOR_ROOT is applied.
// Every path the platform opens, probes, saves, deletes or hands to the shell
// passes through here. The variable is read at every call, until a call of
// setSensorRoot hands the root over instead.

/// Sets the root for every thread of the process, taking precedence over
/// SENSOR_ROOT from then on: a process whose threads change the root (or run
/// while it changes) calls this instead of setenv, which is not safe beside a
/// concurrent getenv. An empty text means no root (the paths as they stand);
/// null goes back to the variable. The text is copied and each copy is kept
/// for the life of the process, so a thread still using the old root reads
/// valid memory; set it once, or a few times (each distinct root is kept once).
SENSOR_PLATFORM_API void setSensorRoot(const char* p_szRoot);

/// The root in force.
/// \return the one set by setSensorRoot, else SENSOR_ROOT's value; empty
///         when there is none.
SENSOR_PLATFORM_API std::string sensorRoot();

/// A path below the root.
/// \return "/mnt/mtd/x" -> "$SENSOR_ROOT/mnt/mtd/x" when SENSOR_ROOT is set
///         and not empty; relative paths and an unset root leave the path as
///         it is.
SENSOR_PLATFORM_API std::string resolvePath(const std::string& p_strPath);

/// Rewrites every word of a shell command that starts with '/' so that it
/// lies below the root; the root itself is quoted, the rest of the word keeps
/// its glob characters.
/// \return the command below the root; unset root: the command as it is.
SENSOR_PLATFORM_API std::string resolveCommand(const std::string& p_strCommand);

/// The same into the caller's buffer of p_nSize bytes, terminator included,
/// with nothing allocated.
/// \retval false (errno ENAMETOOLONG) when the resolved path does not fit;
///         the kernel would refuse a path longer than PATH_MAX anyway.
SENSOR_PLATFORM_API bool resolvePathInto(const char* p_szPath, char* p_szOut, size_t p_nSize);

/// access(F_OK) on the resolved path.
/// \return true when the path exists.
SENSOR_PLATFORM_API bool pathExists(const std::string& p_strPath);
/// access(F_OK) on the resolved path, allocating nothing.
/// \return true when the path exists.
SENSOR_PLATFORM_API bool pathExists(const char* p_szPath);

#endif
