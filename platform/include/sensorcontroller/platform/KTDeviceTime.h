#ifndef SENSORCONTROLLER_PLATFORM_KTDEVICETIME_H
#define SENSORCONTROLLER_PLATFORM_KTDEVICETIME_H

#include "sensorcontroller/platform/PlatformTypes.h"

// The device's local time as 16-bit fields. With SENSOR_CLOCK set to "HH:MM"
// (read at every call) the hour and minute are taken from it and the second
// is 0; an unset or malformed SENSOR_CLOCK gives the real local time.
class SENSOR_PLATFORM_API KTDeviceTime {
public:
    enum Field { YEAR = 0, MONTH, DAY, WEEKDAY, HOUR, MINUTE, SECOND, MILLISECOND, FIELD_COUNT };
    static bool getCurrentTime(u16 (&p_fields)[FIELD_COUNT]);
};

#endif
