#ifndef SENSOR_TESTS_SUPPORT_PARAMETERFOLDER_H
#define SENSOR_TESTS_SUPPORT_PARAMETERFOLDER_H

#include <string>

#include <gtest/gtest.h>

#include "TestRoot.h"

namespace sensortest {

const char* const kConfigDir = "/mnt/mtd/code/config_file";
const char* const kSchemeFile = "/mnt/mtd/code/config_file/sensor0.cfg";

// For the file helpers on their own: a fresh root whose parameter folder
// exists and is empty, as on a camera's flash before the first start.
class ParameterFolderTest : public ::testing::Test {
protected:
    void SetUp() override { root.makeDir(kConfigDir); }

    // The file helpers take a writable name.
    char* name(const char* cameraPath)
    {
        m_name = cameraPath;
        return &m_name[0];
    }

    TestRoot root;

private:
    std::string m_name;
};

}  // namespace sensortest

#endif
