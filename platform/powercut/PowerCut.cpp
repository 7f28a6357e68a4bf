// The device model behind a simulated power cut. Files are inodes with the
// content the device holds (synced) and the content the cache holds
// (written); names map to inodes twice, as the folder was at its last sync
// and as the cache holds it. The real files are the cache throughout; only
// when a recording that cut the power stops are the touched files set to
// what the device holds.
#include "PowerCut.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "FileEvents.h"
#include "FileLog.h"

namespace powercut {
namespace {

struct Inode {
    std::string synced;
    std::string written;
};

struct OpenFile {
    int inode;
    size_t position;
    std::string path;
};

const int NO_INODE = -1;

struct Model {
    std::mutex mutex;
    bool recording = false;
    bool off = false;
    Cut cut = {-1, Unsynced::Dropped, Names::Old};
    std::vector<std::string> events;
    std::vector<Inode> inodes;
    std::map<std::string, int> syncedNames;  // path -> inode, as the device holds the folders
    std::map<std::string, int> names;        // path -> inode, as the cache holds them
    std::map<const void*, OpenFile> open;
};

Model& model()
{
    static Model* s_pModel = new Model;  // never destroyed: files may close at exit
    return *s_pModel;
}

std::string folderOf(const std::string& p_strPath)
{
    const std::string::size_type slash = p_strPath.rfind('/');
    return std::string::npos == slash ? "." : (0 == slash ? "/" : p_strPath.substr(0, slash));
}

bool readReal(const std::string& p_strPath, std::string& p_strContent)
{
    const int fd = ::open(p_strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[4096];
    ssize_t n = 0;
    p_strContent.clear();
    while ((n = ::read(fd, buf, sizeof(buf))) > 0)
        p_strContent.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return true;
}

void writeReal(const std::string& p_strPath, const std::string& p_strContent)
{
    const int fd = ::open(p_strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    size_t done = 0;
    while (done < p_strContent.size()) {
        const ssize_t n = ::write(fd, p_strContent.data() + done, p_strContent.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

// The inode a path names; the first time the model meets the path, its real
// file is taken to be on the device.
int inodeOf(Model& m, const std::string& p_strPath)
{
    std::map<std::string, int>::const_iterator it = m.names.find(p_strPath);
    if (it != m.names.end())
        return it->second;
    int inode = NO_INODE;
    std::string content;
    if (readReal(p_strPath, content)) {
        inode = static_cast<int>(m.inodes.size());
        m.inodes.push_back(Inode{content, content});
    }
    m.names[p_strPath] = inode;
    m.syncedNames[p_strPath] = inode;
    return inode;
}

// false when the power is off, or goes at this event.
bool event(Model& m, const std::string& p_strText)
{
    if (m.off)
        return false;
    if (static_cast<int>(m.events.size()) == m.cut.at) {
        m.off = true;
        return false;
    }
    m.events.push_back(p_strText);
    return true;
}

std::string deviceContent(const Inode& p_inode, Unsynced p_data)
{
    if (p_inode.written == p_inode.synced || Unsynced::Dropped == p_data)
        return p_inode.synced;
    if (Unsynced::Torn == p_data)
        return p_inode.written.substr(0, p_inode.written.size() / 2);
    return p_inode.written;
}

typedef std::lock_guard<std::mutex> Lock;

}  // namespace

void startRecording(const Cut& cut)
{
    Model& m = model();
    Lock lock(m.mutex);
    m.recording = true;
    m.off = false;
    m.cut = cut;
    m.events.clear();
    m.inodes.clear();
    m.names.clear();
    m.syncedNames.clear();
    m.open.clear();
}

std::vector<std::string> events()
{
    Model& m = model();
    Lock lock(m.mutex);
    return m.events;
}

bool powerWentOff()
{
    Model& m = model();
    Lock lock(m.mutex);
    return m.off;
}

void stopRecording()
{
    Model& m = model();
    Lock lock(m.mutex);
    if (m.off) {
        const std::map<std::string, int>& names = Names::New == m.cut.names ? m.names : m.syncedNames;
        for (std::map<std::string, int>::const_iterator it = names.begin(); it != names.end(); ++it) {
            if (NO_INODE == it->second)
                ::unlink(it->first.c_str());
            else
                writeReal(it->first, deviceContent(m.inodes[static_cast<size_t>(it->second)], m.cut.data));
        }
    }
    m.recording = false;
    m.off = false;
    m.open.clear();
}

// --- What KTFile reports.

bool machineOn()
{
    Model& m = model();
    Lock lock(m.mutex);
    return !m.off;
}

bool openingForWrite(const void* p_pFile, const std::string& p_strPath, bool p_bTruncate, bool p_bAppend)
{
    logOpen(p_pFile, p_strPath, p_bTruncate, p_bAppend);
    Model& m = model();
    Lock lock(m.mutex);
    if (m.off)
        return false;
    if (!m.recording)
        return true;
    int inode = inodeOf(m, p_strPath);
    if (NO_INODE == inode) {
        inode = static_cast<int>(m.inodes.size());
        m.inodes.push_back(Inode());
        m.names[p_strPath] = inode;
    }
    Inode& node = m.inodes[static_cast<size_t>(inode)];
    if (p_bTruncate)
        node.written.clear();
    m.open[p_pFile] = OpenFile{inode, p_bAppend ? node.written.size() : 0, p_strPath};
    return true;
}

bool writing(const void* p_pFile, const void* p_pData, size_t p_nCount)
{
    logWrite(p_pFile, p_pData, p_nCount);
    Model& m = model();
    Lock lock(m.mutex);
    if (!m.recording)
        return true;
    std::map<const void*, OpenFile>::iterator it = m.open.find(p_pFile);
    if (!event(m, "write " + (it != m.open.end() ? it->second.path : std::string("?"))))
        return false;
    if (it == m.open.end())
        return true;
    std::string& written = m.inodes[static_cast<size_t>(it->second.inode)].written;
    if (written.size() < it->second.position + p_nCount)
        written.resize(it->second.position + p_nCount);
    written.replace(it->second.position, p_nCount, static_cast<const char*>(p_pData), p_nCount);
    it->second.position += p_nCount;
    return true;
}

bool syncing(const void* p_pFile)
{
    logFsync(p_pFile);
    Model& m = model();
    Lock lock(m.mutex);
    if (!m.recording)
        return true;
    std::map<const void*, OpenFile>::iterator it = m.open.find(p_pFile);
    if (!event(m, "fsync " + (it != m.open.end() ? it->second.path : std::string("?"))))
        return false;
    if (it != m.open.end()) {
        Inode& node = m.inodes[static_cast<size_t>(it->second.inode)];
        node.synced = node.written;
    }
    return true;
}

bool renaming(const std::string& p_strFrom, const std::string& p_strTo)
{
    logRename(p_strFrom, p_strTo);
    Model& m = model();
    Lock lock(m.mutex);
    if (!m.recording)
        return true;
    if (!event(m, "rename " + p_strFrom + " -> " + p_strTo))
        return false;
    const int inode = inodeOf(m, p_strFrom);
    inodeOf(m, p_strTo);
    m.names[p_strTo] = inode;
    m.names[p_strFrom] = NO_INODE;
    return true;
}

void unlinking(const std::string& p_strPath)
{
    logUnlink(p_strPath);
    Model& m = model();
    Lock lock(m.mutex);
    if (!m.recording || m.off)
        return;
    inodeOf(m, p_strPath);
    m.names[p_strPath] = NO_INODE;
}

bool syncingFolder(const std::string& p_strFolder)
{
    logSyncFolder(p_strFolder);
    Model& m = model();
    Lock lock(m.mutex);
    if (!m.recording)
        return true;
    if (!event(m, "sync " + p_strFolder))
        return false;
    for (std::map<std::string, int>::const_iterator it = m.names.begin(); it != m.names.end(); ++it)
        if (folderOf(it->first) == p_strFolder)
            m.syncedNames[it->first] = it->second;
    return true;
}

void closed(const void* p_pFile)
{
    logClosed(p_pFile);
    Model& m = model();
    Lock lock(m.mutex);
    m.open.erase(p_pFile);
}

void shellStarting()
{
    logShellStarting();
}

void shellEnded()
{
    logShellEnded();
}

}  // namespace powercut
