// The parameter store: rows read and written by key, the unchanged test, the
// time-window check and flush of the current scheme to its file.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ConsoleOutput.h"
#include "RecordingVideoModule.h"
#include "SampleTree.h"
#include "TestAccess.h"
#include "TestRoot.h"
#include "sensorcontroller/ISensorController.h"
#include "sensorcontroller/sim/SensorDllSim.h"

using namespace sensortest;

namespace {

// Two user schemes and the factory row, set up without init so that every
// rule of the store can be seen on rows of known content.
class ParameterStore : public ::testing::Test {
protected:
    static constexpr u32 kSchemes = 2;
    static constexpr u32 kFactory = kSchemes;
    static constexpr u32 kRecords = 8;
    // Positions in every row.
    static constexpr int kBrightnessPos = 5;
    static constexpr int kMirrorPos = 6;
    static constexpr int kSecondBrightnessPos = 7;

    void SetUp() override
    {
        for (u32 r = 0; r <= kSchemes; ++r) {
            KeyVal* row = m_block + r * kRecords;
            const s32 n = static_cast<s32>(r);
            const KeyVal records[kRecords] = {
                {KEY_SCHEME_MODE, 0},     {KEY_SCHEME_START_HOUR, 8}, {KEY_SCHEME_START_MIN, 0},
                {KEY_SCHEME_END_HOUR, 18}, {KEY_SCHEME_END_MIN, 30},  {KEY_BRIGHTNESS, 50 + n},
                {KEY_MIRROR, n},           {KEY_BRIGHTNESS, 99},  // a repeated key is seen only at its first place
            };
            std::copy(records, records + kRecords, row);
            m_rows[r] = row;
        }
        access.installStoreRows(m_rows, kSchemes, kRecords);
    }

    void TearDown() override { access.removeStoreRows(); }

    KeyVal& at(u32 scheme, int pos) { return m_rows[scheme][pos]; }
    std::vector<KeyVal> snapshot() const { return std::vector<KeyVal>(m_block, m_block + sizeof(m_block) / sizeof(m_block[0])); }

    void setWindow(u32 scheme, s32 startHour, s32 startMin, s32 endHour, s32 endMin)
    {
        at(scheme, 1).value = startHour;
        at(scheme, 2).value = startMin;
        at(scheme, 3).value = endHour;
        at(scheme, 4).value = endMin;
    }

    void makeConfigDir() { root.makeDir("/mnt/mtd/code/config_file"); }

    TestRoot root;
    ISensorController controller;
    ISensorControllerTestAccess access{controller};
    KeyVal m_block[(kSchemes + 1) * kRecords];
    KeyVal* m_rows[kSchemes + 1];
};

TEST_F(ParameterStore, SetKeyValToCacheWritesTheFirstRecordOfItsKeyInAllowedRows)
{
    struct Case {
        const char* what;
        u32 scheme;
        u32 key;
        u32 value;
        bool force;
        int result;  // also the position written, when not negative
    } cases[] = {
        {"user row", 0, KEY_BRIGHTNESS, 60, false, kBrightnessPos},
        {"second user row", 1, KEY_MIRROR, 3, false, kMirrorPos},
        {"negative value", 0, KEY_BRIGHTNESS, 0xFFFFFFFEu, false, kBrightnessPos},
        {"factory row without force", kFactory, KEY_BRIGHTNESS, 61, false, -2},
        {"factory row with force", kFactory, KEY_BRIGHTNESS, 61, true, kBrightnessPos},
        {"beyond the factory row", kFactory + 1, KEY_BRIGHTNESS, 62, true, -2},
        {"no scheme yet", 0xFFFFFFFFu, KEY_BRIGHTNESS, 63, true, -2},
        {"key not in the row", 0, 5, 1, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::vector<KeyVal> expected = snapshot();
        if (c.result >= 0)
            expected[c.scheme * kRecords + c.result].value = static_cast<s32>(c.value);
        EXPECT_EQ(c.result, controller.setKeyValToCache(c.scheme, c.key, c.value, c.force));
        std::vector<KeyVal> after = snapshot();
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(expected[i].key, after[i].key) << i;
            EXPECT_EQ(expected[i].value, after[i].value) << i;
        }
    }
}

TEST_F(ParameterStore, GetKeyValFromCacheReadsUserAndFactoryRows)
{
    root.setDebugLevel(6);
    u32 value = 12345;
    testing::internal::CaptureStdout();
    EXPECT_EQ(kBrightnessPos, controller.getKeyValFromCache(1, KEY_BRIGHTNESS, value));
    EXPECT_EQ(51u, value);
    EXPECT_EQ(kBrightnessPos, controller.getKeyValFromCache(kFactory, KEY_BRIGHTNESS, value));
    EXPECT_EQ(52u, value);
    at(0, kBrightnessPos).value = -3;
    EXPECT_EQ(kBrightnessPos, controller.getKeyValFromCache(0, KEY_BRIGHTNESS, value));
    EXPECT_EQ(0xFFFFFFFDu, value);

    // An absent key fails silently and leaves the output alone.
    value = 12345;
    EXPECT_EQ(-1, controller.getKeyValFromCache(0, 5, value));
    EXPECT_EQ(12345u, value);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

TEST_F(ParameterStore, GetKeyValFromCacheRefusesSchemesBeyondTheFactoryRow)
{
    root.setDebugLevel(6);
    for (u32 scheme : {kFactory + 1, 0xFFFFFFFFu}) {
        SCOPED_TRACE(scheme);
        u32 value = 12345;
        testing::internal::CaptureStdout();
        EXPECT_EQ(-1, controller.getKeyValFromCache(scheme, KEY_BRIGHTNESS, value));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(contains(out, "can not find val, invalid sheme(" + std::to_string(static_cast<int>(scheme)) + ") \n"))
            << out;
        EXPECT_EQ(12345u, value);
    }
}

TEST_F(ParameterStore, IsKeyValSameComparesWithTheCurrentOrTheSchemeBeingLeft)
{
    // Before any scheme has been applied nothing is the same.
    access.setSchemes(-1, -1);
    for (u32 i = 0; i < kRecords; ++i)
        EXPECT_FALSE(controller.isKeyValSame(at(0, static_cast<int>(i)))) << i;

    access.setSchemes(0, -1);
    EXPECT_TRUE(controller.isKeyValSame(KeyVal{KEY_BRIGHTNESS, 50}));
    EXPECT_FALSE(controller.isKeyValSame(KeyVal{KEY_BRIGHTNESS, 51}));
    EXPECT_FALSE(controller.isKeyValSame(KeyVal{KEY_BRIGHTNESS, 99}));  // only the first record counts
    EXPECT_FALSE(controller.isKeyValSame(KeyVal{5, 0}));

    // Switching from scheme 0 to scheme 1: compared with scheme 0.
    access.setSchemes(1, 0);
    access.setFlags(switching_flag);
    EXPECT_TRUE(controller.isKeyValSame(KeyVal{KEY_BRIGHTNESS, 50}));
    EXPECT_FALSE(controller.isKeyValSame(KeyVal{KEY_BRIGHTNESS, 51}));
    access.setFlags(0);
    EXPECT_FALSE(controller.isKeyValSame(KeyVal{KEY_BRIGHTNESS, 50}));
    EXPECT_TRUE(controller.isKeyValSame(KeyVal{KEY_BRIGHTNESS, 51}));
}

TEST_F(ParameterStore, ParamCheckCodesForTheCurrentWindow)
{
    struct Case {
        s32 startHour, startMin, endHour, endMin;
        int code;
        const char* message;  // null: no message expected
    } cases[] = {
        {8, 0, 18, 30, 0, nullptr},
        {0, 0, 24, 0, 0, nullptr},  // 24:00 is the last valid end
        {0, 0, 0, 1, 0, nullptr},
        {8, 75, 9, 0, 0, nullptr},  // minutes are not checked on their own
        {18, 30, 8, 0, 507, "failed!!!! nParamSchemeStartTime(1830) nParamSchemeEndTime(800)\n"},
        {12, 0, 12, 0, 507, "failed!!!! nParamSchemeStartTime(1200) nParamSchemeEndTime(1200)\n"},
        {25, 0, 26, 0, 505, "failed!!!! nParamSchemeStartTime(2500)\n"},
        {24, 1, 24, 2, 505, "failed!!!! nParamSchemeStartTime(2401)\n"},
        {8, 0, 24, 1, 506, "failed!!!! nParamSchemeEndTime(2401)\n"},
        {8, 0, 99, 0, 506, "failed!!!! nParamSchemeEndTime(9900)\n"},
        {-1, 0, 8, 0, 505, nullptr},
        {42949673, 0, 8, 0, 505, nullptr},  // 100 x this hour wraps to 4 in 32 bits
        {0, 0, 42949673, 0, 506, nullptr},
    };
    root.setDebugLevel(6);
    access.setSchemes(1, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.startHour) + ":" + std::to_string(c.startMin) + " to " +
                     std::to_string(c.endHour) + ":" + std::to_string(c.endMin));
        setWindow(1, c.startHour, c.startMin, c.endHour, c.endMin);
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.code, controller.paramCheck());
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.message) {
            EXPECT_TRUE(contains(out, "[sensor dbg] file:ISensorController_store.cpp fun:paramCheck")) << out;
            EXPECT_TRUE(contains(out, c.message)) << out;
        }
        if (0 == c.code) {
            EXPECT_EQ("", out);
        }
    }
}

TEST_F(ParameterStore, FlushWritesTheCurrentRowAsLittleEndianRecords)
{
    makeConfigDir();
    access.setSchemes(0, -1);
    ASSERT_EQ(kBrightnessPos, controller.setKeyValToCache(0, KEY_BRIGHTNESS, static_cast<u32>(-2), false));
    ASSERT_EQ(0, controller.flush());
    const std::string expected(
        "\x40\x1F\x00\x00" "\x00\x00\x00\x00"   // 8000, 0
        "\x41\x1F\x00\x00" "\x08\x00\x00\x00"   // 8001, 8
        "\x42\x1F\x00\x00" "\x00\x00\x00\x00"   // 8002, 0
        "\x43\x1F\x00\x00" "\x12\x00\x00\x00"   // 8003, 18
        "\x44\x1F\x00\x00" "\x1E\x00\x00\x00"   // 8004, 30
        "\x22\x00\x00\x00" "\xFE\xFF\xFF\xFF"   // 34, -2
        "\x50\x09\x00\x00" "\x00\x00\x00\x00"   // 2384, 0
        "\x22\x00\x00\x00" "\x63\x00\x00\x00",  // 34, 99
        8 * kRecords);
    EXPECT_EQ(expected, root.read("/mnt/mtd/code/config_file/sensor0.cfg"));
    EXPECT_FALSE(root.exists("/mnt/mtd/code/config_file/sensor1.cfg"));
}

// A file that already holds the row's bytes is not written again (the same
// file stays, not a replacement); one that differs in any way is replaced.
TEST_F(ParameterStore, FlushLeavesAFileThatHoldsTheRowAlone)
{
    makeConfigDir();
    access.setSchemes(0, -1);
    const std::string file = "/mnt/mtd/code/config_file/sensor0.cfg";
    ASSERT_EQ(0, controller.flush());
    const std::string row = root.read(file);
    auto inode = [&] {
        struct stat info;
        return stat(root.path(file).c_str(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    struct Case {
        const char* what;
        std::string content;  // what the file holds before the flush
        bool replaced;
    } cases[] = {
        {"the row", row, false},
        {"one value differs", row.substr(0, row.size() - 1) + "\x7f", true},
        {"a byte more", row + "x", true},
        {"a record short", row.substr(0, row.size() - 8), true},
        {"empty", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        root.write(file, c.content);
        const ino_t before = inode();
        EXPECT_EQ(0, controller.flush());
        EXPECT_EQ(row, root.read(file));
        EXPECT_EQ(c.replaced, inode() != before);
    }
    root.remove(file);
    EXPECT_EQ(0, controller.flush());
    EXPECT_EQ(row, root.read(file));
}

TEST_F(ParameterStore, FlushNamesTheFileByChannelAndScheme)
{
    makeConfigDir();
    struct Case {
        int channel;
        int scheme;
        const char* file;
    } cases[] = {
        {1, 1, "/mnt/mtd/code/config_file/sensor1.cfg"},
        {3, 0, "/mnt/mtd/code/config_file/sensor0.cfg"},
        {2, 1, "/mnt/mtd/code/config_file/sensor-thermal1.cfg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        root.remove("/mnt/mtd/code/config_file");
        makeConfigDir();
        controller.setChannelID(c.channel);
        access.setSchemes(c.scheme, -1);
        EXPECT_EQ(0, controller.flush());
        EXPECT_EQ(8 * kRecords, root.read(c.file).size());
        EXPECT_EQ(1u, static_cast<size_t>(std::distance(std::filesystem::directory_iterator(root.path("/mnt/mtd/code/config_file")),
                                                        std::filesystem::directory_iterator())));
    }
}

TEST_F(ParameterStore, FlushWritesNothingWithoutAUserSchemeOrAValidWindow)
{
    makeConfigDir();
    const std::string file = "/mnt/mtd/code/config_file/sensor0.cfg";
    root.write(file, "previous");
    struct Case {
        const char* what;
        int scheme;
        int result;
    } cases[] = {
        {"factory row current", static_cast<int>(kFactory), 0},
        {"no scheme yet", -1, 0},
        {"end before start", 0, 507},
    };
    setWindow(0, 18, 30, 8, 0);
    setWindow(kFactory, 18, 30, 8, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        access.setSchemes(c.scheme, -1);
        EXPECT_EQ(c.result, controller.flush());
        EXPECT_EQ("previous", root.read(file));
    }
}

TEST_F(ParameterStore, FlushReportsAWriteThatDidNotReachFlash)
{
    // No config folder: the file cannot be created.
    access.setSchemes(0, -1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, controller.flush());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(out, "[sensor assert]")) << out;
    EXPECT_TRUE(contains(out, "file_name(/mnt/mtd/code/config_file/sensor0.cfg)")) << out;
    EXPECT_FALSE(root.exists("/mnt/mtd/code/config_file/sensor0.cfg"));
}

TEST_F(ParameterStore, FlushWaitsForTheControllerLock)
{
    makeConfigDir();
    access.setSchemes(0, -1);
    std::atomic<bool> done(false);
    std::atomic<int> result(-100);
    access.mutex().Lock();
    std::thread flusher([&] {
        result = controller.flush();
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done.load());
    EXPECT_FALSE(root.exists("/mnt/mtd/code/config_file/sensor0.cfg"));
    access.mutex().Unlock();
    flusher.join();
    EXPECT_EQ(0, result.load());
    EXPECT_TRUE(root.exists("/mnt/mtd/code/config_file/sensor0.cfg"));
}

TEST_F(ParameterStore, AStoreThatIsNotAllocatedRefusesEverythingSafely)
{
    makeConfigDir();
    access.removeStoreRows();
    u32 value = 7;
    EXPECT_EQ(-2, controller.setKeyValToCache(0, KEY_BRIGHTNESS, 1, true));
    EXPECT_EQ(-1, controller.getKeyValFromCache(0, KEY_BRIGHTNESS, value));
    EXPECT_EQ(7u, value);
    access.setSchemes(0, -1);
    EXPECT_FALSE(controller.isKeyValSame(KeyVal{KEY_BRIGHTNESS, 50}));

    // As after uinit: the scheme count is still known, the rows are gone.
    access.sysConf().nSchemeSum = kSchemes;
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, controller.paramCheck());
    EXPECT_EQ(-1, controller.flush());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(out, "[sensor assert]")) << out;
    EXPECT_FALSE(root.exists("/mnt/mtd/code/config_file/sensor0.cfg"));
    access.sysConf().nSchemeSum = 0;
}

TEST_F(ParameterStore, ARowTooShortToHoldAWindowIsNeverSaved)
{
    makeConfigDir();
    // Four records end before the end-minute position.
    access.installStoreRows(m_rows, kSchemes, 4);
    access.setSchemes(0, -1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, controller.paramCheck());
    EXPECT_EQ(-1, controller.flush());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(out, "m_nCurScheme(0) m_nKeyValSum(4)")) << out;
    EXPECT_FALSE(root.exists("/mnt/mtd/code/config_file/sensor0.cfg"));
}

// The host's path: init, a recorded change, flush; the file is the row, byte
// for byte, and the next start reads it back.
TEST(ParameterStoreHost, FlushedRowSurvivesARestartByteForByte)
{
    TestRoot root;
    sensordll_sim::reset();
    installSampleTree(root, "box");
    root.makeDir("/mnt/mtd/code/config_file");  // present on every camera
    RecordingVideoModule video;
    const std::string file = "/mnt/mtd/code/config_file/sensor0.cfg";
    {
        ISensorController controller;
        controller.setChannelID(1);
        controller.setVideoStreamModule(&video);
        ASSERT_TRUE(controller.init(makeModule("(max_scheme=4)")));
        ISensorControllerTestAccess access(controller);
        ASSERT_EQ(0, access.curScheme());
        ASSERT_EQ(0, controller.setParameter(KEY_BRIGHTNESS, 61, true));
        ASSERT_EQ(0, controller.flush());

        const std::string bytes = root.read(file);
        const u32 count = access.keyValSum();
        ASSERT_GT(count, 5u);
        ASSERT_EQ(8u * count, bytes.size());
        auto word = [&bytes](size_t at) {
            const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
            return static_cast<u32>(b[0]) | static_cast<u32>(b[1]) << 8 | static_cast<u32>(b[2]) << 16 |
                   static_cast<u32>(b[3]) << 24;
        };
        const KeyVal* row = access.row(0);
        bool brightnessSeen = false;
        for (u32 i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(row[i].key, word(8 * i));
            EXPECT_EQ(static_cast<u32>(row[i].value), word(8 * i + 4));
            if (!brightnessSeen && KEY_BRIGHTNESS == word(8 * i)) {
                brightnessSeen = true;
                EXPECT_EQ(61u, word(8 * i + 4));
            }
        }
        EXPECT_TRUE(brightnessSeen);
        controller.uinit();
    }
    ISensorController again;
    again.setChannelID(1);
    again.setVideoStreamModule(&video);
    ASSERT_TRUE(again.init(makeModule("(max_scheme=4)")));
    int value = 0;
    EXPECT_TRUE(again.getParameter(KEY_BRIGHTNESS, value));
    EXPECT_EQ(61, value);
    again.uinit();
}

}  // namespace
