#ifndef SENSORCONTROLLER_SRC_SCHEMEROW_H
#define SENSORCONTROLLER_SRC_SCHEMEROW_H

// A scheme's row of records as every part of the controller reads it: a key
// found by search, the daily time window at fixed positions, the scheme modes
// that KEY_SCHEME_MODE carries, the day and night schemes and the keys they
// share, and the channel whose rows and files are the thermal sensor's.

#include "sensorcontroller/ISensorController.h"

// ---------------------------------------------------------------------------
// Records

// The first record of the row with the key, -1 when there is none.
inline int findKeyInRow(const KeyVal* p_pRow, u32 p_nCount, u32 p_nKey)
{
    for (u32 i = 0; i < p_nCount; ++i)
        if (p_pRow[i].key == p_nKey)
            return static_cast<int>(i);
    return -1;
}

// Sets the value of the first record with the key; false when there is none.
bool setFirstValue(KeyVal* p_pRow, u32 p_nCount, u32 p_nKey, s32 p_nValue);

// A stored row's value, moved whole: the sensor thread records applied values
// while host threads read them.
inline s32 loadRowValue(const KeyVal& p_stRecord)
{
    return __atomic_load_n(&p_stRecord.value, __ATOMIC_RELAXED);
}

inline void storeRowValue(KeyVal& p_stRecord, s32 p_nValue)
{
    __atomic_store_n(&p_stRecord.value, p_nValue, __ATOMIC_RELAXED);
}

// Row p_nScheme of the store (rows 0 .. p_nSchemeSum, the last the factory
// row), or null when the store is not allocated (before init, after uinit) or
// the scheme has no row.
inline KeyVal* schemeRow(KeyVal** p_ppRows, u32 p_nSchemeSum, u32 p_nScheme)
{
    if (!p_ppRows || p_nScheme > p_nSchemeSum)
        return nullptr;
    return p_ppRows[p_nScheme];
}

// ---------------------------------------------------------------------------
// The time window: records 1 to 4 of every row, read by position. flush
// checks it and the sensor thread's pass chooses by it; both read it through
// these helpers, so they can never disagree on a time.

enum {
    SCHEME_POS_START_HOUR = 1,
    SCHEME_POS_START_MIN = 2,
    SCHEME_POS_END_HOUR = 3,
    SCHEME_POS_END_MIN = 4,
    SCHEME_WINDOW_RECORDS = 5  // a row must reach the last window position
};

// A time of day as hour x 100 + minute, each taken as unsigned, in 64 bits:
// no hour, however large, wraps round into a time of day.
unsigned long long schemeTimeOfDay(u32 p_nHour, u32 p_nMinute);

// The latest time of day a window may name.
const unsigned long long SCHEME_DAY_END = 2400;

unsigned long long schemeWindowStart(const KeyVal* p_pRow);
unsigned long long schemeWindowEnd(const KeyVal* p_pRow);

// ---------------------------------------------------------------------------
// Scheme modes: the values of KEY_SCHEME_MODE. Scheme 0 decides the mode.
enum : s32 { SCHEME_MODE_NONE = 0, SCHEME_MODE_SCHEDULE = 1, SCHEME_MODE_DAY_NIGHT = 2 };

// ---------------------------------------------------------------------------
// Day and night: while the schemes follow the day/night state, scheme 0 is
// the day's and scheme 1 the night's, and the day/night keys are kept equal
// in both.
const u32 DAY_SCHEME = 0;
const u32 NIGHT_SCHEME = 1;

// The scheme for the processor's day/night state (0 is day).
int dayNightScheme(int p_nState);

bool isDayNightKey(u32 p_nKey);

// ---------------------------------------------------------------------------
// The thermal sensor's channel: a double-sensor thermal device drives it
// whatever the host says, its rows have parameter files and a style of their
// own, and some of its keys bypass the key-command map.
const int THERMAL_CHANNEL = 2;

#endif
