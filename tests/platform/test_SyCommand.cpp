#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "PlatformTestRoot.h"
#include "sensorcontroller/platform/SyCommand.h"

namespace fs = std::filesystem;

// A process counts as gone once it no longer exists or is only a zombie
// waiting for a reaper.
static bool processGone(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat)
        return true;
    std::string line;
    std::getline(stat, line);
    const std::string::size_type close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(SyCommand, DeletesOnlyBelowTheRoot)
{
    // The root and a sibling folder share a parent; the command names the
    // sibling's absolute path, so without the root it would hit the sibling.
    std::string pattern = ::testing::TempDir() + "sycmd.XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
    const std::string base = pattern;
    const std::string outside = base + "/outside";
    const std::string root = base + "/r oot'q";
    setenv("SENSOR_ROOT", root.c_str(), 1);

    const char* victims[] = {"/config_file/sensor0.cfg", "/config_file/sensor1.cfg",
                             "/config_old/sensor-thermal0.cfg"};
    const char* keepers[] = {"/config_file/ktsversion.cfg", "/other/sensor0.cfg"};
    for (const char* name : victims) {
        platformtest::writeFile(outside + name, "x");
        platformtest::writeFile(root + outside + name, "x");
    }
    for (const char* name : keepers) {
        platformtest::writeFile(outside + name, "x");
        platformtest::writeFile(root + outside + name, "x");
    }

    const std::string command = "rm -rf " + outside + "/config*/sensor*";
    EXPECT_EQ(0, sy_system(command.c_str(), 30));

    for (const char* name : victims) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(fs::exists(root + outside + name));
        EXPECT_TRUE(fs::exists(outside + name));
    }
    for (const char* name : keepers) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::exists(root + outside + name));
        EXPECT_TRUE(fs::exists(outside + name));
    }
    unsetenv("SENSOR_ROOT");
    fs::remove_all(base);
}

TEST(SyCommand, ReturnsTheExitStatus)
{
    platformtest::Root root;
    EXPECT_EQ(0, sy_system("true", 30));
    EXPECT_EQ(3, sy_system("exit 3", 30));
    EXPECT_EQ(127, sy_system("no-such-command-here 2>/dev/null", 30));
    EXPECT_EQ(-1, sy_system(nullptr, 30));
    EXPECT_EQ(-1, sy_system("kill -9 $$", 30));
    // A path word lands below the root.
    EXPECT_EQ(0, sy_system("mkdir -p /made && touch /made/file", 30));
    EXPECT_TRUE(root.exists("/made/file"));
}

TEST(SyCommand, TimeoutKillsTheWholeCommand)
{
    platformtest::Root root;
    const auto began = std::chrono::steady_clock::now();
    // The background sleep is a grandchild; the kill must reach it too.
    EXPECT_EQ(-1, sy_system("sleep 60 & echo $! > /sleeper.pid; wait", 1));
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));

    const int pid = std::atoi(platformtest::readFile(root.path("/sleeper.pid")).c_str());
    ASSERT_GT(pid, 0);
    bool gone = false;
    for (int i = 0; i < 500 && !(gone = processGone(pid)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(gone) << "pid " << pid;
}
