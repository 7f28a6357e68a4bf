#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PlatformTestRoot.h"
#include "sensorcontroller/platform/KTLogger.h"

using platformtest::readFile;

namespace {

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

const char* const kLog = "/mnt/mtd/log/SensorError.log";

// "YYYY-MM-DD HH:MM:SS " followed by exactly the expected rest.
::testing::AssertionResult isEntry(const std::string& line, const std::string& rest)
{
    const std::string shape = "dddd-dd-dd dd:dd:dd ";
    bool stamped = line.size() >= shape.size();
    for (size_t i = 0; stamped && i < shape.size(); ++i)
        stamped = shape[i] == 'd' ? (line[i] >= '0' && line[i] <= '9') : line[i] == shape[i];
    if (stamped && line.substr(shape.size()) == rest)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "'" << line << "' is not a stamped '" << rest << "'";
}

}  // namespace

TEST(KTLogger, AppendsOneStampedLinePerEntryInANewFolder)
{
    platformtest::Root root;
    KTLogger logger;
    ASSERT_TRUE(logger.init(kLog, 10240, 3));
    ASSERT_TRUE(logger.writeLog("[sensor warn]", "file:a.cpp fun:f line:7\n"));
    ASSERT_TRUE(logger.writeLog("[sensor assert]", "x > 0   ~~~Assertion failed."));
    ASSERT_TRUE(logger.writeLog("[sensor assert]", ""));

    const std::string text = readFile(root.path(kLog));
    ASSERT_EQ('\n', text.back());
    const std::vector<std::string> got = lines(text);
    ASSERT_EQ(3u, got.size()) << text;
    EXPECT_TRUE(isEntry(got[0], "[sensor warn] file:a.cpp fun:f line:7"));
    EXPECT_TRUE(isEntry(got[1], "[sensor assert] x > 0   ~~~Assertion failed."));
    EXPECT_TRUE(isEntry(got[2], "[sensor assert] "));
}

TEST(KTLogger, RotatesFullFilesAndKeepsAtMostMaxCount)
{
    for (int maxCount : {1, 2, 4}) {
        SCOPED_TRACE(maxCount);
        platformtest::Root root;
        const int maxSize = 100;
        KTLogger logger;
        ASSERT_TRUE(logger.init(kLog, maxSize, maxCount));
        const int entries = 40;  // about 40 bytes each: many rotations
        for (int i = 0; i < entries; ++i)
            ASSERT_TRUE(logger.writeLog("t", "entry " + std::to_string(i)));

        // Oldest file first, the entries must run on without a gap up to the last.
        std::vector<std::string> all;
        for (int k = maxCount - 1; k >= 0; --k) {
            const std::string name = k == 0 ? kLog : std::string(kLog) + "." + std::to_string(k);
            ASSERT_TRUE(root.exists(name)) << name;
            const std::string text = readFile(root.path(name));
            if (k > 0) {
                EXPECT_GE(text.size(), static_cast<size_t>(maxSize)) << name << " rotated early";
            }
            EXPECT_LT(text.size(), static_cast<size_t>(maxSize) + 60) << name << " rotated late";
            for (const std::string& line : lines(text))
                all.push_back(line);
        }
        EXPECT_FALSE(root.exists(std::string(kLog) + "." + std::to_string(maxCount)));
        ASSERT_FALSE(all.empty());
        const int first = entries - static_cast<int>(all.size());
        for (size_t i = 0; i < all.size(); ++i)
            EXPECT_TRUE(isEntry(all[i], "t entry " + std::to_string(first + static_cast<int>(i))));
    }
}

TEST(KTLogger, RefusesBadSettings)
{
    platformtest::Root root;
    struct Case {
        const char* path;
        int maxSize;
        int maxCount;
    } cases[] = {{"", 10240, 3}, {kLog, 0, 3}, {kLog, -1, 3}, {kLog, 10240, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.maxSize) + " " +
                     std::to_string(c.maxCount));
        KTLogger logger;
        EXPECT_FALSE(logger.init(c.path, c.maxSize, c.maxCount));
        EXPECT_FALSE(logger.writeLog("t", "x"));
    }
    EXPECT_FALSE(root.exists(kLog));
}
