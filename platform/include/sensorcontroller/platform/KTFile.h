#ifndef SENSORCONTROLLER_PLATFORM_KTFILE_H
#define SENSORCONTROLLER_PLATFORM_KTFILE_H

/// \file
/// The platform's byte file.

#include <stdio.h>

#include <string>

#include "sensorcontroller/platform/PlatformTypes.h"

/// A plain byte file. Paths go through resolvePath.
class SENSOR_PLATFORM_API KTFile {
public:
    /// How open opens the file; modes combine as bits.
    enum Mode {
        modeRead = 1,      ///< read
        modeWrite = 2,     ///< create when missing
        modeTruncate = 4,  ///< with modeWrite: empty an existing file
        modeAppend = 8,    ///< with modeWrite: write at the end
        /// With modeWrite: the writes go to "<path>.tmp" beside the file, and
        /// close() flushes it to the device and renames it into place. Until
        /// then, and for ever when a write failed, the old file stays whole.
        modeReplace = 16
    };

    KTFile();
    ~KTFile();  ///< closes (and, for modeReplace, commits) an open file
    KTFile(const KTFile&) = delete;
    KTFile& operator=(const KTFile&) = delete;

    /// Opens the file (an open one is closed first).
    /// \return true when it is open.
    bool open(const std::string& p_strPath, int p_nMode = modeRead);
    bool isOpen() const;  ///< \return true while a file is open
    /// Reads at most p_nCount bytes.
    /// \return the bytes read (fewer only at the end of the file).
    /// \retval -1 when not open or on error.
    int read(void* p_pBuf, u32 p_nCount);
    /// Writes p_nCount bytes.
    /// \return the bytes written.
    /// \retval -1 when not open or on error.
    int write(const void* p_pBuf, u32 p_nCount);
    /// The open file's length.
    /// \return the length in bytes.
    /// \retval -1 when no file is open.
    INT64 getLength();
    /// The stdio stream of the open file, null when none is open. Made at the
    /// first call; from then on read and write go through it too.
    FILE* getFileHandle();
    /// One line without its end ("\n" or "\r\n"); empty at the end of the file
    /// or for a null handle.
    static std::string ReadOneLine(FILE* p_pHandle);
    /// For small files read very often (the debug sign file before every
    /// statement): opens the file read-only, reads at most p_nSize bytes with
    /// one read and closes it; three system calls, nothing allocated.
    /// \return the bytes read (fewer than p_nSize: the file is shorter).
    /// \retval -1 when it cannot be opened or read (a folder cannot).
    static int readHead(const char* p_szPath, void* p_pBuf, u32 p_nSize);
    /// The result of readHeadIfPresent for a file that is not there.
    enum { noSuchFile = -2 };
    /// readHead after an existence probe (access), with the path resolved
    /// once for both.
    /// \retval noSuchFile when the probe fails.
    /// \return otherwise as readHead.
    static int readHeadIfPresent(const char* p_szPath, void* p_pBuf, u32 p_nSize);
    /// The same for a path whose length (strlen) the caller knows, a literal's:
    /// the probe before every statement need not measure it each time.
    static int readHeadIfPresent(const char* p_szPath, size_t p_nPathLength, void* p_pBuf, u32 p_nSize);
    /// Closes the file.
    /// \retval false when a write failed or, for modeReplace, the file could
    ///         not be flushed or renamed into place (the old file then stays).
    bool close();

private:
    /// The gathered bytes to the file; false (and the file failed) when they
    /// could not all be written.
    bool writeGathered();

    FILE* m_pFile;  ///< made by getFileHandle; until then the descriptor is read and written directly
    int m_nFd;
    int m_nMode;
    bool m_bFailed;
    std::string m_strPath;
    std::string m_strTmpPath;
    /// Written bytes not yet handed to the kernel, as much as a stream's
    /// buffer holds (one block of the file systems the camera uses).
    u32 m_nGathered;
    unsigned char m_abyGathered[4096];
};

#endif
