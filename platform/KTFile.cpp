#include "sensorcontroller/platform/KTFile.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "RootedPath.h"
#include "powercut/FileEvents.h"
#include "sensorcontroller/platform/SensorRoot.h"

namespace {

std::string folderOf(const std::string& p_strPath)
{
    const std::string::size_type slash = p_strPath.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return p_strPath.substr(0, slash);
}

// A rename is only durable once the folder entry itself reached the device.
bool syncFolder(const std::string& p_strFolder)
{
    if (!powercut::syncingFolder(p_strFolder))
        return false;
    const int fd = ::open(p_strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// One write(2) for all of it, unless the kernel takes less.
bool writeAll(int p_nFd, const void* p_pData, size_t p_nCount)
{
    const unsigned char* data = static_cast<const unsigned char*>(p_pData);
    size_t put = 0;
    while (put < p_nCount) {
        const ssize_t n = ::write(p_nFd, data + put, p_nCount - put);
        if (n > 0)
            put += static_cast<size_t>(n);
        else if (n == 0 || errno != EINTR)
            return false;
    }
    return true;
}

}  // namespace

KTFile::KTFile() : m_pFile(nullptr), m_nFd(-1), m_nMode(0), m_bFailed(false), m_nGathered(0) {}

KTFile::~KTFile()
{
    close();
}

bool KTFile::open(const std::string& p_strPath, int p_nMode)
{
    if (m_nFd >= 0 || p_strPath.empty() || !powercut::machineOn())
        return false;
    const bool wantRead = (p_nMode & modeRead) != 0;
    const bool wantWrite = (p_nMode & modeWrite) != 0;
    const bool replace = wantWrite && (p_nMode & modeReplace) != 0;
    const bool append = wantWrite && (p_nMode & modeAppend) != 0;
    const bool truncate = wantWrite && (p_nMode & modeTruncate) != 0;
    if (!wantRead && !wantWrite)
        return false;
    // A replacement holds the whole new content; it has nothing to append to.
    if (replace && append)
        return false;

    const std::string path = resolvePath(p_strPath);
    std::string target = replace ? path + ".tmp" : path;
    int flags = O_CLOEXEC;
    if (!wantWrite) {
        flags |= O_RDONLY;
    } else {
        flags |= (wantRead ? O_RDWR : O_WRONLY) | O_CREAT;
        if (replace || truncate)
            flags |= O_TRUNC;
        if (append)
            flags |= O_APPEND;
    }

    if (wantWrite && !powercut::openingForWrite(this, target, (flags & O_TRUNC) != 0, append))
        return false;
    // A replacement is made as a new file is, mode 0644 less the umask: keeping
    // a mode changed by hand would cost a stat and an fchmod at every save.
    const int fd = ::open(target.c_str(), flags, 0644);
    if (fd < 0) {
        powercut::closed(this);
        return false;
    }
    // A folder opens for reading on Linux but is no byte file: refuse it here
    // rather than fail later at the first read. (Opened for writing, a folder
    // fails by itself.)
    struct stat opened;
    if (!wantWrite && (fstat(fd, &opened) != 0 || S_ISDIR(opened.st_mode))) {
        ::close(fd);
        return false;
    }
    m_nFd = fd;
    m_nMode = p_nMode;
    m_bFailed = false;
    m_strPath = path;
    m_strTmpPath = replace ? target : std::string();
    return true;
}

bool KTFile::isOpen() const
{
    return m_nFd >= 0;
}

int KTFile::read(void* p_pBuf, u32 p_nCount)
{
    if (m_nFd < 0 || (!p_pBuf && p_nCount > 0))
        return -1;
    // What was written before comes before what is read.
    if (!writeGathered())
        return -1;
    const size_t wanted = p_nCount > static_cast<u32>(INT_MAX) ? static_cast<size_t>(INT_MAX)
                                                               : static_cast<size_t>(p_nCount);
    unsigned char* out = static_cast<unsigned char*>(p_pBuf);
    size_t got = 0;
    while (got < wanted) {
        if (m_pFile) {
            // Once the stream is handed out, its buffer holds what comes next.
            const size_t n = fread(out + got, 1, wanted - got, m_pFile);
            got += n;
            if (n > 0)
                continue;
            if (ferror(m_pFile) && errno == EINTR) {
                clearerr(m_pFile);
                continue;
            }
            if (ferror(m_pFile))
                return -1;
            break;
        }
        const ssize_t n = ::read(m_nFd, out + got, wanted - got);
        if (n > 0) {
            got += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        break;
    }
    return static_cast<int>(got);
}

int KTFile::write(const void* p_pBuf, u32 p_nCount)
{
    if (m_nFd < 0)
        return -1;
    if ((!p_pBuf && p_nCount > 0) || p_nCount > static_cast<u32>(INT_MAX)) {
        m_bFailed = true;
        return -1;
    }
    if (p_nCount == 0)
        return 0;
    if ((m_nMode & modeWrite) == 0 || !powercut::writing(this, p_pBuf, p_nCount)) {
        m_bFailed = true;
        return -1;
    }
    if (m_pFile) {
        if (fwrite(p_pBuf, 1, p_nCount, m_pFile) != p_nCount) {
            m_bFailed = true;
            return -1;
        }
        return static_cast<int>(p_nCount);
    }
    // Gathered while it fits, as a stream's buffer would gather it: a small
    // file reaches the device in one write at close, and a full device is
    // found there too. What does not fit goes straight to the file.
    if (m_nGathered + p_nCount <= sizeof(m_abyGathered)) {
        memcpy(m_abyGathered + m_nGathered, p_pBuf, p_nCount);
        m_nGathered += p_nCount;
        return static_cast<int>(p_nCount);
    }
    if (!writeGathered() || !writeAll(m_nFd, p_pBuf, p_nCount)) {
        // Part of the data is lost: the file as a whole is now wrong.
        m_bFailed = true;
        return -1;
    }
    return static_cast<int>(p_nCount);
}

bool KTFile::writeGathered()
{
    const u32 nGathered = m_nGathered;
    m_nGathered = 0;
    if (nGathered > 0 && !writeAll(m_nFd, m_abyGathered, nGathered)) {
        m_bFailed = true;
        return false;
    }
    return true;
}

INT64 KTFile::getLength()
{
    if (m_nFd < 0)
        return -1;
    // Data still gathered or in the stream's buffer belongs to the length the caller expects.
    writeGathered();
    if (m_pFile && (m_nMode & modeWrite) != 0 && fflush(m_pFile) != 0)
        m_bFailed = true;
    struct stat info;
    if (fstat(m_nFd, &info) != 0)
        return -1;
    return static_cast<INT64>(info.st_size);
}

FILE* KTFile::getFileHandle()
{
    if (!m_pFile && m_nFd >= 0 && writeGathered()) {
        const bool wantRead = (m_nMode & modeRead) != 0;
        const char* stdioMode = "rb";
        if ((m_nMode & modeWrite) != 0 && (m_nMode & modeAppend) != 0)
            stdioMode = wantRead ? "a+b" : "ab";
        else if ((m_nMode & modeWrite) != 0)
            stdioMode = wantRead ? "r+b" : "wb";  // fdopen never truncates
        m_pFile = fdopen(m_nFd, stdioMode);
    }
    return m_pFile;
}

std::string KTFile::ReadOneLine(FILE* p_pHandle)
{
    std::string line;
    if (!p_pHandle)
        return line;
    int c;
    while ((c = getc(p_pHandle)) != EOF) {
        if (c == '\n') {
            if (!line.empty() && line[line.size() - 1] == '\r')
                line.erase(line.size() - 1);
            break;
        }
        line += static_cast<char>(c);
    }
    return line;
}

bool KTFile::close()
{
    if (m_nFd < 0)
        return true;
    const bool bGatheredWritten = writeGathered();
    const int fd = m_nFd;
    FILE* file = m_pFile;
    m_nFd = -1;
    m_pFile = nullptr;
    bool ok = !m_bFailed && bGatheredWritten;
    if (file && fflush(file) != 0)
        ok = false;
    if (!m_strTmpPath.empty()) {
        // The old file is replaced only by a complete copy that reached the device.
        if (ok && (!powercut::syncing(this) || fsync(fd) != 0))
            ok = false;
    }
    if ((file ? fclose(file) : ::close(fd)) != 0)
        ok = false;
    if (!m_strTmpPath.empty()) {
        if (ok && (!powercut::renaming(m_strTmpPath, m_strPath) ||
                   rename(m_strTmpPath.c_str(), m_strPath.c_str()) != 0))
            ok = false;
        if (!ok) {
            powercut::unlinking(m_strTmpPath);
            unlink(m_strTmpPath.c_str());
        } else if (!syncFolder(folderOf(m_strPath))) {
            // The new content is in place but its name may not survive a power loss.
            ok = false;
        }
    }
    powercut::closed(this);
    m_nMode = 0;
    m_bFailed = false;
    m_strPath.clear();
    m_strTmpPath.clear();
    return ok;
}

namespace {

// open, one read, close of a path already below the root.
int readResolvedHead(const char* p_szPath, void* p_pBuf, u32 p_nSize)
{
    if (!powercut::machineOn())
        return -1;
    const int fd = ::open(p_szPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const size_t wanted = p_nSize > static_cast<u32>(INT_MAX) ? static_cast<size_t>(INT_MAX)
                                                              : static_cast<size_t>(p_nSize);
    ssize_t got;
    do {
        got = ::read(fd, p_pBuf, wanted);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    return got < 0 ? -1 : static_cast<int>(got);
}

}  // namespace

int KTFile::readHead(const char* p_szPath, void* p_pBuf, u32 p_nSize)
{
    char buffer[PATH_MAX];
    if (!p_szPath || !*p_szPath || (!p_pBuf && p_nSize > 0))
        return -1;
    const char* path = rootedPath(p_szPath, buffer, sizeof(buffer));
    return path ? readResolvedHead(path, p_pBuf, p_nSize) : -1;
}

int KTFile::readHeadIfPresent(const char* p_szPath, void* p_pBuf, u32 p_nSize)
{
    return readHeadIfPresent(p_szPath, p_szPath ? strlen(p_szPath) : 0, p_pBuf, p_nSize);
}

int KTFile::readHeadIfPresent(const char* p_szPath, size_t p_nPathLength, void* p_pBuf, u32 p_nSize)
{
    char buffer[PATH_MAX];
    if (!p_szPath || 0 == p_nPathLength || (!p_pBuf && p_nSize > 0))
        return -1;
    const char* path = rootedPath(p_szPath, p_nPathLength, buffer, sizeof(buffer));
    if (!path || access(path, F_OK) != 0)
        return noSuchFile;
    return readResolvedHead(path, p_pBuf, p_nSize);
}
