#include <errno.h>
#include <limits.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PlatformTestRoot.h"
#include "sensorcontroller/platform/SensorRoot.h"

TEST(SensorRoot, ResolvePathPrefixesOnlyAbsolutePathsWhileTheRootIsSet)
{
    platformtest::Root root;
    EXPECT_EQ(root.dir() + "/mnt/mtd/sign/Debug.sign", resolvePath("/mnt/mtd/sign/Debug.sign"));
    EXPECT_EQ("config/x.cfg", resolvePath("config/x.cfg"));
    EXPECT_EQ("", resolvePath(""));

    setenv("SENSOR_ROOT", "", 1);
    EXPECT_EQ("/mnt/mtd/x", resolvePath("/mnt/mtd/x"));
    unsetenv("SENSOR_ROOT");
    EXPECT_EQ("/mnt/mtd/x", resolvePath("/mnt/mtd/x"));
}

TEST(SensorRoot, ResolveCommandQuotesTheRootAndKeepsGlobs)
{
    platformtest::Root root;
    // A fixed name keeps the expected texts readable; nothing is run here.
    setenv("SENSOR_ROOT", "/tmp/r oot'q", 1);
    const std::string q = "'/tmp/r oot'\\''q'";
    struct Case {
        const char* command;
        std::string expected;
    } cases[] = {
        {"rm -rf /mnt/mtd/code/config*/sensor*", "rm -rf " + q + "/mnt/mtd/code/config*/sensor*"},
        {"cp /a\t/b", "cp " + q + "/a\t" + q + "/b"},
        {"/bin/true", q + "/bin/true"},
        {"rm -f rel/x ./y a/b", "rm -f rel/x ./y a/b"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(c.expected, resolveCommand(c.command));
    }
    unsetenv("SENSOR_ROOT");
    EXPECT_EQ("rm -rf /mnt/mtd/code/config*/sensor*",
              resolveCommand("rm -rf /mnt/mtd/code/config*/sensor*"));
}

TEST(SensorRoot, PathExistsLooksBelowTheRoot)
{
    platformtest::Root root;
    platformtest::writeFile(root.path("/mnt/mtd/here"), "x");
    EXPECT_TRUE(pathExists("/mnt/mtd/here"));
    EXPECT_FALSE(pathExists("/mnt/mtd/absent"));
    // The real root folder exists, but below the root it does not.
    EXPECT_FALSE(pathExists("/bin"));
}

TEST(SensorRoot, ResolvePathIntoFillsTheCallersBufferOrRefuses)
{
    platformtest::Root root;
    const std::string resolved = root.dir() + "/mnt/x";
    std::vector<char> buf(resolved.size() + 1, '#');
    ASSERT_TRUE(resolvePathInto("/mnt/x", buf.data(), buf.size()));
    EXPECT_EQ(resolved, std::string(buf.data()));
    // One byte short of the terminator: refused, as the kernel refuses a path past PATH_MAX.
    errno = 0;
    EXPECT_FALSE(resolvePathInto("/mnt/x", buf.data(), buf.size() - 1));
    EXPECT_EQ(ENAMETOOLONG, errno);
    ASSERT_TRUE(resolvePathInto("rel/x", buf.data(), buf.size()));
    EXPECT_EQ("rel/x", std::string(buf.data()));
    EXPECT_FALSE(resolvePathInto(nullptr, buf.data(), buf.size()));

    unsetenv("SENSOR_ROOT");
    ASSERT_TRUE(resolvePathInto("/mnt/x", buf.data(), buf.size()));
    EXPECT_EQ("/mnt/x", std::string(buf.data()));
}

TEST(SensorRoot, PathExistsOfATextMatchesTheStringForm)
{
    platformtest::Root root;
    platformtest::writeFile(root.path("/mnt/mtd/here"), "x");
    for (const char* path : {"/mnt/mtd/here", "/mnt/mtd/absent", "/bin", ""}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(pathExists(std::string(path)), pathExists(path));
    }
    EXPECT_TRUE(pathExists("/mnt/mtd/here"));
    EXPECT_FALSE(pathExists(static_cast<const char*>(nullptr)));
    // A root so long that no path below it fits PATH_MAX: nothing exists there.
    setenv("SENSOR_ROOT", (root.dir() + std::string(PATH_MAX, 'x')).c_str(), 1);
    EXPECT_FALSE(pathExists("/mnt/mtd/here"));
}
