// The statement forms, levels, colours and the error log, driven through the
// diagnostics unit itself with a sign file in a fresh root.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestRoot.h"
#include "diagnostics.h"
#include "sensorcontroller/ISensorController.h"

using sensortest::TestRoot;

namespace {

const char* const kErrorLog = "/mnt/mtd/log/SensorError.log";

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

class DiagnosticsTest : public ::testing::Test {
protected:
    std::string capture(void (*emit)())
    {
        testing::internal::CaptureStdout();
        emit();
        return testing::internal::GetCapturedStdout();
    }
    TestRoot root;
};

TEST_F(DiagnosticsTest, SignFileSetsLevelAndSwitch)
{
    const std::string blanks(100, ' ');
    struct Case {
        const char* what;
        std::string content;
        bool present;
        int level;
        bool assertSwitch;
    } cases[] = {
        {"none", "", false, 1, false},
        {"level only", "4\n", true, 4, false},
        {"level and switch", "6\n1\n", true, 6, true},
        {"switch off", "7\n0\n", true, 7, false},
        {"empty first line", "\n1\n", true, 1, true},
        {"empty file", "", true, 1, false},
        {"letters", "abc\n", true, 0, false},
        {"minus one", "-1\n1\n", true, -1, true},
        {"blanks, sign, tail", " +7x\n2\n", true, 7, true},
        {"no line end", "6", true, 6, false},
        {"CR LF", "6\r\n9\r\n", true, 6, true},
        {"a CR alone at the end is no line end", "\r", true, 0, false},
        {"CR ends only a line that ends", "6\n\r", true, 6, false},
        {"a zero byte ends the number, not the line", std::string("6\0" "9\n\0" "1\n", 7), true, 6, false},
        {"a third line is not read", "6\n0\n1\n", true, 6, false},
        {"first line longer than one read", blanks + "7\n1\n", true, 7, true},
        {"second line longer than one read", "5\n" + blanks + "3\n", true, 5, true},
        {"second line ends the file, past one read", "5\n" + blanks + "3", true, 5, true},
        {"both lines just fit one read", std::string(60, ' ') + "2\n1\n", true, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        root.remove("/mnt/mtd/sign/Debug.sign");
        if (c.present)
            root.writeSignFile(c.content);
        g_nDebugLevel = 99;
        g_bEnAssert = !c.assertSwitch;
        updateDebugLevel();
        EXPECT_EQ(c.level, g_nDebugLevel.load());
        EXPECT_EQ(c.assertSwitch, g_bEnAssert.load());
    }
}

// The level is the C library's atoi of the first line, out-of-range numbers
// and all.
TEST_F(DiagnosticsTest, SignFileLevelIsAtoiOfTheFirstLine)
{
    for (const char* text : {"7", " \t\v\f\r+12x", "-0", "007", "2147483647", "2147483648", "-2147483648",
                             "-2147483649", "4294967303", "9223372036854775807", "9223372036854775808",
                             "-9223372036854775808", "-9223372036854775809", "123456789012345678901234567890",
                             "-123456789012345678901234567890", "+-3", "- 3", "\xa0" "5", "0x10", "   ", "+", "-",
                             "\x85" "4", "1e3"}) {
        SCOPED_TRACE(text);
        root.writeSignFile(std::string(text) + "\n1\n");
        updateDebugLevel();
        EXPECT_EQ(atoi(text), g_nDebugLevel.load());
        root.writeSignFile(std::string("1\n") + text + "\n");
        updateDebugLevel();
        EXPECT_EQ(atoi(text) != 0, g_bEnAssert.load());
    }
}

TEST_F(DiagnosticsTest, UnreadableSignFileKeepsThePreviousValues)
{
    root.writeSignFile("6\n1\n");
    updateDebugLevel();
    // A folder in the sign file's place exists but cannot be read as a file.
    root.remove("/mnt/mtd/sign/Debug.sign");
    root.write("/mnt/mtd/sign/Debug.sign/inside", "");
    updateDebugLevel();
    EXPECT_EQ(6, g_nDebugLevel.load());
    EXPECT_TRUE(g_bEnAssert.load());
}

void emitEveryForm()
{
    SENSOR_DBG("dbg %d\n", 1);
    SENSOR_ERR("err %d\n", 2);
    SENSOR_INFO("info %d\n", 3);
    SENSOR_WARN("warn %d\n", 4);
    SENSOR_TRACE("trace %d\n", 5);
    SENSOR_CHECK(1 + 1 == 3, "detail %d\n", 6);
}

TEST_F(DiagnosticsTest, EachTagIsShownFromItsLevel)
{
    struct Case {
        int level;  // INT32_MIN: no sign file (level 1)
        std::vector<std::string> shown;
        size_t logLines;
    } cases[] = {
        {INT32_MIN, {"assert"}, 3},
        {-1, {}, 0},
        {0, {"assert"}, 3},
        {4, {"warn", "assert"}, 5},
        {6, {"dbg", "err", "warn", "trace", "assert"}, 5},
        {7, {"dbg", "err", "info", "warn", "trace", "assert"}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        root.remove(kErrorLog);
        root.remove("/mnt/mtd/sign/Debug.sign");
        if (c.level != INT32_MIN)
            root.setDebugLevel(c.level);
        std::string out = capture(emitEveryForm);
        for (const char* tag : {"dbg", "err", "info", "warn", "trace", "assert"}) {
            bool expected = std::find(c.shown.begin(), c.shown.end(), tag) != c.shown.end();
            std::string marker = std::string(tag) == "trace" ? "trace 5\n"
                                 : std::string(tag) == "assert" ? "[sensor assert]"
                                                                : std::string("[sensor ") + tag + "]";
            EXPECT_EQ(expected, out.find(marker) != std::string::npos) << tag;
        }
        EXPECT_EQ(c.logLines, lines(root.read(kErrorLog)).size());
    }
}

int g_nStatementLine = 0;

void emitDebugStatement()
{
    g_nStatementLine = __LINE__; SENSOR_DBG("value(%d)\n", 42);
}

TEST_F(DiagnosticsTest, TaggedStatementLayout)
{
    root.setDebugLevel(6);
    std::string out = capture(emitDebugStatement);
    EXPECT_EQ("\033[0m\033[0m[sensor dbg] file:test_diagnostics.cpp fun:emitDebugStatement line:" +
                  std::to_string(g_nStatementLine) + "\nvalue(42)\n\033[0m",
              out);
}

void emitColouredStatements()
{
    SENSOR_DBG_COLOUR(SENSOR_COLOUR_WHITE, "open file:%s\n", "x");
    SENSOR_TRACE_COLOUR(SENSOR_COLOUR_GREEN, "not find (%d) \n", 5);
}

TEST_F(DiagnosticsTest, ColourPairsFrameTheirStatements)
{
    root.setDebugLevel(6);
    std::string out = capture(emitColouredStatements);
    EXPECT_EQ(0u, out.find("\033[0m\033[37m[sensor dbg] file:"));
    EXPECT_NE(std::string::npos, out.find("open file:x\n\033[0m\033[0m\033[32mnot find (5) \n\033[0m"));
}

bool checkWithEmptyDetail()
{
    int p_nScheme = -1;
    return SENSOR_CHECK_BARE(p_nScheme >= 0);
}

void emitEmptyDetailCheck()
{
    EXPECT_FALSE(checkWithEmptyDetail());
}

TEST_F(DiagnosticsTest, FailedCheckPrintsRedBlocksAndLogsThreeEntries)
{
    std::string out = capture(emitEmptyDetailCheck);
    std::vector<std::string> printed = lines(out);
    ASSERT_EQ(3u, printed.size());
    EXPECT_EQ(0u, printed[0].find("\033[0m\033[31m[sensor assert] file:test_diagnostics.cpp fun:checkWithEmptyDetail line:"));
    EXPECT_EQ("p_nScheme >= 0   ~~~Assertion failed.", printed[1]);
    // An empty detail still opens and closes its colour.
    EXPECT_EQ("\033[0m\033[0m\033[31m\033[0m", printed[2]);

    std::vector<std::string> logged = lines(root.read(kErrorLog));
    ASSERT_EQ(3u, logged.size());
    EXPECT_NE(std::string::npos, logged[0].find("[sensor assert] file:test_diagnostics.cpp fun:checkWithEmptyDetail line:"));
    EXPECT_NE(std::string::npos, logged[1].find("[sensor assert] p_nScheme >= 0   ~~~Assertion failed."));
    EXPECT_NE(std::string::npos, logged[2].find("[sensor assert]"));
}

TEST_F(DiagnosticsTest, PassingCheckIsSilentAndReadsNothing)
{
    root.setDebugLevel(7);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(SENSOR_CHECK(2 > 1, "never %d\n", 1));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_FALSE(root.exists(kErrorLog));
}

TEST_F(DiagnosticsTest, LoggedTextIsCutAtTheBuffer)
{
    std::string longText(2000, 'x');
    testing::internal::CaptureStdout();
    SENSOR_CHECK(false, "%s", longText.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find(longText));  // the console gets it whole
    std::vector<std::string> logged = lines(root.read(kErrorLog));
    ASSERT_EQ(3u, logged.size());
    size_t xs = logged[2].size() - logged[2].find_first_of('x');
    EXPECT_EQ(static_cast<size_t>(SENSOR_LOG_TEXT_SIZE - 1), xs);
}

TEST_F(DiagnosticsTest, WarningsReachTheErrorLog)
{
    root.setDebugLevel(4);
    testing::internal::CaptureStdout();
    SENSOR_WARN("check the sensor version %u\n", 8u);
    testing::internal::GetCapturedStdout();
    std::vector<std::string> logged = lines(root.read(kErrorLog));
    ASSERT_EQ(2u, logged.size());
    EXPECT_NE(std::string::npos, logged[0].find("[sensor warn] file:test_diagnostics.cpp fun:TestBody line:"));
    EXPECT_NE(std::string::npos, logged[1].find("[sensor warn] check the sensor version 8"));
}

int g_nArgumentsComputed = 0;

int computeArgument()
{
    return ++g_nArgumentsComputed;
}

// Statements stand on hot paths: what they would print costs nothing while
// they stay silent.
TEST_F(DiagnosticsTest, ArgumentsAreComputedOnlyForAStatementThatPrints)
{
    testing::internal::CaptureStdout();
    g_nArgumentsComputed = 0;
    SENSOR_DBG("%d\n", computeArgument());
    SENSOR_TRACE("%d\n", computeArgument());
    SENSOR_CHECK(true, "%d\n", computeArgument());
    EXPECT_EQ(0, g_nArgumentsComputed);
    root.setDebugLevel(6);
    SENSOR_DBG("%d\n", computeArgument());
    SENSOR_TRACE("%d\n", computeArgument());
    EXPECT_EQ(2, g_nArgumentsComputed);
    testing::internal::GetCapturedStdout();
}

TEST_F(DiagnosticsTest, DeletingTheSignFileFallsBackAtTheNextStatement)
{
    root.setDebugLevel(7);
    testing::internal::CaptureStdout();
    SENSOR_INFO("one\n");
    root.remove("/mnt/mtd/sign/Debug.sign");
    SENSOR_INFO("two\n");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("one\n"));
    EXPECT_EQ(std::string::npos, out.find("two\n"));
    EXPECT_EQ(1, g_nDebugLevel.load());
}

}  // namespace
