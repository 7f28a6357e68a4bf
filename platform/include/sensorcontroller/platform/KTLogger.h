#ifndef SENSORCONTROLLER_PLATFORM_KTLOGGER_H
#define SENSORCONTROLLER_PLATFORM_KTLOGGER_H

/// \file
/// The platform's rotating log file.

#include <string>

#include "sensorcontroller/platform/PlatformTypes.h"

/// Appends entries to a log file. Each writeLog adds one line
/// "YYYY-MM-DD HH:MM:SS <tag> <text>" (a text's own final newline is not
/// doubled). When the file has reached p_nMaxSize bytes it is rotated before
/// the next entry: path -> path.1 -> ... -> path.<p_nMaxCount - 1>, the oldest
/// dropped, so at most p_nMaxCount files exist. Paths go through resolvePath.
class SENSOR_PLATFORM_API KTLogger {
public:
    KTLogger();
    ~KTLogger();
    /// The log's file, its size limit and its number of files.
    /// \retval false for an empty path, a size below 1 or a count below 1.
    bool init(const std::string& p_strPath, int p_nMaxSize, int p_nMaxCount);
    /// Appends one entry.
    /// \retval false before init or when the line could not be written.
    bool writeLog(const std::string& p_strTag, const std::string& p_strText);

private:
    std::string m_strPath;
    int m_nMaxSize;
    int m_nMaxCount;
};

#endif
