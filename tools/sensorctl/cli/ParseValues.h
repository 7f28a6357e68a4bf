#ifndef SENSORCTL_PARSEVALUES_H
#define SENSORCTL_PARSEVALUES_H

// Numbers a user types on a command line, a shell line or in a request:
// each reader throws UsageError naming `what` and what is allowed.

#include <string>

namespace sensorctl {

// A decimal whole number that fits 32 bits.
int parseInteger(const std::string& text, const std::string& what);
// "HH:MM" (00:00 to 23:59) as minutes of the day.
int parseClockMinutes(const std::string& text, const char* what);
// A simulated light level, 0 to 100000.
int parseLightLevel(const std::string& text, const char* what);

}  // namespace sensorctl

#endif
