#ifndef SENSORCONTROLLER_PLATFORM_MACHINEINFO_H
#define SENSORCONTROLLER_PLATFORM_MACHINEINFO_H

#include <string>

#include "sensorcontroller/platform/PlatformTypes.h"

// What the machine information file says about this device.
class SENSOR_PLATFORM_API MachineInfo {
public:
    MachineInfo() : m_nDeviceType(0) {}
    int getDeviceType() const { return m_nDeviceType; }
    void setDeviceType(int p_nType) { m_nDeviceType = p_nType; }
    const std::string& getHardwareModel() const { return m_strHardwareModel; }
    void setHardwareModel(const std::string& p_str) { m_strHardwareModel = p_str; }
    const std::string& getHardwareCode() const { return m_strHardwareCode; }
    void setHardwareCode(const std::string& p_str) { m_strHardwareCode = p_str; }

private:
    int m_nDeviceType;
    std::string m_strHardwareModel;
    std::string m_strHardwareCode;
};

// Reads the machine information file: text lines "name=value"; blank lines
// and lines starting with '#' are ignored; names read: deviceType (decimal),
// hardwareModel, hardwareCode.
class SENSOR_PLATFORM_API SystemInfoParser {
public:
    // Nonzero (true) on success. A missing file, or one without deviceType,
    // fails; the record then keeps what was read before the failure.
    static bool parseMachineInfo(const std::string& p_strPath, MachineInfo& p_objInfo);
};

#endif
