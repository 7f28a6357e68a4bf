#include "cli/ParseValues.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "cli/Output.h"

namespace sensorctl {

int parseInteger(const std::string& text, const std::string& what)
{
    errno = 0;
    char* end = nullptr;
    long long value = strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        throw UsageError(what + " must be a whole number, not '" + text + "'");
    return static_cast<int>(value);
}

int parseClockMinutes(const std::string& text, const char* what)
{
    int hour = -1, minute = -1;
    char extra = 0;
    if (sscanf(text.c_str(), "%d:%d%c", &hour, &minute, &extra) != 2 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || text.size() != 5)
        throw UsageError(std::string(what) + " wants HH:MM (00:00 to 23:59), not '" + text + "'");
    return hour * 60 + minute;
}

int parseLightLevel(const std::string& text, const char* what)
{
    char* end = nullptr;
    long value = strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0 || value > 100000)
        throw UsageError(std::string(what) + " wants a light level from 0 to 100000, not '" + text + "'");
    return static_cast<int>(value);
}

}  // namespace sensorctl
