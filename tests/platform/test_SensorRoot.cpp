#include <errno.h>
#include <limits.h>
#include <stdlib.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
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

// The root's place in the environment is remembered between calls; every
// way the environment changes must still be seen at the next call.
TEST(SensorRoot, TheRootFollowsEveryChangeOfTheEnvironment)
{
    platformtest::Root root;
    const std::string dir = root.dir();
    static char s_putRoot[] = "SENSOR_ROOT=/put/a";
    static char s_otherVariable[] = "SENSOR_ROOT_NOT=/x";
    struct Step {
        const char* what;
        void (*change)(const std::string& dir);
        std::string expected;  // resolvePath("/mnt/x") afterwards
    } steps[] = {
        {"set after another variable", [](const std::string& d) {
             unsetenv("SENSOR_ROOT");
             setenv("SENSOR_TEST_BEFORE", "1", 1);
             setenv("SENSOR_ROOT", d.c_str(), 1);
         },
         dir + "/mnt/x"},
        {"another value", [](const std::string& d) { setenv("SENSOR_ROOT", (d + "/b").c_str(), 1); },
         dir + "/b/mnt/x"},
        {"the first value again", [](const std::string& d) { setenv("SENSOR_ROOT", d.c_str(), 1); }, dir + "/mnt/x"},
        {"a variable added after it", [](const std::string&) { setenv("SENSOR_TEST_AFTER", "1", 1); },
         dir + "/mnt/x"},
        {"the variable before it removed", [](const std::string&) { unsetenv("SENSOR_TEST_BEFORE"); },
         dir + "/mnt/x"},
        {"the variable after it removed", [](const std::string&) { unsetenv("SENSOR_TEST_AFTER"); }, dir + "/mnt/x"},
        {"unset", [](const std::string&) { unsetenv("SENSOR_ROOT"); }, "/mnt/x"},
        {"a name it starts", [](const std::string&) { putenv(s_otherVariable); }, "/mnt/x"},
        {"set again while unset", [](const std::string& d) { setenv("SENSOR_ROOT", d.c_str(), 1); },
         dir + "/mnt/x"},
        {"empty", [](const std::string&) { setenv("SENSOR_ROOT", "", 1); }, "/mnt/x"},
        {"put", [](const std::string&) { putenv(s_putRoot); }, "/put/a/mnt/x"},
        {"the put text edited in place", [](const std::string&) { s_putRoot[sizeof(s_putRoot) - 2] = 'b'; },
         "/put/b/mnt/x"},
        {"unset after put", [](const std::string&) {
             unsetenv("SENSOR_ROOT");
             setenv("SENSOR_TEST_MIDDLE", "1", 1);
             setenv("SENSOR_TEST_LAST", "1", 1);
         },
         "/mnt/x"},
        // The same count of entries, the same last one (setenv hands out the
        // same text for the same value): only the middle changed.
        {"added between entries that stayed", [](const std::string& d) {
             unsetenv("SENSOR_TEST_MIDDLE");
             unsetenv("SENSOR_TEST_LAST");
             setenv("SENSOR_ROOT", d.c_str(), 1);
             setenv("SENSOR_TEST_LAST", "1", 1);
         },
         dir + "/mnt/x"},
        {"unset once more", [](const std::string&) {
             unsetenv("SENSOR_ROOT");
             unsetenv("SENSOR_TEST_LAST");
         },
         "/mnt/x"},
        {"added after others were removed", [](const std::string& d) {
             unsetenv("SENSOR_ROOT_NOT");
             setenv("SENSOR_ROOT", d.c_str(), 1);
         },
         dir + "/mnt/x"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(dir);
        EXPECT_EQ(step.expected, resolvePath("/mnt/x"));
        EXPECT_EQ(step.expected, resolvePath("/mnt/x"));  // the remembered place, asked again
    }
}

// Each thread remembers the root's place for itself; a change made on one
// thread is seen by the next call on another that looked before.
TEST(SensorRoot, AThreadSeesAChangeMadeOnAnother)
{
    platformtest::Root root;
    std::promise<std::string> before;
    std::promise<void> changed;
    std::string after;
    std::thread worker([&] {
        before.set_value(resolvePath("/mnt/x"));
        changed.get_future().wait();
        after = resolvePath("/mnt/x");
    });
    EXPECT_EQ(root.dir() + "/mnt/x", before.get_future().get());
    unsetenv("SENSOR_ROOT");
    changed.set_value();
    worker.join();
    EXPECT_EQ("/mnt/x", after);
}

// The root handed over by a call: it takes precedence over SENSOR_ROOT, an
// empty one means no root, and null gives the variable back.
TEST(SensorRoot, TheRootSetByACallTakesPrecedenceOverTheVariable)
{
    platformtest::Root root;
    platformtest::Root other;  // the variable now names this one
    EXPECT_EQ(other.dir() + "/mnt/x", resolvePath("/mnt/x"));

    setSensorRoot(root.dir().c_str());
    EXPECT_EQ(root.dir(), sensorRoot());
    EXPECT_EQ(root.dir() + "/mnt/x", resolvePath("/mnt/x"));
    setenv("SENSOR_ROOT", "/somewhere/else", 1);
    EXPECT_EQ(root.dir() + "/mnt/x", resolvePath("/mnt/x"));
    EXPECT_EQ(std::string::npos, resolveCommand("rm -rf /mnt/a").find("somewhere"));
    EXPECT_NE("rm -rf /mnt/a", resolveCommand("rm -rf /mnt/a"));
    platformtest::writeFile(root.path("/mnt/mtd/here"), "x");
    EXPECT_TRUE(pathExists("/mnt/mtd/here"));
    char buffer[PATH_MAX];
    ASSERT_TRUE(resolvePathInto("/mnt/y", buffer, sizeof(buffer)));
    EXPECT_EQ(root.dir() + "/mnt/y", buffer);

    setSensorRoot("");
    EXPECT_EQ("", sensorRoot());
    EXPECT_EQ("/mnt/x", resolvePath("/mnt/x"));

    setSensorRoot(nullptr);
    EXPECT_EQ("/somewhere/else/mnt/x", resolvePath("/mnt/x"));
    setenv("SENSOR_ROOT", other.dir().c_str(), 1);
    EXPECT_EQ(other.dir() + "/mnt/x", resolvePath("/mnt/x"));
}

// Threads resolve paths while another thread changes the root by the call:
// every path lies below one of the roots set, never below freed memory.
TEST(SensorRoot, TheRootMayBeSetWhileThreadsResolvePaths)
{
    platformtest::Root root;
    const std::string a = root.dir() + "/a", b = root.dir() + "/b";
    setSensorRoot(a.c_str());
    std::atomic<bool> done(false);
    std::vector<std::future<int>> readers;
    for (int i = 0; i < 3; ++i) {
        readers.push_back(std::async(std::launch::async, [&] {
            int wrong = 0;
            while (!done) {
                const std::string path = resolvePath("/mnt/x");
                if (path != a + "/mnt/x" && path != b + "/mnt/x")
                    ++wrong;
            }
            return wrong;
        }));
    }
    for (int i = 0; i < 500; ++i)
        setSensorRoot(i % 2 ? a.c_str() : b.c_str());
    done = true;
    for (auto& reader : readers)
        EXPECT_EQ(0, reader.get());
    setSensorRoot(nullptr);
}
