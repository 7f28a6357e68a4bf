#ifndef SENSORCONTROLLER_PLATFORM_STRINGHANDLER_H
#define SENSORCONTROLLER_PLATFORM_STRINGHANDLER_H

/// \file
/// The platform's text helpers.

#include <sstream>
#include <string>
#include <vector>

#include "sensorcontroller/platform/PlatformTypes.h"

/// The platform's text helpers.
class SENSOR_PLATFORM_API StringHandler {
public:
    /// Appends the pieces of p_strText between occurrences of p_strSep.
    /// Empty pieces are kept ("a,,b" gives "a", "", "b"); an empty text gives
    /// no piece; an empty separator gives the whole text as one piece.
    static void split(const std::string& p_strText, std::vector<std::string>& p_list,
                      const std::string& p_strSep);

    /// Reads one T with the stream extraction operator.
    /// \return true when it worked.
    template <typename T>
    static bool str2type(const std::string& p_str, T& p_value) {
        std::istringstream in(p_str);
        in >> p_value;
        return !in.fail();
    }
};

#endif
