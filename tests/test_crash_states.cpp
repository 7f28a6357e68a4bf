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
//
// The same sequences run on a FUSE file system that loses what was not
// synced (CutFs.h), cut at each of their persistence points in turn, and
// start again on it; where FUSE cannot be mounted those tests skip.
#include <gtest/gtest-spi.h>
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
#include "CutFs.h"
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
    EachFile,   // each file by itself
    AllOrNone   // the parameter files all as before, or all as after (a factory reset)
};

struct Sequence {
    std::string name;  // a test name
    // Unlogged: the files the sequence starts from (the harness is initialised unless `fromCold`).
    std::function<void(HostHarness&)> prepare;
    // Logged: the sequence itself.
    std::function<void(HostHarness&)> run;
    bool fromCold = false;  // the harness is constructed only; prepare may start it
    Promise promise = Promise::EachFile;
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

Sequence flushOfScheme(int scheme)
{
    Sequence seq;
    seq.name = "FlushOfScheme" + std::to_string(scheme);
    seq.prepare = [scheme](HostHarness& h) {
        ASSERT_TRUE(h.controller().setParamScheme(scheme));
        ASSERT_EQ(0, h.controller().setParameter(KEY_BRIGHTNESS, 61 + scheme, true));
    };
    seq.run = [](HostHarness& h) { EXPECT_EQ(0, h.controller().flush()); };
    return seq;
}

std::vector<Sequence> sequences()
{
    std::vector<Sequence> all;
    Sequence seq;

    seq = Sequence();
    seq.name = "FirstStart";
    seq.fromCold = true;
    seq.run = [](HostHarness& h) { EXPECT_TRUE(h.start()); };
    all.push_back(seq);

    for (int scheme = 0; scheme < 4; ++scheme)
        all.push_back(flushOfScheme(scheme));

    seq = Sequence();
    seq.name = "SchemeSwitchWithFlush";
    seq.prepare = saveEveryScheme;
    seq.run = [](HostHarness& h) {
        EXPECT_TRUE(h.controller().setParamScheme(2));
        EXPECT_EQ(0, h.controller().setParameter(KEY_BRIGHTNESS, 70, true));
        EXPECT_EQ(0, h.controller().flush());
        EXPECT_TRUE(h.controller().setParamScheme(1));
        EXPECT_EQ(0, h.controller().setParameter(KEY_BRIGHTNESS, 71, true));
        EXPECT_EQ(0, h.controller().flush());
    };
    all.push_back(seq);

    seq = Sequence();
    seq.name = "Restore";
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
    all.push_back(seq);

    seq = Sequence();
    seq.name = "FactoryReset";
    seq.prepare = saveEveryScheme;
    seq.run = [](HostHarness& h) { EXPECT_TRUE(h.controller().resetParameters()); };
    seq.promise = Promise::AllOrNone;
    all.push_back(seq);

    // Files of another version: the start deletes them, makes them again and
    // rewrites the stamp.
    seq = Sequence();
    seq.name = "StampRewrittenAtInit";
    seq.prepare = [](HostHarness& h) {
        saveEveryScheme(h);
        const u32 version = h.access().version();
        h.controller().uinit();
        h.root().write(kStampFile, stampBytes(version + 1));
    };
    seq.run = [](HostHarness& h) { EXPECT_TRUE(h.start()); };
    all.push_back(seq);

    // The same version: the start rewrites the stamp over itself.
    seq = Sequence();
    seq.name = "RestartOfTheSameVersion";
    seq.prepare = [](HostHarness& h) {
        saveEveryScheme(h);
        h.controller().uinit();
    };
    seq.run = [](HostHarness& h) { EXPECT_TRUE(h.start()); };
    all.push_back(seq);

    seq = Sequence();
    seq.name = "MergedStyleReplaced";
    seq.run = [](HostHarness& h) {
        // Another style than the one init merged, so that the merge file changes.
        const std::string style = h.root().read(kStyleFile) + "<!-- changed -->";
        std::string diversity = h.root().read(kDiversityFile);
        ModuleConfig module = h.access().sysConf().moduleConfig;
        char* text = strdup(style.c_str());
        mergeStyle(&module, &text, &diversity[0]);
        free(text);
    };
    all.push_back(seq);
    return all;
}

// A sequence's run with its files before and its logged operations.
struct Logged {
    Tree before;
    std::unique_ptr<CrashStates> model;
    std::vector<std::string> parameterFiles;
    std::string stamp;  // this version's
};

std::unique_ptr<HostHarness> harnessFor(const Sequence& seq)
{
    std::unique_ptr<HostHarness> made;
    captured([&] {
        made.reset(new HostHarness(seq.fromCold ? HostSetup().createOnly() : HostSetup()));
        if (seq.prepare)
            seq.prepare(*made);
    });
    return made;
}

// Runs the sequence in a fresh harness with its operations logged; with a
// cut file system mounted over the root when one is given (made by `mount`).
Logged logSequence(const Sequence& seq, const std::function<void(HostHarness&)>& mount = nullptr)
{
    Logged logged;
    std::unique_ptr<HostHarness> h = harnessFor(seq);
    const std::string rootDir = h->root().dir();
    logged.before = readTree(rootDir);
    if (mount)
        mount(*h);
    powercut::startFileLog();
    captured([&] { seq.run(*h); });
    const std::vector<powercut::FileOp> ops = powercut::stopFileLog();
    logged.stamp = stampBytes(h->access().version());
    for (u32 s = 0; s < h->schemeSum(); ++s)
        logged.parameterFiles.push_back(h->schemeFile(static_cast<int>(s)));
    logged.model.reset(new CrashStates(rootDir, logged.before, ops));
    return logged;
}

// The next start on the files below next's root: the host's init, every row
// its file, this version's stamp, the sequence's promise, and a save.
void checkNextStart(HostHarness& next, const Logged& logged, Promise promise)
{
    const TestRoot& root = next.root();
    bool started = false;
    captured([&] { started = next.start(); });
    ASSERT_TRUE(started);
    ISensorControllerTestAccess& access = next.access();
    size_t asBefore = 0, asAfter = 0;
    for (u32 s = 0; s < next.schemeSum(); ++s) {
        SCOPED_TRACE(s);
        const std::string file = next.schemeFile(static_cast<int>(s));
        const std::string content = root.read(file);
        EXPECT_EQ(next.row(s), next.fileRecords(file));
        EXPECT_EQ(static_cast<size_t>(access.keyValSum()) * sizeof(KeyVal), content.size());
        asBefore += logged.before.count(file) && logged.before.at(file) == content;
        asAfter += logged.model->after().count(file) && logged.model->after().at(file) == content;
    }
    if (Promise::AllOrNone == promise) {
        EXPECT_TRUE(asBefore == next.schemeSum() || asAfter == next.schemeSum())
            << asBefore << " files as before, " << asAfter << " as after, of " << next.schemeSum();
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

void expectWholeAsFound(const Logged& logged, const CrashState& state)
{
    for (const std::string& fault :
         logged.model->faultsAsFound(state, logged.parameterFiles, {kMergeFile}, kStampFile, logged.stamp))
        ADD_FAILURE() << fault;
}

class CrashStatesOfTheModel : public ::testing::TestWithParam<Sequence> {};

TEST_P(CrashStatesOfTheModel, EveryStateStartsWithWholeFiles)
{
    const Sequence& seq = GetParam();
    const Logged logged = logSequence(seq);
    CrashStates& model = *logged.model;
    const std::vector<CrashState> states = model.states();
    ASSERT_TRUE(model.error().empty()) << model.error();
    ASSERT_FALSE(states.empty());
    printf("[ states   ] %s: %zu operations, %zu crash points, %zu states built, %zu distinct\n", seq.name.c_str(),
           model.lines().size(), model.crashPoints(), model.statesBuilt(), states.size());
    if (getenv("CRASH_STATES_LOG"))
        for (const std::string& line : model.lines())
            printf("    %s\n", line.c_str());

    for (const CrashState& state : states) {
        SCOPED_TRACE(state.how);
        expectWholeAsFound(logged, state);
        std::unique_ptr<HostHarness> next;
        captured([&] { next.reset(new HostHarness(HostSetup().createOnly())); });
        writeTree(next->root().dir(), logged.before);
        writeTree(next->root().dir(), state.files, model.paths());
        checkNextStart(*next, logged, seq.promise);
        if (HasFailure())
            break;  // one failing state says enough; the rest would repeat it
    }
}

// On the FUSE file system: the power goes at each persistence point of the
// sequence in turn (and after the last), what was not synced is lost, and
// the channel starts again on the same file system.
class CrashStatesOnFuse : public ::testing::TestWithParam<Sequence> {};

TEST_P(CrashStatesOnFuse, EveryCutStartsWithWholeFiles)
{
    const Sequence& seq = GetParam();
    // The uncut run: its log gives what each file may hold.
    std::string why;
    std::unique_ptr<CutFs> probe;
    const Logged logged = logSequence(seq, [&](HostHarness& h) {
        probe.reset(new CutFs(h.root().dir()));
        why = probe->unavailable();
    });
    probe.reset();
    if (!why.empty())
        GTEST_SKIP() << "no FUSE file system here (" << why << "); the model's states ran without it";

    int cuts = 0;
    for (int at = 0;; ++at) {
        SCOPED_TRACE(testing::Message() << "cut at persistence point " << at);
        std::unique_ptr<HostHarness> h = harnessFor(seq);
        const std::string rootDir = h->root().dir();
        std::unique_ptr<CutFs> fs(new CutFs(rootDir));
        ASSERT_TRUE(fs->mounted()) << fs->unavailable();
        fs->cutAt(at);
        captured([&] {
            // Failures of the sequence after the cut are the cut's.
            ::testing::TestPartResultArray cutShort;
            ::testing::ScopedFakeTestPartResultReporter ignore(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &cutShort);
            seq.run(*h);
            h->controller().uinit();
        });
        const bool cut = fs->powerWentOff();
        fs->powerOn();
        ++cuts;
        CrashState state{{}, "FUSE cut"};
        const Tree found = readTree(rootDir);
        for (const std::string& path : logged.model->paths())
            if (found.count(path))
                state.files[path] = found.at(path);
        expectWholeAsFound(logged, state);
        checkNextStart(*h, logged, seq.promise);
        fs.reset();  // unmounted before the harness removes its root
        if (!cut || HasFailure())
            break;
    }
    printf("[ fuse     ] %s: %d cuts\n", seq.name.c_str(), cuts);
}

// A sequence as the test lists name it.
void PrintTo(const Sequence& seq, std::ostream* out)
{
    *out << seq.name;
}

std::string nameOf(const ::testing::TestParamInfo<Sequence>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Sequences, CrashStatesOfTheModel, ::testing::ValuesIn(sequences()), nameOf);
INSTANTIATE_TEST_SUITE_P(Sequences, CrashStatesOnFuse, ::testing::ValuesIn(sequences()), nameOf);

}  // namespace
