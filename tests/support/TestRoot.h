#ifndef SENSOR_TESTS_SUPPORT_TESTROOT_H
#define SENSOR_TESTS_SUPPORT_TESTROOT_H

#include <string>

namespace sensortest {

// A fresh SENSOR_ROOT below the test's temporary folder, set in the
// environment for the object's lifetime and removed with everything in it.
// For the same lifetime SENSOR_HOST_WAIT_US=0 cuts the platform's sleeps on
// threads other than a worker's, so that init's scheme pass does not wait
// out its second on the test's thread (a worker's passes keep theirs). A
// test of those waits keeps them whole with WholeHostWaits.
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

// For its scope, the platform's sleeps on the test's threads last as asked
// (SENSOR_HOST_WAIT_US unset, and roots made meanwhile leave it so): for
// tests of the pass's wait, of the host's wait for a busy scheme, and of
// host passes racing the worker's. Made before the harness or while no
// worker runs: the environment is not safe to change under a running thread.
class WholeHostWaits {
public:
    WholeHostWaits();
    ~WholeHostWaits();
    WholeHostWaits(const WholeHostWaits&) = delete;
    WholeHostWaits& operator=(const WholeHostWaits&) = delete;

private:
    bool m_bWasSet;
    std::string m_strWas;
};

}  // namespace sensortest

#endif
