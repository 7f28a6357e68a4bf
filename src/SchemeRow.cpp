#include "SchemeRow.h"

#include "TableLookup.h"

namespace {

const u32 s_dayNightKeys[] = {KEY_DN_MODE, KEY_DTN_THR, KEY_NTD_THR, KEY_DTN_H, KEY_DTN_M, KEY_NTD_H, KEY_NTD_M};

unsigned long long windowTime(const KeyVal* p_pRow, int p_nHourPos, int p_nMinPos)
{
    return schemeTimeOfDay(static_cast<u32>(loadRowValue(p_pRow[p_nHourPos])),
                           static_cast<u32>(loadRowValue(p_pRow[p_nMinPos])));
}

}  // namespace

bool setFirstValue(KeyVal* p_pRow, u32 p_nCount, u32 p_nKey, s32 p_nValue)
{
    const int nIndex = findKeyInRow(p_pRow, p_nCount, p_nKey);
    if (nIndex < 0)
        return false;
    p_pRow[nIndex].value = p_nValue;
    return true;
}

unsigned long long schemeTimeOfDay(u32 p_nHour, u32 p_nMinute)
{
    return 100ull * p_nHour + p_nMinute;
}

unsigned long long schemeWindowStart(const KeyVal* p_pRow)
{
    return windowTime(p_pRow, SCHEME_POS_START_HOUR, SCHEME_POS_START_MIN);
}

unsigned long long schemeWindowEnd(const KeyVal* p_pRow)
{
    return windowTime(p_pRow, SCHEME_POS_END_HOUR, SCHEME_POS_END_MIN);
}

int dayNightScheme(int p_nState)
{
    return 0 == p_nState ? static_cast<int>(DAY_SCHEME) : static_cast<int>(NIGHT_SCHEME);
}

bool isDayNightKey(u32 p_nKey)
{
    return tableHolds(s_dayNightKeys, p_nKey);
}
