#include "sensorcontroller/platform/ModuleConfigure.h"

#include <stdlib.h>

#include <tinyxml.h>

#include "sensorcontroller/platform/SensorRoot.h"

namespace {

// An attribute the element does not carry places no condition on the module.
bool attributeMatches(const TiXmlElement* p_pElement, const char* p_szName,
                      const std::string& p_strWanted)
{
    const char* value = p_pElement->Attribute(p_szName);
    return !value || p_strWanted == value;
}

std::string attributeText(const TiXmlElement* p_pElement, const char* p_szName)
{
    const char* value = p_pElement->Attribute(p_szName);
    return value ? std::string(value) : std::string();
}

}  // namespace

bool ModuleConfigureParser::parse(const std::string& p_strFile,
                                  const std::string& p_strHardwareModel,
                                  const std::string& p_strHardwareCode,
                                  std::vector<ModuleConfigure>& p_list)
{
    const std::string path = resolvePath(p_strFile);
    TiXmlDocument document;
    if (!document.LoadFile(path.c_str()))
        return false;
    const TiXmlElement* root = document.RootElement();
    if (!root || root->ValueStr() != "moduleConfigs")
        return false;
    for (const TiXmlElement* module = root->FirstChildElement("module"); module;
         module = module->NextSiblingElement("module")) {
        if (!attributeMatches(module, "hardwareModel", p_strHardwareModel) ||
            !attributeMatches(module, "hardwareCode", p_strHardwareCode))
            continue;
        ModuleConfigure config;
        const char* id = module->Attribute("id");
        config.setModuleId(id ? atoi(id) : 0);
        config.setParameters(attributeText(module, "parameters"));
        config.setDetail(attributeText(module, "detail"));
        p_list.push_back(config);
    }
    return true;
}
