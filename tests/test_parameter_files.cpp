// Whole-file helpers, parameter files and the version stamp: the bytes on
// flash, short and long files, and replacements that must never tear.
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ParameterFolder.h"
#include "sensorcontroller/ISensorController.h"

using namespace sensortest;

namespace {

const char* const kStampFile = "/mnt/mtd/code/config_file/ktsversion.cfg";

std::string bytes(const char* literal, size_t size)
{
    return std::string(literal, size);
}

// A row whose every record differs from the others and from the fill value.
std::vector<KeyVal> numberedRow(u32 count, s32 valueBase)
{
    std::vector<KeyVal> row(count);
    for (u32 i = 0; i < count; ++i)
        row[i] = KeyVal{0x01000000u * (i % 251) + i, valueBase - static_cast<s32>(i) * 7919};
    return row;
}

std::vector<KeyVal> filledRow(u32 count, u32 key, s32 value)
{
    return std::vector<KeyVal>(count, KeyVal{key, value});
}

bool sameRecords(const KeyVal* a, const KeyVal* b, u32 count)
{
    for (u32 i = 0; i < count; ++i)
        if (a[i].key != b[i].key || a[i].value != b[i].value)
            return false;
    return true;
}

class ParameterFiles : public ParameterFolderTest {};

TEST_F(ParameterFiles, RowsRoundTripThroughFilesOfEightBytesARecord)
{
    // Counts around the size of one internal transfer block.
    for (u32 count : {0u, 1u, 63u, 64u, 65u, 100u, 200u}) {
        SCOPED_TRACE("records " + std::to_string(count));
        std::vector<KeyVal> row = numberedRow(count, 1000);
        ASSERT_EQ(KTS_SUCCESS, keyValToFile(name(kSchemeFile), row.data(), count));
        EXPECT_EQ(8u * count, std::filesystem::file_size(root.path(kSchemeFile)));
        std::vector<KeyVal> back = filledRow(count, 77, 77);
        EXPECT_EQ(KTS_SUCCESS, keyValFromFile(name(kSchemeFile), back.data(), count));
        EXPECT_TRUE(sameRecords(row.data(), back.data(), count));
    }
}

TEST_F(ParameterFiles, RecordsAreLittleEndianKeyThenValue)
{
    KeyVal row[] = {{34, 50}, {2384, -1}, {0x80000001u, -2147483647 - 1}, {0x01020304u, 0x0A0B0C0D}};
    const std::string expected = bytes(
        "\x22\x00\x00\x00" "\x32\x00\x00\x00"
        "\x50\x09\x00\x00" "\xFF\xFF\xFF\xFF"
        "\x01\x00\x00\x80" "\x00\x00\x00\x80"
        "\x04\x03\x02\x01" "\x0D\x0C\x0B\x0A",
        32);
    ASSERT_EQ(KTS_SUCCESS, keyValToFile(name(kSchemeFile), row, 4));
    EXPECT_EQ(expected, root.read(kSchemeFile));

    // And a file built by hand reads as the same records.
    root.write("/mnt/mtd/code/config_file/sensor1.cfg", expected);
    std::vector<KeyVal> back = filledRow(4, 0, 0);
    EXPECT_EQ(KTS_SUCCESS, keyValFromFile(name("/mnt/mtd/code/config_file/sensor1.cfg"), back.data(), 4));
    EXPECT_TRUE(sameRecords(row, back.data(), 4));
}

TEST_F(ParameterFiles, FilesShorterThanTheRowLeaveTheRecordsNotReadAsTheyWere)
{
    const std::vector<KeyVal> stored = numberedRow(100, 5);
    ASSERT_EQ(KTS_SUCCESS, keyValToFile(name(kSchemeFile), const_cast<KeyVal*>(stored.data()), 100));
    const std::string whole = root.read(kSchemeFile);
    struct Case {
        const char* what;
        long bytesOnFlash;  // -1: no file
        u32 recordsTaken;
        const char* reported;
    } cases[] = {
        {"one record short", 792, 99, "nSize(792) sizeof(KeyVal) = 8, p_nKeyValNum(100)"},
        {"a torn last record", 795, 99, "nSize(795)"},
        {"empty", 0, 0, "nSize(0)"},
        {"missing", -1, 0, "file.open(file_name)   ~~~Assertion failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        root.remove(kSchemeFile);
        if (c.bytesOnFlash >= 0)
            root.write(kSchemeFile, whole.substr(0, static_cast<size_t>(c.bytesOnFlash)));
        std::vector<KeyVal> row = filledRow(100, 9999, -9999);
        testing::internal::CaptureStdout();
        EXPECT_EQ(-1, keyValFromFile(name(kSchemeFile), row.data(), 100));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string::npos, out.find("nSize == sizeof(KeyVal)*p_nKeyValNum   ~~~Assertion failed.")) << out;
        EXPECT_NE(std::string::npos, out.find(c.reported)) << out;
        EXPECT_TRUE(sameRecords(stored.data(), row.data(), c.recordsTaken));
        for (u32 i = c.recordsTaken; i < 100; ++i) {
            EXPECT_EQ(9999u, row[i].key) << i;
            EXPECT_EQ(-9999, row[i].value) << i;
        }
    }
}

TEST_F(ParameterFiles, FileLongerThanTheRowFillsTheRowSilently)
{
    std::vector<KeyVal> stored = numberedRow(101, 3);
    ASSERT_EQ(KTS_SUCCESS, keyValToFile(name(kSchemeFile), stored.data(), 101));
    std::vector<KeyVal> row = filledRow(101, 1, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(KTS_SUCCESS, keyValFromFile(name(kSchemeFile), row.data(), 100));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_TRUE(sameRecords(stored.data(), row.data(), 100));
    EXPECT_EQ(1u, row[100].key);
}

TEST_F(ParameterFiles, ReplacingAFileLeavesExactlyTheNewRecords)
{
    std::vector<KeyVal> longRow = numberedRow(50, 1);
    ASSERT_EQ(KTS_SUCCESS, keyValToFile(name(kSchemeFile), longRow.data(), 50));
    // A temporary file left by an earlier power loss is harmless.
    root.write(std::string(kSchemeFile) + ".tmp", "left over");
    KeyVal shortRow[] = {{7, 8}};
    ASSERT_EQ(KTS_SUCCESS, keyValToFile(name(kSchemeFile), shortRow, 1));
    EXPECT_EQ(bytes("\x07\0\0\0\x08\0\0\0", 8), root.read(kSchemeFile));
    EXPECT_FALSE(root.exists(std::string(kSchemeFile) + ".tmp"));
}

TEST_F(ParameterFiles, VersionStampIsFourLittleEndianBytes)
{
    ASSERT_EQ(0, setVersion(8));
    EXPECT_EQ(bytes("\x08\0\0\0", 4), root.read(kStampFile));
    u32 version = 0;
    EXPECT_EQ(0, getVersion(&version));
    EXPECT_EQ(8u, version);

    ASSERT_EQ(0, setVersion(0x01020304u));
    EXPECT_EQ(bytes("\x04\x03\x02\x01", 4), root.read(kStampFile));
    EXPECT_EQ(0, getVersion(&version));
    EXPECT_EQ(0x01020304u, version);
}

TEST_F(ParameterFiles, UnreadableStampsFailAndLeaveTheNumber)
{
    struct Case {
        const char* what;
        long size;  // -1: no file
        int result;
        u32 version;
    } cases[] = {
        {"missing", -1, -1, 0},
        {"three bytes", 3, -1, 0},
        {"empty", 0, -1, 0},
        {"five bytes: the first four count", 5, 0, 0x44332211u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        root.remove(kStampFile);
        if (c.size >= 0)
            root.write(kStampFile, bytes("\x11\x22\x33\x44\x55", static_cast<size_t>(c.size)));
        u32 version = 0;
        EXPECT_EQ(c.result, getVersion(&version));
        EXPECT_EQ(c.version, version);
    }
}

TEST_F(ParameterFiles, WholeFileHelpersReadExactlyTheLengthAsked)
{
    char* file = name("/mnt/mtd/code/config_file/text.txt");
    root.write(file, "0123456789");
    EXPECT_EQ(10, getFileLen(file));

    char buffer[16] = {0};
    EXPECT_EQ(10, loadFromFile(file, buffer, 10));
    EXPECT_STREQ("0123456789", buffer);
    EXPECT_EQ(-1, loadFromFile(file, buffer, 11));
    EXPECT_EQ(0, loadFromFile(file, buffer, 0));
    memset(buffer, 0, sizeof(buffer));
    EXPECT_EQ(4, loadFromFile(file, buffer, 4));  // a longer file gives its start
    EXPECT_STREQ("0123", buffer);
    // A negative length (a failed getFileLen) never reads into the buffer.
    memset(buffer, 0, sizeof(buffer));
    EXPECT_EQ(-1, loadFromFile(file, buffer, -1));
    EXPECT_STREQ("", buffer);

    char shorter[] = "abc";
    EXPECT_EQ(3, saveToFile(file, shorter, 3));
    EXPECT_EQ("abc", root.read(file));
}

TEST_F(ParameterFiles, MissingFilesAreReportedAndReadAsNothing)
{
    char* file = name("/mnt/mtd/code/config_file/absent.txt");
    testing::internal::CaptureStdout();
    EXPECT_LE(getFileLen(file), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("file.open(file_name)   ~~~Assertion failed.")) << out;
    EXPECT_NE(std::string::npos, out.find("file_name(/mnt/mtd/code/config_file/absent.txt)")) << out;

    // loadFromFile fails without a report, but names every file it opens at level 6.
    char buffer[4] = {0};
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, loadFromFile(file, buffer, 4));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    root.setDebugLevel(6);
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, loadFromFile(file, buffer, 4));
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("\033[0m\033[37m[sensor dbg]")) << out;
    EXPECT_NE(std::string::npos, out.find("open file:/mnt/mtd/code/config_file/absent.txt\n")) << out;
}

TEST_F(ParameterFiles, WritesThatCannotReachFlashAreReported)
{
    // No folder: nothing can be created.
    char* file = name("/mnt/mtd/nowhere/sensor0.cfg");
    KeyVal row[] = {{1, 2}};
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, keyValToFile(file, row, 1));
    EXPECT_GT(0, saveToFile(file, reinterpret_cast<char*>(row), 8));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              out.find("file.open(file_name, KTFile::modeWrite | KTFile::modeTruncate)   ~~~Assertion failed."))
        << out;
    EXPECT_NE(std::string::npos, out.find("nSize == sizeof(KeyVal)*p_nKeyValSum   ~~~Assertion failed.")) << out;
    EXPECT_NE(std::string::npos, out.find("nSize(0) sizeof(KeyVal) = 8, p_nKeyValNum(1)")) << out;
    EXPECT_NE(std::string::npos, out.find("file_len == (nSize=file.write(data, file_len))   ~~~Assertion failed."))
        << out;
    EXPECT_NE(std::string::npos, out.find("file_len(8)")) << out;
    EXPECT_FALSE(root.exists("/mnt/mtd/nowhere"));
}

// Runs body in a child whose files may not grow beyond limitBytes (as on a
// full flash; permissions would not stop root). The child's standard output
// is returned; body's result becomes the exit status.
struct ChildRun {
    int status;
    std::string out;
};

template <typename Body>
ChildRun runWithFileSizeLimit(rlim_t limitBytes, Body body)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {-1, "pipe failed"};
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        dup2(pipeFds[1], STDOUT_FILENO);
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {limitBytes, limitBytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        const int code = body() ? 0 : 1;
        fflush(stdout);
        _exit(code);
    }
    close(pipeFds[1]);
    ChildRun run{-1, ""};
    char chunk[512];
    ssize_t got;
    while ((got = read(pipeFds[0], chunk, sizeof(chunk))) > 0)
        run.out.append(chunk, static_cast<size_t>(got));
    close(pipeFds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

TEST_F(ParameterFiles, AFailedReplacementLeavesTheOldFileWholeAndIsReported)
{
    std::vector<KeyVal> old = numberedRow(10, 42);
    ASSERT_EQ(KTS_SUCCESS, keyValToFile(name(kSchemeFile), old.data(), 10));
    const std::string oldBytes = root.read(kSchemeFile);
    ASSERT_EQ(0, setVersion(7));

    // 800 bytes of records and a 4-byte stamp against a limit of 3 bytes.
    std::vector<KeyVal> fresh = numberedRow(100, -5);
    char* schemeFile = name(kSchemeFile);
    ChildRun run = runWithFileSizeLimit(3, [&] {
        return keyValToFile(schemeFile, fresh.data(), 100) == -1 && setVersion(8) == -1;
    });
    EXPECT_EQ(0, run.status) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("~~~Assertion failed.")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("file_name(/mnt/mtd/code/config_file/sensor0.cfg)")) << run.out;

    EXPECT_EQ(oldBytes, root.read(kSchemeFile));
    EXPECT_EQ(bytes("\x07\0\0\0", 4), root.read(kStampFile));
    EXPECT_FALSE(root.exists(std::string(kSchemeFile) + ".tmp"));
    EXPECT_FALSE(root.exists(std::string(kStampFile) + ".tmp"));
}

}  // namespace
