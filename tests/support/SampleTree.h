#ifndef SENSOR_TESTS_SUPPORT_SAMPLETREE_H
#define SENSOR_TESTS_SUPPORT_SAMPLETREE_H

#include <string>

#include "TestRoot.h"
#include "sensorcontroller/ISensorController.h"

namespace sensortest {

// The sample device tree of data/sample-tree: "common/" holds the module
// configuration and the style and diversity files; "machines/<name>.ini"
// the machine information of each sample device (box, dome, thermal, lpr, ...).
std::string sampleTreeDir();

// Copies the common files and the named machine's information into the root.
void installSampleTree(const TestRoot& root, const std::string& machine = "box");

// A module configuration as a host would hand it to init.
ModuleConfigure makeModule(const std::string& detail = "(max_scheme=4)", int moduleId = 1,
                           const std::string& parameters = "");

}  // namespace sensortest

#endif
