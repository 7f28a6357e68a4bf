#include "device/ErrorLog.h"

#include <sys/stat.h>

#include <fstream>

#include "device/CameraPaths.h"
#include "sensorcontroller/platform/SensorRoot.h"

namespace sensorctl {
namespace {

// The style check's lines carry this after the time stamp and the tag.
const char kStyleFinding[] = "] style: ";

std::string errorLogPath()
{
    return resolvePath(camera::kErrorLog);
}

}  // namespace

ErrorLogMark::ErrorLogMark() : m_path(errorLogPath())
{
    struct stat info;
    if (stat(m_path.c_str(), &info) == 0)
        m_offset = static_cast<long long>(info.st_size);
}

std::vector<std::string> ErrorLogMark::styleFindings() const
{
    std::vector<std::string> findings;
    std::ifstream in(m_path, std::ios::binary);
    if (!in)
        return findings;
    in.seekg(0, std::ios::end);
    // A log cut shorter since the mark (a new one begun) is read whole.
    if (static_cast<long long>(in.tellg()) >= m_offset)
        in.seekg(m_offset);
    else
        in.seekg(0);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find(kStyleFinding);
        if (at != std::string::npos)
            findings.push_back(line.substr(at + sizeof(kStyleFinding) - 1));
    }
    return findings;
}

}  // namespace sensorctl
