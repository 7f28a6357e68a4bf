#ifndef SENSOR_TESTS_SUPPORT_CUTFS_H
#define SENSOR_TESTS_SUPPORT_CUTFS_H

// A small file system in memory, mounted with FUSE over a folder, whose
// power can be cut: it keeps what a device holds beside what the cache
// holds. A file's fsync puts its data on the device, a folder's sync its
// names; folders are made on the device at once. At the cut every operation
// from the chosen persistence point (an fsync or a folder sync) on fails
// with EIO, as on a machine that is off; when the power comes back the
// cache is gone: each file holds what was synced, each folder the names it
// held at its last sync. For the tests only (libfuse3), never in a product.

#include <memory>
#include <string>

#include "CrashStates.h"

namespace sensortest {

class CutFs {
public:
    // Mounts over dir, holding what dir holds (its folders and files, all
    // of them on the device), served by a thread of this process. Not
    // mounted: unavailable() says why.
    explicit CutFs(const std::string& dir);
    ~CutFs();  // unmounts
    CutFs(const CutFs&) = delete;
    CutFs& operator=(const CutFs&) = delete;

    bool mounted() const;
    const std::string& unavailable() const;

    // The power goes at the persistence point numbered at (0: the first
    // from now); negative: not at all.
    void cutAt(int at);
    bool powerWentOff() const;
    // The power comes back: what was not synced is lost.
    void powerOn();

    struct State;  // the file system's own, for its operations

private:
    std::unique_ptr<State> m_state;
};

}  // namespace sensortest

#endif
