#ifndef SENSORCONTROLLER_PLATFORM_QUORELTIME_H
#define SENSORCONTROLLER_PLATFORM_QUORELTIME_H

/// \file
/// The platform's duration and sleep.

#include "sensorcontroller/platform/PlatformTypes.h"

/// A duration, and a sleep of that duration.
class SENSOR_PLATFORM_API QuorelTime {
public:
    QuorelTime(long p_nSeconds, long p_nMicroseconds);         ///< p_nSeconds s and p_nMicroseconds us
    long getSeconds() const { return m_nSeconds; }             ///< \return the whole seconds
    long getMicroseconds() const { return m_nMicroseconds; }   ///< \return the microseconds beyond them

    /// Sleeps for the duration. On a GThread's own thread the sleep ends early
    /// when that thread is being stopped, so a stop never waits out a long sleep.
    /// On any other thread the test hook SENSOR_HOST_WAIT_US=N cuts it to at
    /// most N microseconds (see QuorelTime.cpp).
    static void wait(const QuorelTime& p_objTime);

private:
    long m_nSeconds;
    long m_nMicroseconds;
};

#endif
