#ifndef SENSORCONTROLLER_PLATFORM_MODULECONFIGURE_H
#define SENSORCONTROLLER_PLATFORM_MODULECONFIGURE_H

/// \file
/// A sensor module's configuration and the parser of the module configuration file.

#include <string>
#include <vector>

#include "sensorcontroller/platform/PlatformTypes.h"

/// One sensor module's configuration as the host hands it over.
class SENSOR_PLATFORM_API ModuleConfigure {
public:
    ModuleConfigure() : m_nModuleId(0) {}
    int getModuleId() const { return m_nModuleId; }                             ///< \return the module's id
    void setModuleId(int p_nId) { m_nModuleId = p_nId; }                        ///< sets the module's id
    std::string getParameters() const { return m_strParameters; }               ///< \return the parameters text
    void setParameters(const std::string& p_str) { m_strParameters = p_str; }  ///< sets the parameters text
    std::string getDetail() const { return m_strDetail; }                       ///< \return the detail fields text
    void setDetail(const std::string& p_str) { m_strDetail = p_str; }          ///< sets the detail fields text

private:
    int m_nModuleId;
    std::string m_strParameters;
    std::string m_strDetail;
};

/// Reads the module configuration file: `<moduleConfigs>` holding
/// `<module hardwareModel=".." hardwareCode=".." id=".." parameters=".." detail=".."/>`.
class SENSOR_PLATFORM_API ModuleConfigureParser {
public:
    /// Appends, in document order, the modules whose hardwareModel and
    /// hardwareCode equal the given ones (an absent attribute matches any).
    /// \retval false when the file cannot be read or parsed.
    static bool parse(const std::string& p_strFile, const std::string& p_strHardwareModel,
                      const std::string& p_strHardwareCode, std::vector<ModuleConfigure>& p_list);
};

#endif
