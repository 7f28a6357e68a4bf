// The log of file-system operations behind the crash-state tests
// (FileLog.h). Open files are followed by the KTFile object that holds them,
// so that each write is logged at its offset in the file.
#include "FileLog.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <set>

#include "RootedPath.h"

namespace powercut {
namespace {

// One file being written, found by the address of the KTFile object that holds it. The later calls
// bring only that address, so the path for their entries comes from here, and position is the
// offset at which the next write is logged.
struct OpenFile {
    std::string path;
    size_t position;
};

// The mutex covers every field; add and listFiles take no lock of their own and rely on the caller
// holding it. Once lineFd is open, operations go to that file and ops stays empty.
struct Log {
    std::mutex mutex;
    bool logging = false;
    int lineFd = -1;  // SENSOR_FILE_LOG, when this process was started with it
    std::vector<FileOp> ops;
    std::map<const void*, OpenFile> open;
    std::set<std::string> beforeShell;
};

typedef std::lock_guard<std::mutex> Lock;

Log& makeLog()
{
    Log* pLog = new Log;  // never destroyed: files may close at exit
    const char* szLines = getenv("SENSOR_FILE_LOG");
    if (szLines && *szLines) {
        // O_APPEND keeps the lines already in the file and lets several processes add to it.
        // O_CLOEXEC keeps the descriptor out of programs started by exec. If the open fails,
        // logging stays off until startFileLog, which then collects in memory.
        pLog->lineFd = ::open(szLines, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        pLog->logging = pLog->lineFd >= 0;
    }
    return *pLog;
}

Log& theLog()
{
    // The variable is read once, at the first use of the log; setting it later in the process
    // changes nothing.
    static Log& s_log = makeLog();
    return s_log;
}

void add(Log& p_log, const FileOp& p_op)
{
    if (p_log.lineFd < 0) {
        p_log.ops.push_back(p_op);
        return;
    }
    // One write per line, so that a line is whole however the program ends.
    const std::string line = p_op.toLine() + "\n";
    size_t done = 0;
    // A short write is continued from where it stopped. An error ends the loop, so a full disk
    // cannot hold the caller here forever.
    while (done < line.size()) {
        const ssize_t n = ::write(p_log.lineFd, line.data() + done, line.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
}

FileOp makeOp(FileOp::Kind p_kind, const std::string& p_strPath)
{
    FileOp op = {p_kind, p_strPath, std::string(), false, 0, std::string()};
    return op;
}

// Collects everything below the folder that is not itself a folder. lstat does not follow links,
// so a link to a folder is listed as a file and a link cycle cannot make the recursion endless. An
// entry that vanishes during the walk is skipped.
void listFiles(const std::string& p_strFolder, std::set<std::string>& p_files)
{
    DIR* dir = opendir(p_strFolder.c_str());
    if (!dir)
        return;
    while (struct dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = p_strFolder + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            listFiles(path, p_files);
        else
            p_files.insert(path);
    }
    closedir(dir);
}

const char kHex[] = "0123456789abcdef";

// Accepts only the lower-case digits that toLine writes; anything else gives -1, which makes
// fromLine refuse the line.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Indexed by FileOp::Kind: toLine looks the word up by kind and fromLine casts the index back, so
// the order must match the enum.
const char* const kKindWords[] = {"open", "write", "fsync", "rename", "unlink", "syncdir"};

// Keeps empty fields, so a write of no bytes still has its four fields. There is at least one
// field even for an empty line, which is why fromLine may read fields[0] unchecked.
std::vector<std::string> splitTabs(const std::string& p_strLine)
{
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type tab = p_strLine.find('\t', start);
        fields.push_back(p_strLine.substr(start, std::string::npos == tab ? std::string::npos : tab - start));
        if (std::string::npos == tab)
            return fields;
        start = tab + 1;
    }
}

}  // namespace

// Writing "Hi" at offset 5 of /a gives the fields write, /a, 5 and 4869, because H is 0x48 and i
// is 0x69.
std::string FileOp::toLine() const
{
    std::string line = kKindWords[kind];
    line += "\t" + path;
    switch (kind) {
    case Open:
        line += truncate ? "\tt" : "\t-";
        break;
    case Write: {
        line += "\t" + std::to_string(offset) + "\t";
        for (size_t i = 0; i < data.size(); ++i) {
            // Without the unsigned cast, a byte of 0x80 or more could be negative and would index
            // kHex out of bounds.
            const unsigned char c = static_cast<unsigned char>(data[i]);
            line += kHex[c >> 4];
            line += kHex[c & 0x0F];
        }
        break;
    }
    case Rename:
        line += "\t" + to;
        break;
    default:
        break;
    }
    return line;
}

// Expects the line without its newline, which would otherwise become part of the last field. An
// unknown word leaves p_op untouched, while a later failure leaves it partly filled, so use it
// only after true.
bool FileOp::fromLine(const std::string& p_strLine, FileOp& p_op)
{
    const std::vector<std::string> fields = splitTabs(p_strLine);
    for (size_t k = 0; k < sizeof(kKindWords) / sizeof(kKindWords[0]); ++k) {
        if (fields[0] != kKindWords[k])
            continue;
        p_op = makeOp(static_cast<Kind>(k), fields.size() > 1 ? fields[1] : std::string());
        if (fields.size() < 2)
            return false;
        switch (p_op.kind) {
        case Open:
            p_op.truncate = fields.size() > 2 && fields[2] == "t";
            return fields.size() == 3;
        case Write: {
            // The even length is checked first because the loop reads the digits in pairs, at i
            // and i + 1.
            if (fields.size() != 4 || fields[3].size() % 2 != 0)
                return false;
            p_op.offset = static_cast<size_t>(strtoull(fields[2].c_str(), nullptr, 10));
            for (size_t i = 0; i < fields[3].size(); i += 2) {
                const int high = hexValue(fields[3][i]);
                const int low = hexValue(fields[3][i + 1]);
                if (high < 0 || low < 0)
                    return false;
                p_op.data += static_cast<char>(high * 16 + low);
            }
            return true;
        }
        case Rename:
            if (fields.size() != 3)
                return false;
            p_op.to = fields[2];
            return true;
        default:
            return fields.size() == 2;
        }
    }
    return false;
}

// Forgetting the open files means that a file opened before this call has no entry, so its writes
// and fsyncs are not logged until it is opened again.
void startFileLog()
{
    Log& log = theLog();
    Lock lock(log.mutex);
    log.logging = true;
    log.ops.clear();
    log.open.clear();
}

std::vector<FileOp> stopFileLog()
{
    Log& log = theLog();
    Lock lock(log.mutex);
    // A process that logs to SENSOR_FILE_LOG goes on logging after a stop, and the list returned
    // is then empty.
    log.logging = log.lineFd >= 0;
    std::vector<FileOp> ops;
    ops.swap(log.ops);
    return ops;
}

void logOpen(const void* p_pFile, const std::string& p_strPath, bool p_bTruncate, bool p_bAppend)
{
    Log& log = theLog();
    Lock lock(log.mutex);
    if (!log.logging)
        return;
    FileOp op = makeOp(FileOp::Open, p_strPath);
    op.truncate = p_bTruncate;
    add(log, op);
    size_t position = 0;
    struct stat info;
    // An append starts at the size the file has now, before the kernel opens it. With 100 bytes
    // present, a first write of 20 bytes is logged at offset 100 and the next at 120. A truncated
    // or missing file starts at 0.
    if (p_bAppend && !p_bTruncate && stat(p_strPath.c_str(), &info) == 0)
        position = static_cast<size_t>(info.st_size);
    log.open[p_pFile] = OpenFile{p_strPath, position};
}

void logWrite(const void* p_pFile, const void* p_pData, size_t p_nCount)
{
    Log& log = theLog();
    Lock lock(log.mutex);
    std::map<const void*, OpenFile>::iterator it = log.open.find(p_pFile);
    if (!log.logging || it == log.open.end())
        return;
    FileOp op = makeOp(FileOp::Write, it->second.path);
    op.offset = it->second.position;
    op.data.assign(static_cast<const char*>(p_pData), p_nCount);
    add(log, op);
    // Moves on by the count asked for, since the log runs before the kernel reports how much it
    // wrote.
    it->second.position += p_nCount;
}

void logFsync(const void* p_pFile)
{
    Log& log = theLog();
    Lock lock(log.mutex);
    std::map<const void*, OpenFile>::iterator it = log.open.find(p_pFile);
    if (log.logging && it != log.open.end())
        add(log, makeOp(FileOp::Fsync, it->second.path));
}

void logRename(const std::string& p_strFrom, const std::string& p_strTo)
{
    Log& log = theLog();
    Lock lock(log.mutex);
    if (!log.logging)
        return;
    FileOp op = makeOp(FileOp::Rename, p_strFrom);
    op.to = p_strTo;
    add(log, op);
}

void logUnlink(const std::string& p_strPath)
{
    Log& log = theLog();
    Lock lock(log.mutex);
    if (log.logging)
        add(log, makeOp(FileOp::Unlink, p_strPath));
}

void logSyncFolder(const std::string& p_strFolder)
{
    Log& log = theLog();
    Lock lock(log.mutex);
    if (log.logging)
        add(log, makeOp(FileOp::SyncFolder, p_strFolder));
}

void logClosed(const void* p_pFile)
{
    Log& log = theLog();
    Lock lock(log.mutex);
    // Done even when logging is off, so that a later object at the same address does not inherit
    // this path and offset.
    log.open.erase(p_pFile);
}

void logShellStarting()
{
    Log& log = theLog();
    Lock lock(log.mutex);
    log.beforeShell.clear();
    const char* root = currentRoot();
    // With logging off or no root the set stays empty, and logShellEnded then finds nothing to
    // report.
    if (log.logging && root)
        listFiles(root, log.beforeShell);
}

void logShellEnded()
{
    Log& log = theLog();
    Lock lock(log.mutex);
    if (!log.logging)
        return;
    // Only names that disappeared are logged, in path order; files that the command created or
    // changed leave no entry. A file it moved shows up as an unlink of the old name.
    for (std::set<std::string>::const_iterator it = log.beforeShell.begin(); it != log.beforeShell.end(); ++it) {
        if (access(it->c_str(), F_OK) != 0)
            add(log, makeOp(FileOp::Unlink, *it));
    }
    log.beforeShell.clear();
}

}  // namespace powercut
