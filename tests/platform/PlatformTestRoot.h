#ifndef SENSOR_TESTS_PLATFORM_PLATFORMTESTROOT_H
#define SENSOR_TESTS_PLATFORM_PLATFORMTESTROOT_H

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace platformtest {

// A fresh SENSOR_ROOT for one test, removed afterwards. Its name holds a blank
// and a single quote, so every test also checks that paths and commands
// survive them.
class Root {
public:
    Root()
    {
        std::string pattern = ::testing::TempDir() + "plat form'root.XXXXXX";
        if (!mkdtemp(&pattern[0]))
            ADD_FAILURE() << "cannot make " << pattern;
        m_dir = pattern;
        setenv("SENSOR_ROOT", m_dir.c_str(), 1);
    }
    ~Root()
    {
        unsetenv("SENSOR_ROOT");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;

    const std::string& dir() const { return m_dir; }
    // A camera path as it lies below the root.
    std::string path(const std::string& cameraPath) const { return m_dir + cameraPath; }
    bool exists(const std::string& cameraPath) const
    {
        return access(path(cameraPath).c_str(), F_OK) == 0;
    }

private:
    std::string m_dir;
};

inline void writeFile(const std::string& realPath, const std::string& content)
{
    std::filesystem::create_directories(std::filesystem::path(realPath).parent_path());
    std::ofstream out(realPath, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string readFile(const std::string& realPath)
{
    std::ifstream in(realPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace platformtest

#endif
