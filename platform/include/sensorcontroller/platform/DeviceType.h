#ifndef SENSORCONTROLLER_PLATFORM_DEVICETYPE_H
#define SENSORCONTROLLER_PLATFORM_DEVICETYPE_H

/// \file
/// The device families of the camera platform.

#include "sensorcontroller/platform/PlatformTypes.h"

/// The device families of the camera platform, by the numbers that the
/// machine information reports.
class SENSOR_PLATFORM_API DeviceType {
public:
    /// The families' numbers.
    enum Type {
        UNKNOWN = 0,
        IPCAMERA = 1,
        IPDOME = 4,
        LPR = 8,
        IPP = 9,
        FISHEYE = 11,
        THERMAL_DOUBLE_SENSOR_DEVICE = 13,
        THERMAL_DEVICE = 14,
        FACE_DETECT = 15,
        VEHICLE_DETECT = 16,
        HUMAN_TEMPERATURE = 17,
        AIMULTI_OBJECT_DETECT = 18,
        THERMAL_DOUBLE_SENSOR_DOME_DEVICE = 19,
        DOMECORE = 20,
        DOMECORE_THERMAL_DEVICE = 104
    };

    DeviceType() : m_nId(UNKNOWN) {}                   ///< UNKNOWN
    explicit DeviceType(int p_nId) : m_nId(p_nId) {}   ///< the family of a number (any number)
    void setDeviceTypeId(int p_nId) { m_nId = p_nId; } ///< sets the number
    int getDeviceTypeId() const { return m_nId; }      ///< \return the number

private:
    int m_nId;
};

#endif
