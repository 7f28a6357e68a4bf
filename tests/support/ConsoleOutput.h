#ifndef SENSOR_TESTS_SUPPORT_CONSOLEOUTPUT_H
#define SENSOR_TESTS_SUPPORT_CONSOLEOUTPUT_H

#include <stddef.h>

#include <functional>
#include <string>

namespace sensortest {

// What an action printed to standard output.
std::string captured(const std::function<void()>& action);

bool contains(const std::string& text, const std::string& part);
// How often the part stands in the text, overlapping matches included.
size_t occurrences(const std::string& text, const std::string& part);

// The function named by the header ("... fun:<name> line:...") of the
// statement whose message or expression is `part`: the nearest header
// before its first occurrence, in console output or in the error log. Empty
// when the part, or a header before it, is missing.
std::string headerFunction(const std::string& text, const std::string& part);

}  // namespace sensortest

#endif
