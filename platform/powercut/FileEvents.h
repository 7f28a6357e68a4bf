#ifndef SENSORCONTROLLER_PLATFORM_FILEEVENTS_H
#define SENSORCONTROLLER_PLATFORM_FILEEVENTS_H

// What KTFile tells the power-cut model (PowerCut.h) and the file log
// (FileLog.h) before each operation, and what sy_system tells the file log
// around a shell command. Each returns false when the operation must not
// happen because the power is off (or goes at that very event). Built
// without the tests, they are empty and always true.

#include <stddef.h>

#include <string>

namespace powercut {

#if defined(SENSOR_POWER_CUT_SEAM)
bool machineOn();
bool openingForWrite(const void* p_pFile, const std::string& p_strPath, bool p_bTruncate, bool p_bAppend);
bool writing(const void* p_pFile, const void* p_pData, size_t p_nCount);
bool syncing(const void* p_pFile);
bool renaming(const std::string& p_strFrom, const std::string& p_strTo);
void unlinking(const std::string& p_strPath);
bool syncingFolder(const std::string& p_strFolder);
void closed(const void* p_pFile);
void shellStarting();
void shellEnded();
#else
inline bool machineOn() { return true; }
inline bool openingForWrite(const void*, const std::string&, bool, bool) { return true; }
inline bool writing(const void*, const void*, size_t) { return true; }
inline bool syncing(const void*) { return true; }
inline bool renaming(const std::string&, const std::string&) { return true; }
inline void unlinking(const std::string&) {}
inline bool syncingFolder(const std::string&) { return true; }
inline void closed(const void*) {}
inline void shellStarting() {}
inline void shellEnded() {}
#endif

}  // namespace powercut

#endif
