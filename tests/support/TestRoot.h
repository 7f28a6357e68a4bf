#ifndef SENSOR_TESTS_SUPPORT_TESTROOT_H
#define SENSOR_TESTS_SUPPORT_TESTROOT_H

#include <string>

namespace sensortest {

// A fresh SENSOR_ROOT below the test's temporary folder, set in the
// environment for the object's lifetime and removed with everything in it.
class TestRoot {
public:
    TestRoot();
    ~TestRoot();
    TestRoot(const TestRoot&) = delete;
    TestRoot& operator=(const TestRoot&) = delete;

    const std::string& dir() const { return m_dir; }
    // A camera path ("/mnt/mtd/...") as it lies below the root.
    std::string path(const std::string& cameraPath) const;
    bool exists(const std::string& cameraPath) const;
    // Creates the parent folders as needed.
    void write(const std::string& cameraPath, const std::string& content) const;
    std::string read(const std::string& cameraPath) const;
    void remove(const std::string& cameraPath) const;
    // Creates a folder and its parents.
    void makeDir(const std::string& cameraPath) const;
    // Copies a folder of the source tree (e.g. the sample device tree) into the root.
    void copyTree(const std::string& sourceDir, const std::string& cameraDir = "/") const;

    // The debug sign file: first line the level, second the assertion switch.
    void setDebugLevel(int level) const;
    void writeSignFile(const std::string& content) const;

private:
    std::string m_dir;
};

}  // namespace sensortest

#endif
