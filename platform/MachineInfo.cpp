#include "sensorcontroller/platform/MachineInfo.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>

#include "sensorcontroller/platform/KTFile.h"

namespace {

std::string trim(const std::string& p_str)
{
    const char* blanks = " \t\r\n\v\f";
    const std::string::size_type begin = p_str.find_first_not_of(blanks);
    if (begin == std::string::npos)
        return std::string();
    const std::string::size_type end = p_str.find_last_not_of(blanks);
    return p_str.substr(begin, end - begin + 1);
}

// The whole text must be a decimal int: "12abc" is not a device type.
bool parseDecimal(const std::string& p_str, int& p_nValue)
{
    if (p_str.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long value = strtol(p_str.c_str(), &end, 10);
    if (errno != 0 || end == p_str.c_str() || *end != '\0' || value < INT_MIN || value > INT_MAX)
        return false;
    p_nValue = static_cast<int>(value);
    return true;
}

}  // namespace

bool SystemInfoParser::parseMachineInfo(const std::string& p_strPath, MachineInfo& p_objInfo)
{
    KTFile file;
    if (!file.open(p_strPath, KTFile::modeRead))
        return false;
    FILE* handle = file.getFileHandle();
    bool haveDeviceType = false;
    for (;;) {
        const std::string raw = KTFile::ReadOneLine(handle);
        if (raw.empty() && (feof(handle) || ferror(handle)))
            break;
        const std::string line = trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        const std::string::size_type eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string name = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        if (name == "deviceType") {
            int type = 0;
            if (parseDecimal(value, type)) {
                p_objInfo.setDeviceType(type);
                haveDeviceType = true;
            }
        } else if (name == "hardwareModel") {
            p_objInfo.setHardwareModel(value);
        } else if (name == "hardwareCode") {
            p_objInfo.setHardwareCode(value);
        }
    }
    return haveDeviceType;
}
