#include "ConsoleOutput.h"

#include <gtest/gtest.h>

namespace sensortest {

std::string captured(const std::function<void()>& action)
{
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

bool contains(const std::string& text, const std::string& part)
{
    return std::string::npos != text.find(part);
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

}  // namespace sensortest
