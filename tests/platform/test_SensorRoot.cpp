#include <stdlib.h>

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
