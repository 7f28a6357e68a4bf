#ifndef SENSORCONTROLLER_PLATFORM_MODULECONFIGURE_H
#define SENSORCONTROLLER_PLATFORM_MODULECONFIGURE_H

#include <string>
#include <vector>

#include "sensorcontroller/platform/PlatformTypes.h"

// One sensor module's configuration as the host hands it over.
class SENSOR_PLATFORM_API ModuleConfigure {
public:
    ModuleConfigure() : m_nModuleId(0) {}
    int getModuleId() const { return m_nModuleId; }
    void setModuleId(int p_nId) { m_nModuleId = p_nId; }
    std::string getParameters() const { return m_strParameters; }
    void setParameters(const std::string& p_str) { m_strParameters = p_str; }
    std::string getDetail() const { return m_strDetail; }
    void setDetail(const std::string& p_str) { m_strDetail = p_str; }

private:
    int m_nModuleId;
    std::string m_strParameters;
    std::string m_strDetail;
};

// Reads the module configuration file: <moduleConfigs> holding
// <module hardwareModel=".." hardwareCode=".." id=".." parameters=".." detail=".."/>.
class SENSOR_PLATFORM_API ModuleConfigureParser {
public:
    // Appends, in document order, the modules whose hardwareModel and
    // hardwareCode equal the given ones (an absent attribute matches any).
    // false when the file cannot be read or parsed.
    static bool parse(const std::string& p_strFile, const std::string& p_strHardwareModel,
                      const std::string& p_strHardwareCode, std::vector<ModuleConfigure>& p_list);
};

#endif
