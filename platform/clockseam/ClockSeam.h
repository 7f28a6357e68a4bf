#ifndef SENSORCONTROLLER_PLATFORM_CLOCKSEAM_H
#define SENSORCONTROLLER_PLATFORM_CLOCKSEAM_H

// The real-time clock as a test sets it: built into the platform library only
// when the tests are built, never for a camera. While a time is set, every
// read of the real-time clock (getRealTime, and so KTDeviceTime, the logger's
// stamps and the tool's times) gives that time, frozen, instead of the
// kernel's; the kernel's clock cannot be set past 2038 by a test.
//
// A program the tests run as a process (sensorctl) is set by the variable
// SENSOR_TEST_REAL_TIME (decimal seconds since 1970-01-01 UTC), read once at
// the first read of the clock; a call made before or after takes precedence.

#include "sensorcontroller/platform/PlatformTypes.h"

namespace clockseam {

// Freezes the clock at this time.
SENSOR_PLATFORM_API void setRealTime(long long p_nSeconds, long p_nNanoseconds = 0);
// The kernel's clock again (the variable no longer applies either).
SENSOR_PLATFORM_API void useKernelClock();

// The frozen time, when there is one (the platform's clock reads this).
bool frozenTime(long long& p_nSeconds, long& p_nNanoseconds);

}  // namespace clockseam

#endif
