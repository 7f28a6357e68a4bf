#include "KeyCatalogue.h"

#include <ctype.h>
#include <strings.h>

#include "SchemeRow.h"
#include "sensorcontroller/SensorKeyCatalogue.h"

static_assert(SENSOR_KEY_THERMAL_CHANNEL == THERMAL_CHANNEL, "a host and the controller agree on the thermal channel");

namespace {

// The catalogue's thermal-channel column, as a host reads it.
constexpr SensorKeyRoute channel2Route(SensorKeyRoute p_eRoute, KeyChannel2Route p_eChannel2)
{
    return KEY_CH2_VIDEO_PAST_MAP == p_eChannel2 ? SENSOR_ROUTE_VIDEO_ONLY : p_eRoute;
}

#define CATALOGUE_TO_PROCESSOR(name, cmd, handler, ch2)                                          \
    {name, #name, cmd, #handler, SENSOR_ROUTE_PROCESSOR, channel2Route(SENSOR_ROUTE_PROCESSOR, KEY_CH2_##ch2), \
     KEY_CH2_MAP != KEY_CH2_##ch2},
#define CATALOGUE_TO_VIDEO(name, cmd, handler) \
    {name, #name, cmd, #handler, SENSOR_ROUTE_VIDEO_ONLY, SENSOR_ROUTE_VIDEO_ONLY, false},
#define CATALOGUE_IN_STORE(name) {name, #name, 0, "", SENSOR_ROUTE_STORE_ONLY, SENSOR_ROUTE_STORE_ONLY, false},

constexpr SensorKeyInfo s_keyInfo[] = {
    SENSOR_KEY_CATALOGUE(CATALOGUE_TO_PROCESSOR, CATALOGUE_TO_VIDEO, CATALOGUE_IN_STORE)};

#undef CATALOGUE_TO_PROCESSOR
#undef CATALOGUE_TO_VIDEO
#undef CATALOGUE_IN_STORE

#define CHANNEL2_TO_PROCESSOR(name, cmd, handler, ch2) KEY_CH2_##ch2,
#define CHANNEL2_TO_VIDEO(name, cmd, handler) KEY_CH2_MAP,
#define CHANNEL2_IN_STORE(name) KEY_CH2_MAP,

constexpr KeyChannel2Route s_aeChannel2[] = {
    SENSOR_KEY_CATALOGUE(CHANNEL2_TO_PROCESSOR, CHANNEL2_TO_VIDEO, CHANNEL2_IN_STORE)};

#undef CHANNEL2_TO_PROCESSOR
#undef CHANNEL2_TO_VIDEO
#undef CHANNEL2_IN_STORE

constexpr u32 ROWS = sizeof(s_keyInfo) / sizeof(s_keyInfo[0]);

// The rows in the order of their keys (rows of equal keys in catalogue
// order), worked out by the compiler: a search from the top read on average
// half the rows.
struct KeyOrder {
    u32 anKey[ROWS];
    u32 anRow[ROWS];
};

constexpr KeyOrder orderRowsByKey()
{
    KeyOrder stOrder{};
    for (u32 i = 0; i < ROWS; ++i) {
        u32 j = i;
        for (; j > 0 && stOrder.anKey[j - 1] > s_keyInfo[i].nKey; --j) {
            stOrder.anKey[j] = stOrder.anKey[j - 1];
            stOrder.anRow[j] = stOrder.anRow[j - 1];
        }
        stOrder.anKey[j] = s_keyInfo[i].nKey;
        stOrder.anRow[j] = i;
    }
    return stOrder;
}

constexpr KeyOrder s_stKeyOrder = orderRowsByKey();

// Case-insensitive equality of two terminated texts.
bool sameName(const char* p_szLeft, const char* p_szRight)
{
    for (; *p_szLeft && *p_szRight; ++p_szLeft, ++p_szRight)
        if (tolower(static_cast<unsigned char>(*p_szLeft)) != tolower(static_cast<unsigned char>(*p_szRight)))
            return false;
    return *p_szLeft == *p_szRight;
}

bool hasKeyPrefix(const char* p_szName)
{
    return 0 == strncasecmp(p_szName, "KEY_", 4);
}

}  // namespace

const u32 KEY_CATALOGUE_ROWS = ROWS;

int catalogueRowOfKey(u32 p_nKey)
{
    u32 nLow = 0;
    u32 nHigh = ROWS;
    while (nLow < nHigh) {
        const u32 nMiddle = nLow + (nHigh - nLow) / 2;
        if (s_stKeyOrder.anKey[nMiddle] < p_nKey)
            nLow = nMiddle + 1;
        else
            nHigh = nMiddle;
    }
    return nLow < ROWS && s_stKeyOrder.anKey[nLow] == p_nKey ? static_cast<int>(s_stKeyOrder.anRow[nLow]) : -1;
}

KeyChannel2Route channel2RouteOfKey(u32 p_nKey)
{
    const int nRow = catalogueRowOfKey(p_nKey);
    return nRow < 0 ? KEY_CH2_MAP : s_aeChannel2[nRow];
}

u32 getSensorKeyCount()
{
    return ROWS;
}

const SensorKeyInfo* getSensorKeyAt(u32 p_nIndex)
{
    return p_nIndex < ROWS ? &s_keyInfo[p_nIndex] : nullptr;
}

const SensorKeyInfo* findSensorKey(u32 p_nKey)
{
    const int nRow = catalogueRowOfKey(p_nKey);
    return nRow < 0 ? nullptr : &s_keyInfo[nRow];
}

const SensorKeyInfo* findSensorKeyByName(const char* p_szName)
{
    if (!p_szName)
        return nullptr;
    for (const SensorKeyInfo& stInfo : s_keyInfo) {
        // "brightness" names KEY_BRIGHTNESS; a key named otherwise only by its whole constant.
        const char* szShort = hasKeyPrefix(stInfo.szName) ? stInfo.szName + 4 : stInfo.szName;
        if (sameName(p_szName, stInfo.szName) || sameName(p_szName, szShort))
            return &stInfo;
    }
    return nullptr;
}

const SensorKeyInfo* findSensorKeyByCommand(u32 p_nCommand)
{
    if (0 == p_nCommand)
        return nullptr;
    for (const SensorKeyInfo& stInfo : s_keyInfo)
        if (stInfo.nCommand == p_nCommand)
            return &stInfo;
    return nullptr;
}

SensorKeyRoute getSensorKeyRoute(u32 p_nKey, int p_nChannel)
{
    const SensorKeyInfo* pInfo = findSensorKey(p_nKey);
    if (!pInfo)
        return SENSOR_ROUTE_PROCESSOR;
    return THERMAL_CHANNEL == p_nChannel ? pInfo->eChannel2Route : pInfo->eRoute;
}
