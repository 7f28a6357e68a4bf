#include "sensorcontroller/platform/SensorRoot.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "RootedPath.h"

__thread RootLookup t_rootLookup __attribute__((tls_model("initial-exec"))) = {};
std::atomic<const char*> g_szExplicitRoot(nullptr);

namespace {

// Every root set by a call, never freed (see setSensorRoot); reachable, so
// a leak checker does not count them.
struct KeptRoots {
    std::mutex mutex;
    std::vector<std::string*> texts;
};

KeptRoots& keptRoots()
{
    static KeptRoots* const s_pKept = new KeptRoots;
    return *s_pKept;
}

bool isRootEntry(const char* p_szEntry)
{
    return p_szEntry[0] == 'S' && strncmp(p_szEntry, SENSOR_ROOT_ENTRY_PREFIX, SENSOR_ROOT_ENTRY_PREFIX_LENGTH) == 0;
}

// The first entry of the variable, as getenv finds it.
RootLookup lookUpRoot(char** p_ppEnvironment)
{
    RootLookup lookup = {p_ppEnvironment, 0, nullptr};
    for (size_t i = 0; p_ppEnvironment && p_ppEnvironment[i]; ++i) {
        if (isRootEntry(p_ppEnvironment[i])) {
            lookup.nSlot = i;
            lookup.szEntry = p_ppEnvironment[i];
            break;
        }
    }
    return lookup;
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

void setSensorRoot(const char* p_szRoot)
{
    if (!p_szRoot) {
        g_szExplicitRoot.store(nullptr, std::memory_order_release);
        return;
    }
    KeptRoots& kept = keptRoots();
    std::lock_guard<std::mutex> lock(kept.mutex);
    // A root set before needs no new copy.
    for (const std::string* text : kept.texts) {
        if (*text == p_szRoot) {
            g_szExplicitRoot.store(text->c_str(), std::memory_order_release);
            return;
        }
    }
    kept.texts.push_back(new std::string(p_szRoot));
    g_szExplicitRoot.store(kept.texts.back()->c_str(), std::memory_order_release);
}

std::string sensorRoot()
{
    const char* root = currentRoot();
    return root ? root : "";
}

const char* rootEntryLookedUpAgain(char** p_ppEnvironment)
{
    t_rootLookup = lookUpRoot(p_ppEnvironment);
    return t_rootLookup.szEntry;
}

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
    const char* path = rootedPath(p_szPath, p_szOut, p_nSize);
    if (!path)
        return false;
    if (path == p_szPath) {
        const size_t pathLength = strlen(p_szPath);
        if (pathLength >= p_nSize) {
            errno = ENAMETOOLONG;
            return false;
        }
        memcpy(p_szOut, p_szPath, pathLength + 1);
    }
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
    char buffer[PATH_MAX];
    const char* path = rootedPath(p_szPath, buffer, sizeof(buffer));
    return path && access(path, F_OK) == 0;
}
