#ifndef SENSORCONTROLLER_PLATFORM_KTDEVICETIME_H
#define SENSORCONTROLLER_PLATFORM_KTDEVICETIME_H

/// \file
/// The device's local time, the real-time clock and the simulated clock.

#include "sensorcontroller/platform/PlatformTypes.h"

/// The device's local time as 16-bit fields. The simulated clock, when one
/// applies (below), gives the hour and the minute and the second is 0;
/// otherwise the fields are the real local time. false when the real-time
/// clock cannot be read or its time cannot be told in these fields.
class SENSOR_PLATFORM_API KTDeviceTime {
public:
    /// The fields' places in the array getCurrentTime fills.
    enum Field { YEAR = 0, MONTH, DAY, WEEKDAY, HOUR, MINUTE, SECOND, MILLISECOND, FIELD_COUNT };
    /// Fills every field with the local time now.
    /// \retval false when the system gives no local time.
    static bool getCurrentTime(u16 (&p_fields)[FIELD_COUNT]);
};

// The development machine's additions; a camera's platform library need not
// have them, and the controller does not call them.

/// The real-time clock: seconds since 1970-01-01 00:00:00 UTC and the
/// nanoseconds of that second, in 64 bits on every target, so that the time
/// goes on past 2038 on a 32-bit camera.
/// The test build reads it through a seam that a test sets (clockseam/).
/// \retval false when the clock cannot be read.
SENSOR_PLATFORM_API bool getRealTime(long long& p_nSeconds, long& p_nNanoseconds);

/// The local calendar fields of a real time (the time zone's rules apply).
/// \retval false when the C library cannot tell that time (a 32-bit time_t
///         past 2038) or its year does not fit the 16-bit field; the fields
///         are then untouched.
SENSOR_PLATFORM_API bool getLocalTimeFields(long long p_nSeconds, long p_nNanoseconds,
                                            u16 (&p_fields)[KTDeviceTime::FIELD_COUNT]);

/// The simulated clock: the hour and minute that getCurrentTime reports.
/// A process starts with SENSOR_CLOCK ("HH:MM", read at every call; unset or
/// malformed: the real time). A call hands the clock over instead, and from
/// then on the call's value takes precedence over the variable:
/// 0 to 1439 (minutes since midnight) sets the hour and minute, CLOCK_REAL
/// gives the real time whatever the variable says, CLOCK_FROM_ENVIRONMENT goes
/// back to the variable. Any other value is refused (false, nothing changes).
/// The value is one atomic word: any thread may set it while others read.
enum SimulatedClock { CLOCK_FROM_ENVIRONMENT = -2, CLOCK_REAL = -1, CLOCK_MINUTES_PER_DAY = 24 * 60 };
/// Hands the simulated clock over (SimulatedClock says how).
/// \retval false for a value that is none of them; nothing changes.
SENSOR_PLATFORM_API bool setSimulatedClock(int p_nMinuteOfDay);
/// The value of the last setSimulatedClock call.
/// \return the value; CLOCK_FROM_ENVIRONMENT before any.
SENSOR_PLATFORM_API int simulatedClock();
/// The minute of the day the simulated clock gives now, by the call or else by
/// SENSOR_CLOCK.
/// \return the minute, 0 to 1439.
/// \retval -1 when the real time applies.
SENSOR_PLATFORM_API int simulatedMinuteOfDay();

#endif
