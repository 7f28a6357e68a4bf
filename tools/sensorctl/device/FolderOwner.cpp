#include "device/FolderOwner.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include "cli/Output.h"

namespace sensorctl {
namespace {

const char kLockFile[] = "owner.lock";
// The record is a line of JSON; more than this is no record of ours.
const size_t kMaxRecord = 4096;

FolderHolder readRecord(int fd)
{
    FolderHolder holder;
    holder.held = true;
    char buffer[kMaxRecord];
    ssize_t got = pread(fd, buffer, sizeof buffer, 0);
    if (got <= 0)
        return holder;
    json record = json::parse(std::string(buffer, static_cast<size_t>(got)), nullptr, false);
    if (!record.is_object())
        return holder;
    holder.pid = record.value("pid", 0);
    holder.url = record.value("url", std::string());
    holder.socket = record.value("socket", std::string());
    return holder;
}

}  // namespace

std::string FolderHolder::describe() const
{
    std::string text = "the server";
    if (pid > 0)
        text += " with process id " + std::to_string(pid);
    if (!url.empty())
        text += " at " + url;
    return pid > 0 || !url.empty() ? text : "a server that is starting";
}

std::unique_ptr<FolderOwner> FolderOwner::take(const StateFolder& folder, FolderHolder& holder)
{
    std::string path = folder.toolFile(kLockFile);
    // Close-on-exec: a program the server starts must not keep the folder.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw LibraryError("cannot open " + path + " (" + strerror(errno) + ")");
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        if (error == EWOULDBLOCK)
            holder = readRecord(fd);
        close(fd);
        if (error != EWOULDBLOCK)
            throw LibraryError("cannot lock " + path + " (" + strerror(error) + ")");
        return nullptr;
    }
    // What a holder that died left is no one's now (announce() says who
    // holds it; the lock, not the record, is what keeps others out).
    int cleared = ftruncate(fd, 0);
    static_cast<void>(cleared);
    return std::unique_ptr<FolderOwner>(new FolderOwner(folder, fd));
}

FolderHolder FolderOwner::holderOf(const StateFolder& folder)
{
    FolderHolder holder;
    int fd = open(folder.toolFile(kLockFile).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return holder;  // never served
    if (flock(fd, LOCK_SH | LOCK_NB) != 0)
        holder = readRecord(fd);
    close(fd);  // and with it a lock that was free
    return holder;
}

FolderOwner::~FolderOwner()
{
    close(m_fd);
}

std::string FolderOwner::announce(const FolderHolder& self)
{
    json record = {{"pid", self.pid}, {"url", self.url}, {"socket", self.socket}};
    std::string text = record.dump() + "\n";
    if (text.size() <= kMaxRecord && ftruncate(m_fd, 0) == 0 &&
        pwrite(m_fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()))
        return "";
    return "cannot write " + m_folder.toolFile(kLockFile) + " (" + strerror(errno) +
           "): others are kept out, but not told who holds the folder";
}

}  // namespace sensorctl
