#include "SampleTree.h"

#include <gtest/gtest.h>

namespace sensortest {

std::string sampleTreeDir()
{
    return SENSOR_SAMPLE_TREE;
}

void installSampleTree(const TestRoot& root, const std::string& machine)
{
    root.copyTree(sampleTreeDir() + "/common", "/");
    // The camera's flash image comes with its parameter folder; git keeps no empty folders.
    root.makeDir("/mnt/mtd/code/config_file");
    std::string info = sampleTreeDir() + "/machines/" + machine + ".ini";
    root.copyTree(info, "/mnt/mtd/code/factory_setting/");
    // copyTree of a file copies it under its own name; the camera reads one fixed name.
    std::string copied = "/mnt/mtd/code/factory_setting/" + machine + ".ini";
    if (copied != "/mnt/mtd/code/factory_setting/machineinfo.ini") {
        root.write("/mnt/mtd/code/factory_setting/machineinfo.ini", root.read(copied));
        root.remove(copied);
    }
}

ModuleConfigure makeModule(const std::string& detail, int moduleId, const std::string& parameters)
{
    ModuleConfigure module;
    module.setDetail(detail);
    module.setModuleId(moduleId);
    module.setParameters(parameters);
    return module;
}

}  // namespace sensortest
