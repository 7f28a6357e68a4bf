#ifndef SENSORCONTROLLER_PLATFORM_ROOTEDPATH_H
#define SENSORCONTROLLER_PLATFORM_ROOTEDPATH_H

// The platform's own way to the root (SensorRoot.h) and to the kernel's name
// of a camera path. Inline, for the probe of the debug sign file before
// every diagnostic statement; nothing here is exported.

#include <errno.h>
#include <stddef.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

// The root handed over by setSensorRoot, which takes precedence over the
// environment; null while no call has set one. Each text it points to lives
// as long as the process, so a reader never sees it freed.
extern std::atomic<const char*> g_szExplicitRoot;

// Where this thread last found SENSOR_ROOT in the environment, for a process
// that has not called setSensorRoot. The documented behaviour needs this
// lookup: the variable is read at every use, so that a test (or a host) may
// change it between controllers without a call. getenv walks
// the whole environment and compares names: at every diagnostic statement
// that was most of what a statement cost. The value is still read at every
// use; only its place is remembered, and checked at every use against the
// environment as it is then: setenv, putenv and unsetenv change the
// environment by a new array, a new entry in a slot, or entries moved down
// over a removed one, so the same array holding the same entry in the same
// slot still holds the variable there (and only there: it is never in the
// environment twice). Without the variable nothing is remembered: an entry
// may be added anywhere by a sequence of changes that leaves the array's
// ends as they were, so every use looks again, comparing only the entries
// that start with the name's first letter. One per thread: nothing is
// shared, nothing locked. Its words live in the threads' static block
// (initial-exec), which every thread reaches with one load, where a dynamic
// block would cost a call at every use.
struct RootLookup {
    char** ppEnvironment;  // environ as it was
    size_t nSlot;          // the entry's index
    const char* szEntry;   // "SENSOR_ROOT=...", or null when there was none
};
extern __thread RootLookup t_rootLookup __attribute__((tls_model("initial-exec")));

// The entry after a fresh walk of the environment, kept in t_rootLookup.
const char* rootEntryLookedUpAgain(char** p_ppEnvironment);

#define SENSOR_ROOT_ENTRY_PREFIX "SENSOR_ROOT="
enum { SENSOR_ROOT_ENTRY_PREFIX_LENGTH = sizeof(SENSOR_ROOT_ENTRY_PREFIX) - 1 };

inline bool rootLookupHolds(char** p_ppEnvironment, const RootLookup& p_lookup)
{
    // An entry that was the variable's holds at least the prefix: all of it
    // may be read, and the compiler compares it as words.
    return p_lookup.szEntry && p_ppEnvironment && p_ppEnvironment == p_lookup.ppEnvironment &&
           p_ppEnvironment[p_lookup.nSlot] == p_lookup.szEntry &&
           memcmp(p_lookup.szEntry, SENSOR_ROOT_ENTRY_PREFIX, SENSOR_ROOT_ENTRY_PREFIX_LENGTH) == 0;
}

// The root set by the call, else as the environment holds it now; null when
// unset or empty.
__attribute__((always_inline)) inline const char* currentRoot()
{
    const char* explicitRoot = g_szExplicitRoot.load(std::memory_order_acquire);
    if (explicitRoot)
        return *explicitRoot ? explicitRoot : nullptr;
    char** ppEnvironment = environ;
    const char* szEntry = rootLookupHolds(ppEnvironment, t_rootLookup) ? t_rootLookup.szEntry
                                                                       : rootEntryLookedUpAgain(ppEnvironment);
    if (!szEntry)
        return nullptr;
    const char* root = szEntry + SENSOR_ROOT_ENTRY_PREFIX_LENGTH;
    return *root ? root : nullptr;
}

// p_szPath itself when the root does not apply (unset or empty, or a
// relative path), otherwise the caller's buffer holding root and path. Null
// (errno ENAMETOOLONG) when they do not fit. Nothing is copied on the
// camera, where the root is unset. p_nPathLength is strlen(p_szPath).
__attribute__((always_inline)) inline const char* rootedPath(const char* p_szPath, size_t p_nPathLength,
                                                            char* p_szBuffer, size_t p_nSize)
{
    const char* root = p_szPath[0] == '/' ? currentRoot() : nullptr;
    if (!root)
        return p_szPath;
    const size_t rootLength = strlen(root);
    if (rootLength + p_nPathLength >= p_nSize) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    memcpy(p_szBuffer, root, rootLength);
    memcpy(p_szBuffer + rootLength, p_szPath, p_nPathLength + 1);
    return p_szBuffer;
}

__attribute__((always_inline)) inline const char* rootedPath(const char* p_szPath, char* p_szBuffer, size_t p_nSize)
{
    return rootedPath(p_szPath, strlen(p_szPath), p_szBuffer, p_nSize);
}

#endif
