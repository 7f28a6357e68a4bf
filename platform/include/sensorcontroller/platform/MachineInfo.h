#ifndef SENSORCONTROLLER_PLATFORM_MACHINEINFO_H
#define SENSORCONTROLLER_PLATFORM_MACHINEINFO_H

/// \file
/// The machine information of the device and its parser.

#include <string>

#include "sensorcontroller/platform/PlatformTypes.h"

/// What the machine information file says about this device.
class SENSOR_PLATFORM_API MachineInfo {
public:
    MachineInfo() : m_nDeviceType(0) {}
    int getDeviceType() const { return m_nDeviceType; }                               ///< \return deviceType (DeviceType)
    void setDeviceType(int p_nType) { m_nDeviceType = p_nType; }                      ///< sets deviceType
    const std::string& getHardwareModel() const { return m_strHardwareModel; }        ///< \return hardwareModel
    void setHardwareModel(const std::string& p_str) { m_strHardwareModel = p_str; }  ///< sets hardwareModel
    const std::string& getHardwareCode() const { return m_strHardwareCode; }          ///< \return hardwareCode
    void setHardwareCode(const std::string& p_str) { m_strHardwareCode = p_str; }    ///< sets hardwareCode

private:
    int m_nDeviceType;
    std::string m_strHardwareModel;
    std::string m_strHardwareCode;
};

/// Reads the machine information file: text lines "name=value"; blank lines
/// and lines starting with '#' are ignored; names read: deviceType (decimal),
/// hardwareModel, hardwareCode.
class SENSOR_PLATFORM_API SystemInfoParser {
public:
    /// Fills the record from the file.
    /// \return true on success.
    /// \retval false for a missing file, or one without deviceType; the record
    ///         then keeps what was read before the failure.
    static bool parseMachineInfo(const std::string& p_strPath, MachineInfo& p_objInfo);
};

#endif
