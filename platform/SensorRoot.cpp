#include "sensorcontroller/platform/SensorRoot.h"

#include <stdlib.h>
#include <unistd.h>

namespace {

// Read afresh on every call: a test may move the root between two calls.
std::string currentRoot()
{
    const char* root = getenv("SENSOR_ROOT");
    return (root && *root) ? std::string(root) : std::string();
}

// Single quotes keep every character of the root literal; a quote inside
// the root closes the quoting, adds an escaped quote and reopens it.
std::string shellQuote(const std::string& p_str)
{
    std::string quoted = "'";
    for (char c : p_str) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += "'";
    return quoted;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string resolvePath(const std::string& p_strPath)
{
    if (p_strPath.empty() || p_strPath[0] != '/')
        return p_strPath;
    const std::string root = currentRoot();
    if (root.empty())
        return p_strPath;
    return root + p_strPath;
}

std::string resolveCommand(const std::string& p_strCommand)
{
    const std::string root = currentRoot();
    if (root.empty())
        return p_strCommand;
    const std::string quotedRoot = shellQuote(root);
    std::string out;
    out.reserve(p_strCommand.size() + quotedRoot.size() * 2);
    bool atWordStart = true;
    for (char c : p_strCommand) {
        if (atWordStart && c == '/')
            out += quotedRoot;
        out += c;
        atWordStart = isBlank(c);
    }
    return out;
}

bool pathExists(const std::string& p_strPath)
{
    return access(resolvePath(p_strPath).c_str(), F_OK) == 0;
}
