#include <stdlib.h>
#include <string.h>

#include "sensorcontroller/ISensorController.h"

// Detail fields are "(key=value)" groups of the module's detail text.

// The number lookup converts at most this many characters (with the terminator).
enum { DETAIL_NUMBER_SIZE = 10 };

namespace {

// Finds the value of key: the text between the first "=" after the key's
// first occurrence and the first ")" after that "=". false when absent.
bool findDetailField(const char* p_szDetail, const char* p_szKey, const char*& p_pBegin, size_t& p_nLength)
{
    if (!p_szDetail || !p_szKey)
        return false;
    const char* pKey = strstr(p_szDetail, p_szKey);
    if (!pKey)
        return false;
    const char* pEqual = strchr(pKey, '=');
    if (!pEqual)
        return false;
    const char* pClose = strchr(pEqual, ')');
    if (!pClose)
        return false;
    p_pBegin = pEqual + 1;
    p_nLength = static_cast<size_t>(pClose - p_pBegin);
    return true;
}

}  // namespace

int getDetailFieldTou32(const char* detail, const char* key, u32* value)
{
    const char* pBegin = nullptr;
    size_t nLength = 0;
    if (!findDetailField(detail, key, pBegin, nLength))
        return -1;
    char szNumber[DETAIL_NUMBER_SIZE] = {0};
    memcpy(szNumber, pBegin, nLength < sizeof(szNumber) - 1 ? nLength : sizeof(szNumber) - 1);
    if (value)
        *value = static_cast<u32>(atoi(szNumber));
    return 0;
}

int getDetailFieldToStr(const char* detail, const char* key, char* value, u32 p_nValueSize)
{
    const char* pBegin = nullptr;
    size_t nLength = 0;
    if (!findDetailField(detail, key, pBegin, nLength))
        return -1;
    if (!value || 0 == p_nValueSize)
        return 0;
    // Room is left for the terminator of the caller's zero-filled buffer.
    memcpy(value, pBegin, nLength < p_nValueSize - 1 ? nLength : p_nValueSize - 1);
    return 0;
}
