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

std::string headerFunction(const std::string& text, const std::string& part)
{
    const size_t at = text.find(part);
    if (std::string::npos == at)
        return "";
    const size_t fun = text.rfind(" fun:", at);
    if (std::string::npos == fun)
        return "";
    const size_t begin = fun + 5;
    const size_t end = text.find(" line:", begin);
    return std::string::npos == end || end > at ? "" : text.substr(begin, end - begin);
}

}  // namespace sensortest
