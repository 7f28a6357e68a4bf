#include "sensorcontroller/platform/SensorRoot.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

// Read afresh on every call: a test may move the root between two calls.
// Null when unset or empty.
const char* currentRoot()
{
    const char* root = getenv("SENSOR_ROOT");
    return (root && *root) ? root : nullptr;
}

// The root that applies to this path: only absolute paths move below it.
const char* rootFor(const char* p_szPath)
{
    return p_szPath[0] == '/' ? currentRoot() : nullptr;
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
    const char* root = rootFor(p_strPath.c_str());
    if (!root)
        return p_strPath;
    return root + p_strPath;
}

bool resolvePathInto(const char* p_szPath, char* p_szOut, size_t p_nSize)
{
    if (!p_szPath || !p_szOut || p_nSize == 0) {
        errno = EINVAL;
        return false;
    }
    const char* root = rootFor(p_szPath);
    const size_t rootLength = root ? strlen(root) : 0;
    const size_t pathLength = strlen(p_szPath);
    if (rootLength + pathLength >= p_nSize) {
        errno = ENAMETOOLONG;
        return false;
    }
    if (root)
        memcpy(p_szOut, root, rootLength);
    memcpy(p_szOut + rootLength, p_szPath, pathLength + 1);
    return true;
}

std::string resolveCommand(const std::string& p_strCommand)
{
    const char* root = currentRoot();
    if (!root)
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
    return pathExists(p_strPath.c_str());
}

bool pathExists(const char* p_szPath)
{
    if (!p_szPath)
        return false;
    if (!rootFor(p_szPath))
        return access(p_szPath, F_OK) == 0;
    char path[PATH_MAX];
    return resolvePathInto(p_szPath, path, sizeof(path)) && access(path, F_OK) == 0;
}
