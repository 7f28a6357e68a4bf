#include "sensorcontroller/platform/KTFile.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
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

}  // namespace

KTFile::KTFile() : m_pFile(nullptr), m_nMode(0), m_bFailed(false) {}

KTFile::~KTFile()
{
    close();
}

bool KTFile::open(const std::string& p_strPath, int p_nMode)
{
    if (m_pFile || p_strPath.empty() || !powercut::machineOn())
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
    std::string target = path;
    int flags = O_CLOEXEC;
    const char* stdioMode = "rb";
    if (!wantWrite) {
        flags |= O_RDONLY;
    } else {
        flags |= (wantRead ? O_RDWR : O_WRONLY) | O_CREAT;
        if (replace) {
            target = path + ".tmp";
            flags |= O_TRUNC;
        } else if (truncate) {
            flags |= O_TRUNC;
        }
        if (append) {
            flags |= O_APPEND;
            stdioMode = wantRead ? "a+b" : "ab";
        } else {
            // fdopen never truncates: O_TRUNC above decided that.
            stdioMode = wantRead ? "r+b" : "wb";
        }
    }

    if (wantWrite && !powercut::openingForWrite(this, target, (flags & O_TRUNC) != 0, append))
        return false;
    const int fd = ::open(target.c_str(), flags, 0644);
    if (fd < 0) {
        powercut::closed(this);
        return false;
    }
    // A folder opens for reading on Linux but is no byte file: refuse it here
    // rather than fail later at the first read.
    struct stat opened;
    if (fstat(fd, &opened) != 0 || S_ISDIR(opened.st_mode)) {
        ::close(fd);
        return false;
    }
    if (replace) {
        struct stat old;
        if (stat(path.c_str(), &old) == 0)
            fchmod(fd, old.st_mode & 07777);
    }
    FILE* file = fdopen(fd, stdioMode);
    if (!file) {
        ::close(fd);
        if (replace) {
            powercut::unlinking(target);
            unlink(target.c_str());
        }
        powercut::closed(this);
        return false;
    }
    m_pFile = file;
    m_nMode = p_nMode;
    m_bFailed = false;
    m_strPath = path;
    m_strTmpPath = replace ? target : std::string();
    return true;
}

bool KTFile::isOpen() const
{
    return m_pFile != nullptr;
}

int KTFile::read(void* p_pBuf, u32 p_nCount)
{
    if (!m_pFile || (!p_pBuf && p_nCount > 0))
        return -1;
    const size_t wanted = p_nCount > static_cast<u32>(INT_MAX) ? static_cast<size_t>(INT_MAX)
                                                               : static_cast<size_t>(p_nCount);
    unsigned char* out = static_cast<unsigned char*>(p_pBuf);
    size_t got = 0;
    while (got < wanted) {
        const size_t n = fread(out + got, 1, wanted - got, m_pFile);
        got += n;
        if (n == 0) {
            if (ferror(m_pFile)) {
                if (errno == EINTR) {
                    clearerr(m_pFile);
                    continue;
                }
                return -1;
            }
            break;
        }
    }
    return static_cast<int>(got);
}

int KTFile::write(const void* p_pBuf, u32 p_nCount)
{
    if (!m_pFile)
        return -1;
    if ((!p_pBuf && p_nCount > 0) || p_nCount > static_cast<u32>(INT_MAX)) {
        m_bFailed = true;
        return -1;
    }
    if (p_nCount == 0)
        return 0;
    if (!powercut::writing(this, p_pBuf, p_nCount)) {
        m_bFailed = true;
        return -1;
    }
    const size_t n = fwrite(p_pBuf, 1, p_nCount, m_pFile);
    if (n != p_nCount) {
        // Part of the data is lost: the file as a whole is now wrong.
        m_bFailed = true;
        return -1;
    }
    return static_cast<int>(n);
}

INT64 KTFile::getLength()
{
    if (!m_pFile)
        return -1;
    // Data still in the stdio buffer belongs to the length the caller expects.
    if ((m_nMode & modeWrite) != 0 && fflush(m_pFile) != 0)
        m_bFailed = true;
    struct stat info;
    if (fstat(fileno(m_pFile), &info) != 0)
        return -1;
    return static_cast<INT64>(info.st_size);
}

FILE* KTFile::getFileHandle()
{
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
    if (!m_pFile)
        return true;
    FILE* file = m_pFile;
    m_pFile = nullptr;
    bool ok = !m_bFailed;
    if (m_strTmpPath.empty()) {
        if (fflush(file) != 0)
            ok = false;
        if (fclose(file) != 0)
            ok = false;
    } else {
        // The old file is replaced only by a complete copy that reached the device.
        if (ok && fflush(file) != 0)
            ok = false;
        if (ok && (!powercut::syncing(this) || fsync(fileno(file)) != 0))
            ok = false;
        if (fclose(file) != 0)
            ok = false;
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
    char buffer[PATH_MAX];
    if (!p_szPath || !*p_szPath || (!p_pBuf && p_nSize > 0))
        return -1;
    const char* path = rootedPath(p_szPath, buffer, sizeof(buffer));
    if (!path || access(path, F_OK) != 0)
        return noSuchFile;
    return readResolvedHead(path, p_pBuf, p_nSize);
}
