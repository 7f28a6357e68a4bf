#ifndef SENSORCONTROLLER_PLATFORM_FOLDERS_H
#define SENSORCONTROLLER_PLATFORM_FOLDERS_H

/// \file
/// Folders of the camera's file system.

#include <string>

#include "sensorcontroller/platform/PlatformTypes.h"

/// mkdir -p of the folders above a file, for files whose folder may not exist
/// before the first write (a camera's log folder, any folder below a
/// development root). p_strFile is a path as the file system takes it, so
/// resolvePath has already been applied. false when a folder could not be
/// made; folders that exist already are left as they are.
SENSOR_PLATFORM_API bool makeParentFolders(const std::string& p_strFile);

#endif
