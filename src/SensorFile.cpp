// Whole files, parameter files and the version stamp.
//
// Every file on flash is little-endian whatever the host's order: records and
// the stamp are encoded and decoded byte by byte, never copied as memory.
// Every replacement goes through a temporary file that is flushed and renamed
// into place, so a power cut or a full flash leaves the old file whole.

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "SensorFile.h"
#include "SensorPaths.h"
#include "diagnostics.h"
#include "keycmd_table.h"
#include "sensorcontroller/ISensorController.h"
#include "sensorcontroller/platform/KTFile.h"

namespace {

// Bytes of one record on flash: key (u32) then value (s32), each little-endian.
enum { KEYVAL_FILE_RECORD_SIZE = 8, VERSION_FILE_SIZE = 4 };
static_assert(KEYVAL_FILE_RECORD_SIZE == sizeof(KeyVal), "a file record is as long as a KeyVal");

// Records are moved through a fixed buffer of this many records at a time:
// as many as a row can hold, so that a row moves in one read or one write.
enum {
    KEYVAL_CHUNK_RECORDS = KEY_CMD_MAP_CAPACITY,
    KEYVAL_CHUNK_BYTES = KEYVAL_CHUNK_RECORDS * KEYVAL_FILE_RECORD_SIZE
};

const int REPLACE_MODE = KTFile::modeWrite | KTFile::modeTruncate | KTFile::modeReplace;

void putLE32(unsigned char* p_pBytes, u32 p_nValue)
{
    p_pBytes[0] = static_cast<unsigned char>(p_nValue & 0xFFu);
    p_pBytes[1] = static_cast<unsigned char>((p_nValue >> 8) & 0xFFu);
    p_pBytes[2] = static_cast<unsigned char>((p_nValue >> 16) & 0xFFu);
    p_pBytes[3] = static_cast<unsigned char>((p_nValue >> 24) & 0xFFu);
}

u32 getLE32(const unsigned char* p_pBytes)
{
    return static_cast<u32>(p_pBytes[0]) | (static_cast<u32>(p_pBytes[1]) << 8) |
           (static_cast<u32>(p_pBytes[2]) << 16) | (static_cast<u32>(p_pBytes[3]) << 24);
}

void encodeRecords(const KeyVal* p_pKeyVal, u32 p_nCount, unsigned char* p_pBytes)
{
    for (u32 i = 0; i < p_nCount; ++i) {
        unsigned char* pRecord = p_pBytes + i * KEYVAL_FILE_RECORD_SIZE;
        putLE32(pRecord, p_pKeyVal[i].key);
        putLE32(pRecord + 4, static_cast<u32>(p_pKeyVal[i].value));
    }
}

// A length that one read or write of the platform can carry and report.
bool isTransferableLength(INT64 p_nLength)
{
    return p_nLength >= 0 && p_nLength <= INT_MAX;
}

// Opens the replacement of a file: written to a temporary file, renamed into
// place when closed.
bool openReplacement(const SensorOperation& p_op, KTFile& p_objFile, const char* file_name)
{
    return SENSOR_CHECK_TEXT_IN(p_op, p_objFile.open(file_name, REPLACE_MODE),
                                "file.open(file_name, KTFile::modeWrite | KTFile::modeTruncate)", "file_name(%s)\n",
                                file_name);
}

}  // namespace

INT64 getFileLen(const char* file_name)
{
    KTFile file;
    SENSOR_CHECK(file.open(file_name), "file_name(%s)", file_name);
    return file.getLength();
}

int loadFromFile(const char* file_name, char* data, INT64 file_len)
{
    SENSOR_DBG_COLOUR(SENSOR_COLOUR_WHITE, "open file:%s\n", file_name);
    KTFile file;
    if (!file.open(file_name))
        return -1;
    // A negative or oversized length could never be met and would overrun the
    // caller's buffer; it fails like a short file.
    if (!isTransferableLength(file_len))
        return -1;
    int nSize = file.read(data, static_cast<u32>(file_len));
    if (static_cast<INT64>(nSize) != file_len)
        return -1;
    file.close();
    return nSize;
}

char* loadTextBlock(const char* p_szFileName, int& p_nResult)
{
    const INT64 nFileLen = getFileLen(p_szFileName);
    const size_t nLength = isTransferableLength(nFileLen) ? static_cast<size_t>(nFileLen) : 0;
    char* szBlock = static_cast<char*>(calloc(nLength + 1, 1));
    p_nResult = szBlock ? loadFromFile(p_szFileName, szBlock, static_cast<INT64>(nLength)) : -1;
    return szBlock;
}

int saveToFile(char* file_name, char* data, INT64 file_len)
{
    int nSize = -1;
    // Nothing is opened for a length that one write cannot carry: an opened
    // replacement would otherwise put a torn file in place.
    if (!isTransferableLength(file_len)) {
        SENSOR_CHECK_TEXT(false, "file_len == (nSize=file.write(data, file_len))", "file_len(%d)\n",
                          static_cast<int>(file_len));
        return nSize;
    }
    KTFile file;
    bool bOpened = openReplacement(SENSOR_OPERATION, file, file_name);
    bool bWritten = SENSOR_CHECK(file_len == (nSize=file.write(data, file_len)), "file_len(%d)\n",
                                 static_cast<int>(file_len));
    bool bCommitted = file.close();
    // A whole write whose file could not be flushed or renamed into place left
    // the old file: the caller must not take it for a saved one.
    if (bOpened && bWritten && !SENSOR_CHECK_TEXT(bCommitted, "file.close()", "file_name(%s)\n", file_name))
        return -1;
    return nSize;
}

int keyValFromFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValNum)
{
    KTFile file;
    SENSOR_CHECK(file.open(file_name), "file_name(%s)\n", file_name);
    // Only whole records are taken; the records after the end of the file, or
    // after a read error, keep the caller's values.
    unsigned char abyChunk[KEYVAL_CHUNK_BYTES];
    u32 nRecordsRead = 0;
    INT64 nBytesRead = 0;
    while (file.isOpen() && nRecordsRead < p_nKeyValNum) {
        u32 nWanted = p_nKeyValNum - nRecordsRead;
        if (nWanted > KEYVAL_CHUNK_RECORDS)
            nWanted = KEYVAL_CHUNK_RECORDS;
        int nGot = file.read(abyChunk, nWanted * KEYVAL_FILE_RECORD_SIZE);
        if (nGot <= 0)
            break;
        nBytesRead += nGot;
        u32 nWhole = static_cast<u32>(nGot) / KEYVAL_FILE_RECORD_SIZE;
        for (u32 i = 0; i < nWhole; ++i) {
            const unsigned char* pRecord = abyChunk + i * KEYVAL_FILE_RECORD_SIZE;
            p_pKeyVal[nRecordsRead + i].key = getLE32(pRecord);
            p_pKeyVal[nRecordsRead + i].value = static_cast<s32>(getLE32(pRecord + 4));
        }
        nRecordsRead += nWhole;
        if (nWhole < nWanted)
            break;
    }
    const size_t nSize = static_cast<size_t>(nBytesRead);
    bool bComplete = SENSOR_CHECK(nSize == sizeof(KeyVal)*p_nKeyValNum,
                                  "file_name(%s) nSize(%d) sizeof(KeyVal) = %d, p_nKeyValNum(%d)\n", file_name,
                                  static_cast<int>(nSize), static_cast<int>(sizeof(KeyVal)),
                                  static_cast<int>(p_nKeyValNum));
    file.close();
    // A row that could not be filled whole is a failure its caller must see.
    return bComplete ? KTS_SUCCESS : -1;
}

int keyValToFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValSum)
{
    KTFile file;
    bool bOpened = openReplacement(SENSOR_OPERATION, file, file_name);
    unsigned char abyChunk[KEYVAL_CHUNK_BYTES];
    u32 nRecordsWritten = 0;
    INT64 nBytesWritten = 0;
    while (bOpened && nRecordsWritten < p_nKeyValSum) {
        u32 nCount = p_nKeyValSum - nRecordsWritten;
        if (nCount > KEYVAL_CHUNK_RECORDS)
            nCount = KEYVAL_CHUNK_RECORDS;
        encodeRecords(p_pKeyVal + nRecordsWritten, nCount, abyChunk);
        const u32 nBytes = nCount * KEYVAL_FILE_RECORD_SIZE;
        int nPut = file.write(abyChunk, nBytes);
        if (nPut > 0)
            nBytesWritten += nPut;
        if (nPut != static_cast<int>(nBytes))
            break;
        nRecordsWritten += nCount;
    }
    const size_t nSize = static_cast<size_t>(nBytesWritten);
    bool bWritten = SENSOR_CHECK(nSize == sizeof(KeyVal)*p_nKeyValSum,
                                 "nSize(%d) sizeof(KeyVal) = %d, p_nKeyValNum(%d)\n", static_cast<int>(nSize),
                                 static_cast<int>(sizeof(KeyVal)), static_cast<int>(p_nKeyValSum));
    // After a failed write close() keeps the old file; a whole write that
    // cannot be committed is reported here.
    bool bCommitted = file.close();
    if (bOpened && bWritten)
        SENSOR_CHECK_TEXT(bCommitted, "file.close()", "file_name(%s)\n", file_name);
    // The file was replaced only when all three steps held.
    return bOpened && bWritten && bCommitted ? KTS_SUCCESS : -1;
}

bool fileHoldsRecords(const char* p_szFileName, const KeyVal* p_pKeyVal, u32 p_nKeyValSum)
{
    if (p_nKeyValSum > KEYVAL_CHUNK_RECORDS)
        return false;
    unsigned char abyRecords[KEYVAL_CHUNK_BYTES];
    encodeRecords(p_pKeyVal, p_nKeyValSum, abyRecords);
    // One byte of room more than the records tells a longer file in the same read.
    unsigned char abyFile[KEYVAL_CHUNK_BYTES + 1];
    const u32 nBytes = p_nKeyValSum * KEYVAL_FILE_RECORD_SIZE;
    return static_cast<int>(nBytes) == KTFile::readHead(p_szFileName, abyFile, nBytes + 1) &&
           0 == memcmp(abyFile, abyRecords, nBytes);
}

int getVersion(u32* version)
{
    unsigned char abyStamp[VERSION_FILE_SIZE] = {0};
    if (loadFromFile(SENSOR_VERSION_FILE, reinterpret_cast<char*>(abyStamp), sizeof(abyStamp)) <= 0)
        return -1;
    if (version)
        *version = getLE32(abyStamp);
    return 0;
}

int discardVersion()
{
    char szFileName[] = SENSOR_VERSION_FILE;
    char cNothing = 0;
    return saveToFile(szFileName, &cNothing, 0) == 0 ? 0 : -1;
}

int setVersion(u32 version)
{
    unsigned char abyStamp[VERSION_FILE_SIZE] = {0};
    putLE32(abyStamp, version);
    char szFileName[] = SENSOR_VERSION_FILE;
    // A short write kept the old stamp: only the whole stamp counts as written.
    return saveToFile(szFileName, reinterpret_cast<char*>(abyStamp), sizeof(abyStamp)) == VERSION_FILE_SIZE ? 0 : -1;
}
