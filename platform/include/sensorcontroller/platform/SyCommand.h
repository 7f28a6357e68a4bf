#ifndef SENSORCONTROLLER_PLATFORM_SYCOMMAND_H
#define SENSORCONTROLLER_PLATFORM_SYCOMMAND_H

/// \file
/// The platform's shell command.

#include "sensorcontroller/platform/PlatformTypes.h"

/// Runs a shell command through /bin/sh after resolveCommand; a command still
/// running after p_nTimeoutSec seconds is killed. Result: the command's exit
/// status, or -1 when it could not be run or was killed.
SENSOR_PLATFORM_API int sy_system(const char* p_szCommand, int p_nTimeoutSec);

#endif
