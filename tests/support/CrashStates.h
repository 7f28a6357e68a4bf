#ifndef SENSOR_TESTS_SUPPORT_CRASHSTATES_H
#define SENSOR_TESTS_SUPPORT_CRASHSTATES_H

// Every state the flash can hold after a power cut during a logged sequence
// of file operations (FileLog.h), under the persistence model of a
// journalling flash file system that crash-consistency research uses ("All
// File Systems Are Not Created Equal", OSDI 2014; CrashMonkey, OSDI 2018):
//
// - The page cache holds every operation until it reaches the device. A
//   file's fsync puts every earlier operation on its data (creation's
//   emptying, truncation, writes) on the device; a folder's sync puts every
//   earlier operation on its names (a creation, rename or unlink there).
// - What has not been synced may be lost. Operations on one object (a file's
//   data, or one name) reach the device in their order; operations on
//   different objects in any order, unless a sync ordered them.
// - A write may reach the device in part: the first half of its bytes.
// - A rename is atomic (the name holds the old file or the new one) and
//   touches both names: it reaches the device only after what came before
//   on either name, and whatever follows on them waits for it.
// - Folders are taken to exist throughout (every folder the sequence uses
//   was made before it, or is made again by the next start).
//
// Crash points are those of CrashMonkey: just before each fsync and folder
// sync, and at the end of the sequence; at each, every subset of the unsynced
// operations that these rules allow, each write whole or torn. A state
// reached in several ways is built once.

#include <stddef.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "FileLog.h"

namespace sensortest {

// Files as camera paths ("/mnt/mtd/...") and their bytes.
using Tree = std::map<std::string, std::string>;

// Every regular file below a folder, as camera paths below it.
Tree readTree(const std::string& dir);
// Writes the files of a tree below a folder (making folders), and removes
// the paths of `absent` that the tree lacks.
void writeTree(const std::string& dir, const Tree& files, const std::set<std::string>& absent = {});

struct CrashState {
    Tree files;       // the paths the sequence touched, as the device holds them (absent: no such file)
    std::string how;  // one way to reach it, for messages
};

class CrashStates {
public:
    // The files below root before the sequence, and the operations it made
    // (absolute paths; those outside root are left out).
    CrashStates(const std::string& root, const Tree& before, const std::vector<powercut::FileOp>& ops);

    // Every distinct state a cut can leave; fails (empty, with error()) when
    // a crash point would have more than `limit` states.
    std::vector<CrashState> states(size_t limit = 20000);
    const std::string& error() const { return m_error; }
    size_t crashPoints() const;     // after states(): those examined
    size_t statesBuilt() const { return m_nBuilt; }  // before states reached twice were dropped

    // Each path the sequence touched.
    const std::set<std::string>& paths() const { return m_paths; }
    // Whole contents of a path: what it held before the sequence and what
    // every replacement (a rename onto it) put there. Absent is not one.
    std::set<std::string> wholeContents(const std::string& path) const;
    // Only what the sequence's replacements put there.
    std::set<std::string> writtenContents(const std::string& path) const;
    // The files as the cache held them at the end (what a run without a cut leaves).
    const Tree& after() const { return m_after; }
    // What is wrong with a state as found, one message each: a watched file
    // (parameter files, stamp, merge file) that is neither absent nor whole;
    // a stamp with this version's bytes (stampNow) over a parameter file
    // that neither the sequence wrote nor a stamp of this version vouched
    // for before it.
    std::vector<std::string> faultsAsFound(const CrashState& state, const std::vector<std::string>& parameterFiles,
                                           const std::vector<std::string>& otherFiles, const std::string& stampFile,
                                           const std::string& stampNow) const;
    // The operations below the root, as camera paths, one line each.
    std::vector<std::string> lines() const;

private:
    struct Micro {
        enum Kind { Create, Truncate, Write, Rename, Unlink, Fsync, SyncFolder } kind;
        int inode;
        std::string name, to;
        size_t offset;
        std::string data;
        std::vector<std::string> objects;  // "i<inode>" for data, "n<path>" for a name
        std::string text;
    };

    // A persistence point: an fsync or a folder sync.
    static bool isBarrier(const Micro& micro) { return Micro::Fsync == micro.kind || Micro::SyncFolder == micro.kind; }

    void replay(const std::vector<powercut::FileOp>& ops);
    Tree build(size_t crashAt, const std::vector<int>& choice) const;

    std::string m_root;
    Tree m_before;
    std::vector<std::string> m_initialContents;  // per inode existing before
    std::map<std::string, int> m_initialNames;
    std::vector<Micro> m_micro;
    std::set<std::string> m_paths;
    std::map<std::string, std::set<std::string>> m_whole;
    Tree m_after;
    std::string m_error;
    size_t m_nInodes = 0;
    size_t m_nPoints = 0;
    size_t m_nBuilt = 0;
};

}  // namespace sensortest

#endif
