#include "sensorcontroller/platform/ModuleConfigure.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>

#include <tinyxml.h>

#include "sensorcontroller/platform/SensorRoot.h"

namespace {

// Longer than the longest character TinyXML takes whole (four bytes).
const size_t kPadding = 8;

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

// The file's text as TinyXML's own file loading makes it (up to the first
// zero byte, every CR LF and lone CR a LF), followed by zero bytes: TinyXML
// takes a multi-byte character whole even when the text ends inside it, and
// such a step over the terminator must land on a zero, not past the buffer.
bool readDocumentText(const std::string& p_strPath, std::string& p_strText)
{
    std::ifstream file(p_strPath, std::ios::binary);
    if (!file)
        return false;
    const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string::size_type end = raw.find('\0');
    const std::string::size_type length = end == std::string::npos ? raw.size() : end;
    p_strText.clear();
    p_strText.reserve(length + kPadding);
    for (std::string::size_type i = 0; i < length; ++i) {
        if (raw[i] != '\r') {
            p_strText += raw[i];
            continue;
        }
        p_strText += '\n';
        if (i + 1 < length && raw[i + 1] == '\n')
            ++i;
    }
    p_strText.append(kPadding, '\0');
    return true;
}

}  // namespace

bool ModuleConfigureParser::parse(const std::string& p_strFile,
                                  const std::string& p_strHardwareModel,
                                  const std::string& p_strHardwareCode,
                                  std::vector<ModuleConfigure>& p_list)
{
    std::string text;
    if (!readDocumentText(resolvePath(p_strFile), text))
        return false;
    TiXmlDocument document;
    document.Parse(text.c_str(), 0, TIXML_DEFAULT_ENCODING);
    if (document.Error())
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
