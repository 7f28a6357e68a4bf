#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PlatformTestRoot.h"
#include "sensorcontroller/platform/KTFile.h"

using platformtest::readFile;
using platformtest::writeFile;

namespace {

struct KTFileTest : ::testing::Test {
    platformtest::Root root;
    const std::string cameraPath = "/mnt/mtd/code/config_file/sensor0.cfg";
    std::string real() const { return root.path(cameraPath); }

    bool writeWhole(int mode, const std::string& text)
    {
        KTFile file;
        if (!file.open(cameraPath, mode))
            return false;
        const bool wrote = file.write(text.data(), text.size()) == static_cast<int>(text.size());
        return file.close() && wrote;
    }
};

}  // namespace

TEST_F(KTFileTest, WriteModesOverAnExistingFile)
{
    struct Case {
        const char* name;
        int mode;
        const char* expected;
    } cases[] = {
        {"write", KTFile::modeWrite, "XYcdef"},
        {"truncate", KTFile::modeWrite | KTFile::modeTruncate, "XY"},
        {"append", KTFile::modeWrite | KTFile::modeAppend, "abcdefXY"},
        {"replace", KTFile::modeWrite | KTFile::modeReplace, "XY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(real(), "abcdef");
        ASSERT_TRUE(writeWhole(c.mode, "XY"));
        EXPECT_EQ(c.expected, readFile(real()));
        EXPECT_FALSE(root.exists(cameraPath + ".tmp"));
    }
}

TEST_F(KTFileTest, OpenCreatesTheFileButNoFolder)
{
    writeFile(root.path("/mnt/mtd/code/config_file/placeholder"), "");
    ASSERT_TRUE(writeWhole(KTFile::modeWrite, "new"));
    EXPECT_EQ("new", readFile(real()));

    KTFile file;
    EXPECT_FALSE(file.open("/mnt/mtd/absent/folder/x.cfg", KTFile::modeWrite));
    EXPECT_FALSE(root.exists("/mnt/mtd/absent"));
    EXPECT_FALSE(file.open("/mnt/mtd/absent.cfg", KTFile::modeRead));
    EXPECT_FALSE(file.open("/mnt/mtd/code/config_file", KTFile::modeRead));  // a folder is no byte file
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(-1, file.getLength());
    char byte;
    EXPECT_EQ(-1, file.read(&byte, 1));
    EXPECT_EQ(-1, file.write("x", 1));
}

TEST_F(KTFileTest, ReadLoopsToTheRequestedCountAndStopsAtTheEnd)
{
    std::string content(100000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    writeFile(real(), content);

    KTFile file;
    ASSERT_TRUE(file.open(cameraPath));
    EXPECT_EQ(static_cast<INT64>(content.size()), file.getLength());
    std::vector<char> buffer(content.size() + 10);
    EXPECT_EQ(90000, file.read(buffer.data(), 90000));
    EXPECT_EQ(10000, file.read(buffer.data() + 90000, 20000));
    EXPECT_EQ(0, file.read(buffer.data(), 10));
    EXPECT_EQ(content, std::string(buffer.data(), content.size()));
    EXPECT_EQ(-1, file.write("x", 1)) << "a file opened for reading took a write";
    file.close();
}

TEST_F(KTFileTest, GetLengthCountsBufferedWrites)
{
    writeFile(real(), "");
    KTFile file;
    ASSERT_TRUE(file.open(cameraPath, KTFile::modeWrite | KTFile::modeTruncate));
    ASSERT_EQ(5, file.write("12345", 5));
    EXPECT_EQ(5, file.getLength());
    EXPECT_TRUE(file.close());
}

TEST_F(KTFileTest, ReplaceLeavesTheOldFileUntilClose)
{
    writeFile(real(), "old content");
    {
        KTFile file;
        ASSERT_TRUE(file.open(cameraPath, KTFile::modeWrite | KTFile::modeReplace));
        ASSERT_EQ(3, file.write("new", 3));
        EXPECT_EQ("old content", readFile(real()));
    }  // the destructor commits
    EXPECT_EQ("new", readFile(real()));
    EXPECT_FALSE(root.exists(cameraPath + ".tmp"));
}

// The child process hits a real EFBIG: a file size limit, with the signal that
// would otherwise kill it ignored. Large writes fail inside write(), small ones
// only when close() flushes them.
TEST_F(KTFileTest, FailedReplaceKeepsTheOldFileWhole)
{
    const std::string old(4000, 'o');
    for (size_t size : {size_t(100), size_t(200000)}) {
        SCOPED_TRACE(size);
        writeFile(real(), old);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {50, 50};
            setrlimit(RLIMIT_FSIZE, &limit);
            KTFile file;
            if (!file.open(cameraPath, KTFile::modeWrite | KTFile::modeReplace))
                _exit(10);
            const std::string text(size, 'n');
            file.write(text.data(), text.size());
            _exit(file.close() ? 11 : 0);
        }
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status)) << "10: open failed, 11: close reported success";
        EXPECT_EQ(old, readFile(real()));
        EXPECT_FALSE(root.exists(cameraPath + ".tmp"));
    }
}

TEST(KTFileReadOneLine, StripsLineEnds)
{
    platformtest::Root root;
    writeFile(root.path("/lines"), "first\nsecond\r\n\nlast");
    KTFile file;
    ASSERT_TRUE(file.open("/lines"));
    FILE* handle = file.getFileHandle();
    EXPECT_EQ("first", KTFile::ReadOneLine(handle));
    EXPECT_EQ("second", KTFile::ReadOneLine(handle));
    EXPECT_EQ("", KTFile::ReadOneLine(handle));
    EXPECT_EQ("last", KTFile::ReadOneLine(handle));
    EXPECT_EQ("", KTFile::ReadOneLine(handle));
    EXPECT_EQ("", KTFile::ReadOneLine(nullptr));
    EXPECT_TRUE(file.close());
    EXPECT_EQ(nullptr, file.getFileHandle());
}

TEST(KTFileReadHead, ReadsTheStartOfAFileBelowTheRoot)
{
    platformtest::Root root;
    writeFile(root.path("/mnt/mtd/sign/Debug.sign"), "7\n1\n");
    std::filesystem::create_directories(root.path("/folder"));
    char buf[16];
    struct Case {
        const char* path;
        u32 size;
        int expected;
        const char* bytes;
    } cases[] = {
        {"/mnt/mtd/sign/Debug.sign", sizeof(buf), 4, "7\n1\n"},
        {"/mnt/mtd/sign/Debug.sign", 2, 2, "7\n"},
        {"/mnt/mtd/sign/Debug.sign", 0, 0, ""},
        {"/mnt/mtd/sign/absent", sizeof(buf), -1, ""},
        {"/folder", sizeof(buf), -1, ""},
        {"", sizeof(buf), -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + std::string(" size ") + std::to_string(c.size));
        memset(buf, 0, sizeof(buf));
        EXPECT_EQ(c.expected, KTFile::readHead(c.path, buf, c.size));
        EXPECT_EQ(std::string(c.bytes), std::string(buf, c.expected > 0 ? c.expected : 0));
        // With the probe first only a file that is not there reads differently.
        memset(buf, 0, sizeof(buf));
        const bool absent = std::string(c.path) == "/mnt/mtd/sign/absent";
        EXPECT_EQ(absent ? KTFile::noSuchFile : c.expected, KTFile::readHeadIfPresent(c.path, buf, c.size));
        EXPECT_EQ(std::string(c.bytes), std::string(buf, c.expected > 0 ? c.expected : 0));
    }
    EXPECT_EQ(-1, KTFile::readHead(nullptr, buf, sizeof(buf)));
    EXPECT_EQ(-1, KTFile::readHeadIfPresent(nullptr, buf, sizeof(buf)));
    // Outside the root the same camera path is not looked at.
    unsetenv("SENSOR_ROOT");
    EXPECT_EQ(-1, KTFile::readHead("/mnt/mtd/sign/Debug.sign", buf, sizeof(buf)));
    EXPECT_EQ(KTFile::noSuchFile, KTFile::readHeadIfPresent("/mnt/mtd/sign/Debug.sign", buf, sizeof(buf)));
}
