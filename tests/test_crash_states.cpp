// Every state the flash can hold after a power cut during the sequences that
// write files, and the next start on each. A sequence runs once with its
// file operations logged through the platform's file layer (FileLog.h);
// CrashStates builds every state a journalling flash file system can leave
// under the persistence model it states; each state is written into a fresh
// root, checked as found, and started as the host starts a channel.
//
// As found, every parameter file, the version stamp and the merge file is
// absent, or its content before the sequence, or one that a replacement put
// there, whole; and a stamp of this version vouches only for files of this
// version. After the start, every scheme's row is its file, whole, the stamp
// is this version's and a save works: no manual step.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConsoleOutput.h"
#include "CrashStates.h"
#include "FileLog.h"
#include "HostHarness.h"

using namespace sensortest;

namespace {

const char* const kStampFile = "/mnt/mtd/code/config_file/ktsversion.cfg";
const char* const kMergeFile = "/tmp/merge_style.xml";
const char* const kStyleFile = "/hd1/moduleConfig/sensorConfig/style/Style.xml";
const char* const kDiversityFile = "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml";

std::string stampBytes(u32 version)
{
    const char bytes[] = {static_cast<char>(version & 0xFF), static_cast<char>((version >> 8) & 0xFF),
                          static_cast<char>((version >> 16) & 0xFF), static_cast<char>((version >> 24) & 0xFF)};
    return std::string(bytes, sizeof(bytes));
}

// What a sequence promises beyond every file being whole.
enum class Promise {
    EachFile,    // each file by itself
    AllOrNone    // the parameter files all as before, or all as after (a factory reset)
};

struct Sequence {
    explicit Sequence(const std::string& title) : name(title) {}
    std::string name;
    // Unlogged: the files the sequence starts from (the harness is initialised unless `fromCold`).
    std::function<void(HostHarness&)> prepare;
    // Logged: the sequence itself.
    std::function<void(HostHarness&)> run;
    bool fromCold = false;  // the harness is constructed only; prepare may start it
    Promise promise = Promise::EachFile;
};

class CrashStatesTest : public ::testing::Test {
protected:
    // Logs the sequence, builds its states and starts each; the number of states.
    size_t exploreSequence(const Sequence& seq)
    {
        std::string rootDir;
        Tree before;
        std::vector<powercut::FileOp> ops;
        u32 version = 0;
        std::vector<std::string> parameterFiles;
        {
            std::unique_ptr<HostHarness> made;
            captured([&] { made.reset(new HostHarness(seq.fromCold ? HostSetup().createOnly() : HostSetup())); });
            HostHarness& h = *made;
            if (seq.prepare)
                captured([&] { seq.prepare(h); });
            rootDir = h.root().dir();
            before = readTree(rootDir);
            powercut::startFileLog();
            captured([&] { seq.run(h); });
            ops = powercut::stopFileLog();
            version = h.access().version();
            for (u32 s = 0; s < h.schemeSum(); ++s)
                parameterFiles.push_back(h.schemeFile(static_cast<int>(s)));
        }
        CrashStates model(rootDir, before, ops);
        const std::vector<CrashState> states = model.states();
        EXPECT_TRUE(model.error().empty()) << model.error();
        EXPECT_FALSE(states.empty());
        printf("[ states   ] %s: %zu operations, %zu crash points, %zu states built, %zu distinct\n", seq.name.c_str(),
               model.lines().size(), model.crashPoints(), model.statesBuilt(), states.size());
        if (getenv("CRASH_STATES_LOG"))
            for (const std::string& line : model.lines())
                printf("    %s\n", line.c_str());

        const std::string stamp = stampBytes(version);
        for (const CrashState& state : states) {
            SCOPED_TRACE(state.how);
            for (const std::string& fault : model.faultsAsFound(state, parameterFiles, {kMergeFile}, kStampFile, stamp))
                ADD_FAILURE() << fault;
            startOn(state, before, model, parameterFiles, seq.promise);
            if (HasFailure())
                break;  // one failing state says enough; the rest would repeat it
        }
        return states.size();
    }

    // The next start on the state: the host's init, every row its file, this
    // version's stamp, and a save.
    void startOn(const CrashState& state, const Tree& before, const CrashStates& model,
                 const std::vector<std::string>& parameterFiles, Promise promise)
    {
        HostHarness next(HostSetup().createOnly());
        const TestRoot& root = next.root();
        writeTree(root.dir(), before);
        writeTree(root.dir(), state.files, model.paths());
        bool started = false;
        captured([&] { started = next.start(); });
        ASSERT_TRUE(started);
        ISensorControllerTestAccess& access = next.access();
        size_t asBefore = 0, asAfter = 0;
        for (u32 s = 0; s < next.schemeSum(); ++s) {
            SCOPED_TRACE(s);
            const std::string file = next.schemeFile(static_cast<int>(s));
            EXPECT_EQ(next.row(s), next.fileRecords(file));
            EXPECT_EQ(static_cast<size_t>(access.keyValSum()) * sizeof(KeyVal), root.read(file).size());
            const std::string content = root.read(file);
            asBefore += before.count(file) && before.at(file) == content;
            asAfter += model.after().count(file) && model.after().at(file) == content;
        }
        if (Promise::AllOrNone == promise) {
            EXPECT_TRUE(asBefore == parameterFiles.size() || asAfter == parameterFiles.size())
                << asBefore << " files as before, " << asAfter << " as after, of " << parameterFiles.size();
        }
        EXPECT_EQ(stampBytes(access.version()), root.read(kStampFile));
        int set = -1, flushed = -1;
        captured([&] {
            set = next.controller().setParameter(KEY_BRIGHTNESS, 77, true);
            flushed = next.controller().flush();
        });
        EXPECT_EQ(0, set);
        EXPECT_EQ(0, flushed);
        int scheme = -1;
        next.controller().getParamScheme(scheme);
        EXPECT_EQ(77, valueOf(next.fileRecords(next.schemeFile(scheme)), KEY_BRIGHTNESS));
        captured([&] { next.controller().uinit(); });
    }
};

void saveBrightness(HostHarness& h, int scheme, s32 value)
{
    ASSERT_TRUE(h.controller().setParamScheme(scheme));
    ASSERT_EQ(0, h.controller().setParameter(KEY_BRIGHTNESS, value, true));
    ASSERT_EQ(0, h.controller().flush());
}

// Saved values in every scheme, so that the factory files differ from them.
void saveEveryScheme(HostHarness& h)
{
    for (u32 s = 0; s < h.schemeSum(); ++s)
        saveBrightness(h, static_cast<int>(s), 40 + static_cast<s32>(s));
    ASSERT_TRUE(h.controller().setParamScheme(0));
}

TEST_F(CrashStatesTest, FirstStart)
{
    Sequence seq("first start");
    seq.fromCold = true;
    seq.run = [](HostHarness& h) { EXPECT_TRUE(h.start()); };
    exploreSequence(seq);
}

TEST_F(CrashStatesTest, FlushOfEachScheme)
{
    for (int scheme = 0; scheme < 4; ++scheme) {
        SCOPED_TRACE(scheme);
        Sequence seq("flush of scheme " + std::to_string(scheme));
        seq.prepare = [scheme](HostHarness& h) {
            ASSERT_TRUE(h.controller().setParamScheme(scheme));
            ASSERT_EQ(0, h.controller().setParameter(KEY_BRIGHTNESS, 61 + scheme, true));
        };
        seq.run = [](HostHarness& h) { EXPECT_EQ(0, h.controller().flush()); };
        exploreSequence(seq);
    }
}

TEST_F(CrashStatesTest, SchemeSwitchWithFlush)
{
    Sequence seq("scheme switch with flush");
    seq.prepare = saveEveryScheme;
    seq.run = [](HostHarness& h) {
        EXPECT_TRUE(h.controller().setParamScheme(2));
        EXPECT_EQ(0, h.controller().setParameter(KEY_BRIGHTNESS, 70, true));
        EXPECT_EQ(0, h.controller().flush());
        EXPECT_TRUE(h.controller().setParamScheme(1));
        EXPECT_EQ(0, h.controller().setParameter(KEY_BRIGHTNESS, 71, true));
        EXPECT_EQ(0, h.controller().flush());
    };
    exploreSequence(seq);
}

TEST_F(CrashStatesTest, Restore)
{
    Sequence seq("restore");
    seq.prepare = [](HostHarness& h) {
        saveEveryScheme(h);
        ASSERT_EQ(0, h.controller().setParameter(KEY_BRIGHTNESS, 90, true));
        ASSERT_EQ(0, h.controller().setParameter(KEY_CONTRAST, 91, true));
    };
    // Restored values saved, then the scheme back to its file (which writes nothing).
    seq.run = [](HostHarness& h) {
        h.controller().restore(KEY_BRIGHTNESS);
        h.controller().restoreAeMode();
        EXPECT_EQ(0, h.controller().flush());
        ASSERT_EQ(0, h.controller().setParameter(KEY_CONTRAST, 20, true));
        EXPECT_TRUE(h.controller().resetToLastParameters());
    };
    exploreSequence(seq);
}

TEST_F(CrashStatesTest, FactoryReset)
{
    Sequence seq("factory reset");
    seq.prepare = saveEveryScheme;
    seq.run = [](HostHarness& h) { EXPECT_TRUE(h.controller().resetParameters()); };
    seq.promise = Promise::AllOrNone;
    exploreSequence(seq);
}

// Files of another version: the start deletes them, makes them again and
// rewrites the stamp.
TEST_F(CrashStatesTest, StampRewrittenAtInit)
{
    Sequence seq("stamp rewritten at init");
    seq.prepare = [](HostHarness& h) {
        saveEveryScheme(h);
        const u32 version = h.access().version();
        h.controller().uinit();
        h.root().write(kStampFile, stampBytes(version + 1));
    };
    seq.run = [](HostHarness& h) { EXPECT_TRUE(h.start()); };
    exploreSequence(seq);
}

// The same version: the start rewrites the stamp over itself.
TEST_F(CrashStatesTest, RestartOfTheSameVersion)
{
    Sequence seq("restart of the same version");
    seq.prepare = [](HostHarness& h) {
        saveEveryScheme(h);
        h.controller().uinit();
    };
    seq.run = [](HostHarness& h) { EXPECT_TRUE(h.start()); };
    exploreSequence(seq);
}

TEST_F(CrashStatesTest, MergedStyleReplaced)
{
    Sequence seq("merged style replaced");
    seq.run = [](HostHarness& h) {
        // Another style than the one init merged, so that the merge file changes.
        const std::string style = h.root().read(kStyleFile) + "<!-- changed -->";
        std::string diversity = h.root().read(kDiversityFile);
        ModuleConfig module = h.access().sysConf().moduleConfig;
        char* text = strdup(style.c_str());
        mergeStyle(&module, &text, &diversity[0]);
        free(text);
    };
    exploreSequence(seq);
}

}  // namespace
