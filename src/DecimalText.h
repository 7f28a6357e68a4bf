#ifndef SENSORCONTROLLER_SRC_DECIMALTEXT_H
#define SENSORCONTROLLER_SRC_DECIMALTEXT_H

// Numbers in text read exactly as the C library's atoi reads them, without
// its cost: the sign file before every statement and the id of every style
// element spent as much in strtol as in the rest of their work.

#include <limits.h>

// atoi's value of the text: blanks, a sign and digits, stopping at the first
// other character, the number as strtol takes it (held at LONG_MIN or
// LONG_MAX past their range) and then cut to an int.
inline int atoiValue(const char* p_szText)
{
    const char* p = p_szText;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const bool bNegative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    const unsigned long nLimit =
        bNegative ? 0ul - static_cast<unsigned long>(LONG_MIN) : static_cast<unsigned long>(LONG_MAX);
    unsigned long nMagnitude = 0;
    bool bOutOfRange = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const unsigned long nDigit = static_cast<unsigned long>(*p - '0');
        if (nMagnitude > (nLimit - nDigit) / 10)
            bOutOfRange = true;
        else
            nMagnitude = nMagnitude * 10 + nDigit;
    }
    if (bOutOfRange)
        return static_cast<int>(bNegative ? LONG_MIN : LONG_MAX);
    return static_cast<int>(bNegative ? static_cast<long>(0ul - nMagnitude) : static_cast<long>(nMagnitude));
}

#endif
