#include "TestRoot.h"

#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace sensortest {

namespace {
int g_nWholeHostWaits = 0;  // WholeHostWaits alive; the tests' own threads only
}  // namespace

TestRoot::TestRoot()
{
    std::string pattern = ::testing::TempDir() + "sensor-root-XXXXXX";
    char* made = mkdtemp(&pattern[0]);
    if (!made)
        ADD_FAILURE() << "cannot make a temporary root from " << pattern;
    m_dir = pattern;
    setenv("SENSOR_ROOT", m_dir.c_str(), 1);
    if (0 == g_nWholeHostWaits)
        setenv("SENSOR_HOST_WAIT_US", "0", 1);
}

TestRoot::~TestRoot()
{
    if (0 == g_nWholeHostWaits)
        unsetenv("SENSOR_HOST_WAIT_US");
    unsetenv("SENSOR_ROOT");
    std::error_code ec;
    fs::remove_all(m_dir, ec);
}

std::string TestRoot::path(const std::string& cameraPath) const
{
    return m_dir + (cameraPath.empty() || cameraPath[0] != '/' ? "/" : "") + cameraPath;
}

bool TestRoot::exists(const std::string& cameraPath) const
{
    return access(path(cameraPath).c_str(), F_OK) == 0;
}

void TestRoot::write(const std::string& cameraPath, const std::string& content) const
{
    fs::path target = path(cameraPath);
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string TestRoot::read(const std::string& cameraPath) const
{
    std::ifstream in(path(cameraPath), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void TestRoot::remove(const std::string& cameraPath) const
{
    std::error_code ec;
    fs::remove_all(path(cameraPath), ec);
}

void TestRoot::makeDir(const std::string& cameraPath) const
{
    fs::create_directories(path(cameraPath));
}

void TestRoot::copyTree(const std::string& sourceDir, const std::string& cameraDir) const
{
    fs::path target = path(cameraDir);
    fs::create_directories(target);
    fs::copy(sourceDir, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

WholeHostWaits::WholeHostWaits()
{
    const char* was = getenv("SENSOR_HOST_WAIT_US");
    m_bWasSet = was != nullptr;
    m_strWas = was ? was : "";
    unsetenv("SENSOR_HOST_WAIT_US");
    ++g_nWholeHostWaits;
}

WholeHostWaits::~WholeHostWaits()
{
    --g_nWholeHostWaits;
    if (m_bWasSet)
        setenv("SENSOR_HOST_WAIT_US", m_strWas.c_str(), 1);
}

void TestRoot::setDebugLevel(int level) const
{
    writeSignFile(std::to_string(level) + "\n0\n");
}

void TestRoot::writeSignFile(const std::string& content) const
{
    write("/mnt/mtd/sign/Debug.sign", content);
}

}  // namespace sensortest
