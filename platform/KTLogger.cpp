#include "sensorcontroller/platform/KTLogger.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "sensorcontroller/platform/Folders.h"
#include "sensorcontroller/platform/KTDeviceTime.h"
#include "sensorcontroller/platform/SensorRoot.h"

namespace {

// Every statement makes its own logger, from any thread: one lock keeps a
// rotation from racing an append to the same file.
std::mutex g_logMutex;

std::string numbered(const std::string& p_strPath, int p_nIndex)
{
    return p_strPath + "." + std::to_string(p_nIndex);
}

// path -> path.1 -> ... -> path.<count-1>; the oldest falls off the end.
void rotate(const std::string& p_strPath, int p_nMaxCount)
{
    if (p_nMaxCount <= 1) {
        unlink(p_strPath.c_str());
        return;
    }
    unlink(numbered(p_strPath, p_nMaxCount - 1).c_str());
    for (int k = p_nMaxCount - 2; k >= 1; --k)
        rename(numbered(p_strPath, k).c_str(), numbered(p_strPath, k + 1).c_str());
    rename(p_strPath.c_str(), numbered(p_strPath, 1).c_str());
}

std::string timestamp()
{
    u16 fields[KTDeviceTime::FIELD_COUNT] = {};
    KTDeviceTime::getCurrentTime(fields);
    char text[40];  // "YYYY-MM-DD HH:MM:SS" needs 20; 16-bit fields could need 36
    snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u",
             static_cast<unsigned>(fields[KTDeviceTime::YEAR]),
             static_cast<unsigned>(fields[KTDeviceTime::MONTH]),
             static_cast<unsigned>(fields[KTDeviceTime::DAY]),
             static_cast<unsigned>(fields[KTDeviceTime::HOUR]),
             static_cast<unsigned>(fields[KTDeviceTime::MINUTE]),
             static_cast<unsigned>(fields[KTDeviceTime::SECOND]));
    return text;
}

}  // namespace

KTLogger::KTLogger() : m_nMaxSize(0), m_nMaxCount(0) {}

KTLogger::~KTLogger() {}

bool KTLogger::init(const std::string& p_strPath, int p_nMaxSize, int p_nMaxCount)
{
    if (p_strPath.empty() || p_nMaxSize <= 0 || p_nMaxCount < 1)
        return false;
    // Kept unresolved: the root is applied at each entry.
    m_strPath = p_strPath;
    m_nMaxSize = p_nMaxSize;
    m_nMaxCount = p_nMaxCount;
    return true;
}

bool KTLogger::writeLog(const std::string& p_strTag, const std::string& p_strText)
{
    if (m_strPath.empty())
        return false;
    std::string entry = timestamp() + " " + p_strTag + " " + p_strText;
    if (p_strText.empty() || p_strText[p_strText.size() - 1] != '\n')
        entry += '\n';

    const std::string path = resolvePath(m_strPath);
    std::lock_guard<std::mutex> lock(g_logMutex);
    // A camera's log folder may not exist before the first entry.
    makeParentFolders(path);
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && info.st_size >= static_cast<off_t>(m_nMaxSize))
        rotate(path, m_nMaxCount);

    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // One write per entry: O_APPEND keeps entries of other processes whole.
    const char* data = entry.data();
    size_t left = entry.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    if (close(fd) != 0)
        ok = false;
    return ok;
}
