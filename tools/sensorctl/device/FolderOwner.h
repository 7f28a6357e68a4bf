#ifndef SENSORCTL_FOLDEROWNER_H
#define SENSORCTL_FOLDEROWNER_H

// The one process that owns a state folder: a running server keeps an
// exclusive lock on a file of the folder for its lifetime (the system lets
// go of it when the process ends, however it ends) and writes there who it
// is, so that a command started on the same folder finds the server instead
// of working on the files beneath it.

#include <memory>
#include <string>

#include "device/Profiles.h"

namespace sensorctl {

// Who holds a folder, as the holder wrote it.
struct FolderHolder {
    bool held = false;
    int pid = 0;         // 0: the holder has not said yet (it is starting)
    std::string url;     // where its page and API answer
    std::string socket;  // the socket in the folder that takes commands; empty: none

    // "the server with process id 123 at http://127.0.0.1:8080/".
    std::string describe() const;
};

class FolderOwner {
public:
    // The folder's lock (the folder exists); null when another process
    // holds it, and then holder says who.
    static std::unique_ptr<FolderOwner> take(const StateFolder& folder, FolderHolder& holder);
    // Who holds the folder now; held is false when nobody does (a holder
    // that died left the lock free, whatever its record says).
    static FolderHolder holderOf(const StateFolder& folder);

    ~FolderOwner();
    FolderOwner(const FolderOwner&) = delete;
    FolderOwner& operator=(const FolderOwner&) = delete;

    // Tells those who look who holds the folder (this process); the
    // warning when it cannot be written (the folder stays held).
    std::string announce(const FolderHolder& self);
    const StateFolder& folder() const { return m_folder; }

private:
    FolderOwner(const StateFolder& folder, int fd) : m_folder(folder), m_fd(fd) {}

    StateFolder m_folder;
    int m_fd;
};

}  // namespace sensorctl

#endif
