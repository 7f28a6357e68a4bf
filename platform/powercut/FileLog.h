#ifndef SENSORCONTROLLER_PLATFORM_FILELOG_H
#define SENSORCONTROLLER_PLATFORM_FILELOG_H

// A log of the file-system operations the platform's file layer makes, for
// the crash-state tests: built into the platform library only when the tests
// are built, never for a camera. Each operation is logged as it is asked of
// the kernel, before the kernel sees it, with the bytes of every write; the
// shell's deletions (sy_system) are logged as one unlink per file they
// removed below the root. The debug logs (KTLogger) do not go through the
// file layer and are not logged.
//
// A test in the same process starts and stops the log; a program started by
// a test logs from its start when SENSOR_FILE_LOG names a file, one
// operation a line (FileOp::toLine), appended as it happens.

#include <stddef.h>

#include <string>
#include <vector>

#include "sensorcontroller/platform/PlatformTypes.h"

namespace powercut {

struct SENSOR_PLATFORM_API FileOp {
    enum Kind {
        Open,        // path opened for writing: created when missing, emptied when truncate
        Write,       // data at offset of the file opened as path
        Fsync,       // path's data
        Rename,      // path -> to, atomically
        Unlink,      // path
        SyncFolder   // path is a folder: its names
    };
    Kind kind;
    std::string path;  // as the kernel saw it (below the root)
    std::string to;    // Rename only
    bool truncate;     // Open only
    size_t offset;     // Write only
    std::string data;  // Write only

    // One line: the kind's word, then the fields it has, tab-separated, the
    // data as hexadecimal. fromLine reads it back (false: not such a line).
    std::string toLine() const;
    static bool fromLine(const std::string& p_strLine, FileOp& p_op);
};

// Starts logging in this process (forgetting what was logged before).
SENSOR_PLATFORM_API void startFileLog();
// Stops logging; the operations since the start, oldest first.
SENSOR_PLATFORM_API std::vector<FileOp> stopFileLog();

// --- What the seam reports (FileEvents.h forwards to these).
void logOpen(const void* p_pFile, const std::string& p_strPath, bool p_bTruncate, bool p_bAppend);
void logWrite(const void* p_pFile, const void* p_pData, size_t p_nCount);
void logFsync(const void* p_pFile);
void logRename(const std::string& p_strFrom, const std::string& p_strTo);
void logUnlink(const std::string& p_strPath);
void logSyncFolder(const std::string& p_strFolder);
void logClosed(const void* p_pFile);
// Around a shell command: the files below the root before it, and after it
// an unlink for each that it removed.
void logShellStarting();
void logShellEnded();

}  // namespace powercut

#endif
