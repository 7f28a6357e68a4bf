// Every state the flash can hold after a power cut while the tool saves,
// and the tool's next start on each (the model: CrashStates.h). The tool
// runs once with its file operations logged (SENSOR_FILE_LOG, the platform's
// test seam): a one-shot `sensorctl set`, and `sensorctl serve` saving
// through PUT /api/settings and POST /api/flush. Each state is written into
// the state folder of a fresh home and checked as found; then `sensorctl
// set` starts on it and saves, and every parameter file is a whole row.
// The same runs go on a FUSE file system that loses what was not synced
// (CutFs.h), cut at each persistence point in turn; where FUSE cannot be
// mounted those tests skip.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "CrashStates.h"
#include "CutFs.h"
#include "FileLog.h"
#include "HttpClient.h"
#include "ToolRun.h"

using sensorctl_test::readFile;
using sensorctl_test::ToolHome;
using sensorctl_test::ToolProcess;
using sensortest::CrashState;
using sensortest::CrashStates;
using sensortest::Tree;

namespace {

const char* const kStampFile = "/mnt/mtd/code/config_file/ktsversion.cfg";
const char* const kMergeFile = "/tmp/merge_style.xml";
const char* const kParameterFolder = "/mnt/mtd/code/config_file/sensor";
const unsigned kBrightness = 34;

std::vector<powercut::FileOp> readLog(const std::string& path)
{
    std::vector<powercut::FileOp> ops;
    std::istringstream lines(readFile(path));
    std::string line;
    while (std::getline(lines, line)) {
        powercut::FileOp op;
        EXPECT_TRUE(powercut::FileOp::fromLine(line, op)) << line;
        ops.push_back(op);
    }
    return ops;
}

// The value of a key in a parameter file's little-endian records; -1 when absent.
long valueIn(const std::string& file, unsigned key)
{
    auto word = [&](size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(file[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(file[at + 1])) << 8 |
               static_cast<unsigned>(static_cast<unsigned char>(file[at + 2])) << 16 |
               static_cast<unsigned>(static_cast<unsigned char>(file[at + 3])) << 24;
    };
    for (size_t at = 0; at + 8 <= file.size(); at += 8) {
        if (word(at) == key)
            return static_cast<int>(word(at + 4));
    }
    return -1;
}

bool isParameterFile(const std::string& path)
{
    return path.compare(0, strlen(kParameterFolder), kParameterFolder) == 0 && path.size() > 4 &&
           path.compare(path.size() - 4, 4, ".cfg") == 0;
}

class ToolCrashStates : public ::testing::Test {
protected:
    // A home whose box profile the tool has made, with a saved value.
    void SetUp() override
    {
        ASSERT_EQ(0, m_home.run({"set", "brightness=30"}).status);
        m_logPath = m_home.dir() + "/file-operations.log";
    }

    // The logged run's states, each checked as found and started by the tool.
    void exploreRun(const std::function<void()>& run)
    {
        const std::string root = m_home.state();
        const Tree before = sensortest::readTree(root);
        run();
        CrashStates model(root, before, readLog(m_logPath));
        const std::vector<CrashState> states = model.states();
        ASSERT_TRUE(model.error().empty()) << model.error();
        ASSERT_FALSE(states.empty());
        printf("[ states   ] %s: %zu operations, %zu crash points, %zu states built, %zu distinct\n",
               ::testing::UnitTest::GetInstance()->current_test_info()->name(), model.lines().size(),
               model.crashPoints(), model.statesBuilt(), states.size());

        std::vector<std::string> parameterFiles;
        for (const auto& file : model.after())
            if (isParameterFile(file.first))
                parameterFiles.push_back(file.first);
        ASSERT_FALSE(parameterFiles.empty());
        ASSERT_TRUE(model.after().count(kStampFile));
        const std::string stamp = model.after().at(kStampFile);
        const size_t rowBytes = model.after().at(parameterFiles[0]).size();

        for (const CrashState& state : states) {
            SCOPED_TRACE(state.how);
            for (const std::string& fault : model.faultsAsFound(state, parameterFiles, {kMergeFile}, kStampFile, stamp))
                ADD_FAILURE() << fault;
            ToolHome next;
            sensortest::writeTree(next.state(), before);
            sensortest::writeTree(next.state(), state.files, model.paths());
            const sensorctl_test::ToolResult started = next.run({"set", "brightness=77"});
            EXPECT_EQ(0, started.status) << started.err;
            const Tree after = sensortest::readTree(next.state());
            for (const std::string& path : parameterFiles) {
                ASSERT_TRUE(after.count(path)) << path;
                EXPECT_EQ(rowBytes, after.at(path).size()) << path;
            }
            EXPECT_EQ(77, valueIn(after.at(parameterFiles[0]), kBrightness));
            ASSERT_TRUE(after.count(kStampFile));
            EXPECT_EQ(stamp, after.at(kStampFile));
            if (HasFailure())
                break;  // one failing state says enough
        }
    }

    ToolHome m_home;
    std::string m_logPath;
};

using Env = std::map<std::string, std::string>;

void oneShotSet(const ToolHome& home, const Env& env)
{
    const sensorctl_test::ToolResult set = home.run({"set", "brightness=61"}, "", env);
    EXPECT_EQ(0, set.status) << set.err;
}

void serveSavesOnFlush(const ToolHome& home, const Env& env)
{
    // Output files of their own: a run's URL is never taken from the one before.
    static int s_nRuns = 0;
    ToolProcess served =
        home.spawn({"serve", "--listen", "127.0.0.1:0"}, "serve-" + std::to_string(++s_nRuns), env);
    int port = 0;
    const std::string url = "http://127.0.0.1:";
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         port == 0 && std::chrono::steady_clock::now() < end;) {
        const std::string out = readFile(served.outPath);
        const size_t at = out.find(url);
        if (at != std::string::npos && out.find('/', at + url.size()) != std::string::npos)
            port = atoi(out.c_str() + at + url.size());
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GT(port, 0) << readFile(served.errPath);
    if (port > 0) {
        sensorctl_test::HttpReply put = sensorctl_test::httpRequest(port, "PUT", "/api/settings",
                                                                    R"({"brightness": 62})", {}, "application/json");
        EXPECT_EQ(200, put.status) << put.body;
        sensorctl_test::HttpReply flushed =
            sensorctl_test::httpRequest(port, "POST", "/api/flush", "{}", {}, "application/json");
        EXPECT_EQ(200, flushed.status) << flushed.body;
    }
    EXPECT_EQ(0, served.stop(SIGTERM));
}

TEST_F(ToolCrashStates, OneShotSet)
{
    exploreRun([&] { oneShotSet(m_home, {{"SENSOR_FILE_LOG", m_logPath}}); });
}

TEST_F(ToolCrashStates, ServeSavesOnFlush)
{
    exploreRun([&] { serveSavesOnFlush(m_home, {{"SENSOR_FILE_LOG", m_logPath}}); });
}

// On the FUSE file system (CutFs.h): the power goes at each persistence
// point of the tool's run in turn, what was not synced is lost, and the tool
// starts again on the same file system.
struct ToolSequence {
    std::string name;  // a test name
    void (*run)(const ToolHome&, const Env&);
};

void PrintTo(const ToolSequence& seq, std::ostream* out)
{
    *out << seq.name;
}

class ToolCrashStatesOnFuse : public ToolCrashStates, public ::testing::WithParamInterface<ToolSequence> {};

TEST_P(ToolCrashStatesOnFuse, EveryCutStartsWithWholeFiles)
{
    const std::string root = m_home.state();
    const Tree before = sensortest::readTree(root);
    {
        // The uncut run on the file system, logged: what each file may hold.
        sensortest::CutFs probe(root);
        if (!probe.mounted())
            GTEST_SKIP() << "no FUSE file system here (" << probe.unavailable() << "); the model's states ran without it";
        GetParam().run(m_home, {{"SENSOR_FILE_LOG", m_logPath}});
    }
    CrashStates model(root, before, readLog(m_logPath));
    std::vector<std::string> parameterFiles;
    for (const auto& file : model.after())
        if (isParameterFile(file.first))
            parameterFiles.push_back(file.first);
    ASSERT_FALSE(parameterFiles.empty());
    ASSERT_TRUE(model.after().count(kStampFile));
    const std::string stamp = model.after().at(kStampFile);
    const size_t rowBytes = model.after().at(parameterFiles[0]).size();

    int cuts = 0;
    for (int at = 0;; ++at) {
        SCOPED_TRACE(testing::Message() << "cut at persistence point " << at);
        sensortest::writeTree(root, before, model.paths());
        sensortest::CutFs fs(root);
        ASSERT_TRUE(fs.mounted()) << fs.unavailable();
        fs.cutAt(at);
        {
            // Failures of the run after the cut are the cut's.
            ::testing::TestPartResultArray cutShort;
            ::testing::ScopedFakeTestPartResultReporter ignore(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &cutShort);
            GetParam().run(m_home, {});
        }
        const bool cut = fs.powerWentOff();
        fs.powerOn();
        ++cuts;
        CrashState state{{}, "FUSE cut"};
        const Tree found = sensortest::readTree(root);
        for (const std::string& path : model.paths())
            if (found.count(path))
                state.files[path] = found.at(path);
        for (const std::string& fault : model.faultsAsFound(state, parameterFiles, {kMergeFile}, kStampFile, stamp))
            ADD_FAILURE() << fault;
        const sensorctl_test::ToolResult started = m_home.run({"set", "brightness=77"});
        EXPECT_EQ(0, started.status) << started.err;
        const Tree after = sensortest::readTree(root);
        for (const std::string& path : parameterFiles) {
            ASSERT_TRUE(after.count(path)) << path;
            EXPECT_EQ(rowBytes, after.at(path).size()) << path;
        }
        EXPECT_EQ(77, valueIn(after.at(parameterFiles[0]), kBrightness));
        ASSERT_TRUE(after.count(kStampFile));
        EXPECT_EQ(stamp, after.at(kStampFile));
        if (!cut || HasFailure())
            break;
    }
    printf("[ fuse     ] %d cuts\n", cuts);
}

INSTANTIATE_TEST_SUITE_P(Runs, ToolCrashStatesOnFuse,
                         ::testing::Values(ToolSequence{"OneShotSet", &oneShotSet},
                                           ToolSequence{"ServeSavesOnFlush", &serveSavesOnFlush}),
                         [](const ::testing::TestParamInfo<ToolSequence>& info) { return info.param.name; });

}  // namespace
