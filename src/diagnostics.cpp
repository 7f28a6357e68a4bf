#include "diagnostics.h"

#include <assert.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <string>

#include "DecimalText.h"
#include "SensorPaths.h"
#include "sensorcontroller/SensorGlobals.h"
#include "sensorcontroller/platform/KTFile.h"
#include "sensorcontroller/platform/KTLogger.h"
#include "sensorcontroller/platform/SensorRoot.h"

std::atomic<int> g_nDebugLevel(1);
std::atomic<bool> g_bEnAssert(false);

namespace {

// The sign file holds two short lines ("7\n1\n"); one read of this many
// bytes takes both, whatever a hand-edited file adds around the numbers.
enum { SIGN_FILE_READ_SIZE = 64 };

// A line as KTFile::ReadOneLine returns it: up to its "\n", with a "\r"
// just before that dropped.
struct SignLine {
    char* szStart;
    size_t nLength;
};

// The value of a line; the line's end is overwritten with its terminator.
int signLineValue(SignLine p_line, int p_nWhenEmpty)
{
    if (p_line.nLength == 0)
        return p_nWhenEmpty;
    p_line.szStart[p_line.nLength] = '\0';
    return atoiValue(p_line.szStart);
}

// The next line of the bytes read from p_pAt on; false when it may go on
// past them (the file was longer than the read).
bool nextSignLine(char*& p_pAt, char* p_pEnd, bool p_bWholeFile, SignLine& p_line)
{
    p_line.szStart = p_pAt;
    char* pNewline = static_cast<char*>(memchr(p_pAt, '\n', static_cast<size_t>(p_pEnd - p_pAt)));
    if (!pNewline) {
        p_line.nLength = static_cast<size_t>(p_pEnd - p_pAt);
        p_pAt = p_pEnd;
        return p_bWholeFile;
    }
    p_line.nLength = static_cast<size_t>(pNewline - p_pAt);
    if (p_line.nLength > 0 && pNewline[-1] == '\r')
        --p_line.nLength;
    p_pAt = pNewline + 1;
    return true;
}

void storeSignValues(int p_nLevel, bool p_bAssert)
{
    g_nDebugLevel.store(p_nLevel, std::memory_order_relaxed);
    g_bEnAssert.store(p_bAssert, std::memory_order_relaxed);
}

// A sign file whose lines do not fit one read: line by line through stdio.
void readLongSignFile()
{
    KTFile file;
    if (!file.open(SENSOR_DEBUG_SIGN_FILE, KTFile::modeRead))
        return;  // present but unreadable: the last values stay
    std::string strLevel = KTFile::ReadOneLine(file.getFileHandle());
    std::string strAssert = KTFile::ReadOneLine(file.getFileHandle());
    storeSignValues(strLevel.empty() ? 1 : atoi(strLevel.c_str()),
                    !strAssert.empty() && atoi(strAssert.c_str()) != 0);
    file.close();
}

}  // namespace

void updateDebugLevel()
{
    readDebugSignFile();
}

// Runs before every statement: a probe, and an open, one read and a close
// when the file is there; nothing allocated.
void readDebugSignFile()
{
    char szSign[SIGN_FILE_READ_SIZE + 1];
    const int nRead = KTFile::readHeadIfPresent(SENSOR_DEBUG_SIGN_FILE, sizeof(SENSOR_DEBUG_SIGN_FILE) - 1, szSign,
                                                SIGN_FILE_READ_SIZE);
    if (KTFile::noSuchFile == nRead) {
        storeSignValues(1, false);
        return;
    }
    if (nRead < 0)
        return;  // present but unreadable: the last values stay
    const bool bWholeFile = nRead < SIGN_FILE_READ_SIZE;
    char* pAt = szSign;
    char* pEnd = szSign + nRead;
    SignLine level;
    SignLine assertSwitch;
    if (!nextSignLine(pAt, pEnd, bWholeFile, level) || !nextSignLine(pAt, pEnd, bWholeFile, assertSwitch)) {
        readLongSignFile();
        return;
    }
    storeSignValues(signLineValue(level, 1), signLineValue(assertSwitch, 0) != 0);
}

namespace {

const char* baseName(const char* p_szPath)
{
    const char* pSlash = strrchr(p_szPath, '/');
    return pSlash ? pSlash + 1 : p_szPath;
}

void colourOn(int p_nColour)
{
    printf("\033[%dm\033[%dm", 0, p_nColour);
}

void colourOff()
{
    printf("\033[0m");
}

std::string logText(const char* p_szFormat, va_list p_args)
{
    char szText[SENSOR_LOG_TEXT_SIZE];
    vsnprintf(szText, sizeof(szText), p_szFormat, p_args);
    return szText;
}

std::string headerText(const char* p_szFile, const char* p_szFunc, int p_nLine)
{
    char szText[SENSOR_LOG_TEXT_SIZE];
    snprintf(szText, sizeof(szText), "file:%s fun:%s line:%d\n", baseName(p_szFile), p_szFunc, p_nLine);
    return szText;
}

// Each statement writes through a logger of its own; nothing stays open.
void writeErrorLog(const char* p_szTag, std::initializer_list<std::string> p_entries)
{
    KTLogger logger;
    logger.init(SENSOR_ERROR_LOG_FILE, SENSOR_ERROR_LOG_SIZE, SENSOR_ERROR_LOG_COUNT);
    for (const std::string& strEntry : p_entries)
        logger.writeLog(p_szTag, strEntry);
}

const char* const CHECK_TAG = "[sensor assert]";

// Block one of a failed check: the header and the expression.
void reportCheckHeader(const char* p_szExpression, const char* p_szFile, const char* p_szFunc, int p_nLine)
{
    if (!sensorShown(SENSOR_LEVEL_ASSERT))
        return;
    colourOn(SENSOR_COLOUR_RED);
    printf("%s file:%s fun:%s line:%d\n", CHECK_TAG, baseName(p_szFile), p_szFunc, p_nLine);
    printf("%s   ~~~Assertion failed.\n", p_szExpression);
    colourOff();
    char szExpression[SENSOR_LOG_TEXT_SIZE];
    snprintf(szExpression, sizeof(szExpression), "%s   ~~~Assertion failed.\n", p_szExpression);
    writeErrorLog(CHECK_TAG, {headerText(p_szFile, p_szFunc, p_nLine), szExpression});
}

// Block two: the detail, which may be empty.
void reportCheckDetail(const char* p_szFormat, va_list p_args)
{
    if (!sensorShown(SENSOR_LEVEL_ASSERT))
        return;
    va_list argsForLog;
    va_copy(argsForLog, p_args);
    colourOn(SENSOR_COLOUR_RED);
    vprintf(p_szFormat, p_args);
    colourOff();
    writeErrorLog(CHECK_TAG, {logText(p_szFormat, argsForLog)});
    va_end(argsForLog);
}

void honourAssertSwitch(const char* p_szFile, int p_nLine, const char* p_szSignature)
{
#if defined(SENSOR_HONOUR_ASSERT_SWITCH)
    // A development aid only: host input can fail a check, so release builds
    // never let the sign file end the process.
    if (g_bEnAssert.load(std::memory_order_relaxed))
        __assert_fail("bRet", p_szFile, static_cast<unsigned>(p_nLine), p_szSignature);
#else
    (void)p_szFile;
    (void)p_nLine;
    (void)p_szSignature;
#endif
}

}  // namespace

void sensorStatement(const char* p_szTag, int p_nColour, const char* p_szFile, const char* p_szFunc, int p_nLine,
                     const char* p_szFormat, ...)
{
    va_list args;
    va_start(args, p_szFormat);
    va_list argsForLog;
    va_copy(argsForLog, args);
    colourOn(p_nColour);
    printf("%s file:%s fun:%s line:%d\n", p_szTag, baseName(p_szFile), p_szFunc, p_nLine);
    vprintf(p_szFormat, args);
    colourOff();
    // Of the tagged statements only warnings are worth keeping on flash.
    if (strcmp(p_szTag, "[sensor warn]") == 0)
        writeErrorLog(p_szTag, {headerText(p_szFile, p_szFunc, p_nLine), logText(p_szFormat, argsForLog)});
    va_end(argsForLog);
    va_end(args);
}

void sensorTrace(int p_nColour, const char* p_szFormat, ...)
{
    va_list args;
    va_start(args, p_szFormat);
    colourOn(p_nColour);
    vprintf(p_szFormat, args);
    colourOff();
    va_end(args);
}

bool sensorCheckFailed(const char* p_szExpression, const char* p_szFile, const char* p_szFunc, int p_nLine,
                       const char* p_szSignature, const char* p_szFormat, ...)
{
    reportCheckHeader(p_szExpression, p_szFile, p_szFunc, p_nLine);
    va_list args;
    va_start(args, p_szFormat);
    reportCheckDetail(p_szFormat, args);
    va_end(args);
    honourAssertSwitch(p_szFile, p_nLine, p_szSignature);
    return false;
}

bool sensorCheckFailedBare(const char* p_szExpression, const char* p_szFile, const char* p_szFunc, int p_nLine,
                           const char* p_szSignature)
{
    return sensorCheckFailed(p_szExpression, p_szFile, p_szFunc, p_nLine, p_szSignature, "%s", "");
}
