#ifndef SENSORCONTROLLER_SRC_TABLELOOKUP_H
#define SENSORCONTROLLER_SRC_TABLELOOKUP_H

// The few lookups that the system's small tables of keys, commands and
// device types need.

#include <stddef.h>

template <typename T, size_t N>
constexpr size_t countOf(const T (&)[N])
{
    return N;
}

// true when one of the p_nCount entries at p_pTable equals p_value.
template <typename T, typename V>
bool tableHolds(const T* p_pTable, size_t p_nCount, const V& p_value)
{
    for (size_t i = 0; i < p_nCount; ++i)
        if (p_pTable[i] == p_value)
            return true;
    return false;
}

template <typename T, size_t N, typename V>
bool tableHolds(const T (&p_table)[N], const V& p_value)
{
    return tableHolds(p_table, N, p_value);
}

#endif
