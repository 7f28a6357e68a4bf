#include "ControllerHarness.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>


#include <filesystem>

#include <gtest/gtest.h>

#include "sensorcontroller/sim/SensorDllSim.h"

namespace sensortest {

ControllerHarness::ControllerHarness(const std::string& machine) : m_machine(machine)
{
    installSampleTree(root, machine);
    // The camera's flash always has the folder of the parameter files.
    std::filesystem::create_directories(root.path("/mnt/mtd/code/config_file"));
    sensordll_sim::reset();
    unsetenv("SENSOR_CLOCK");
    m_module = sampleModule(root);
}

ControllerHarness::~ControllerHarness()
{
    if (m_controller)
        m_controller->uinit();
    m_controller.reset();
    unsetenv("SENSOR_CLOCK");
}

ISensorController& ControllerHarness::create(int channel, bool withVideo)
{
    m_controller.reset(new ISensorController);
    m_controller->setChannelID(channel);
    if (withVideo)
        m_controller->setVideoStreamModule(&video);
    return *m_controller;
}

bool ControllerHarness::start()
{
    return start(m_module);
}

bool ControllerHarness::start(const ModuleConfigure& module)
{
    if (!m_controller)
        create();
    return m_controller->init(module);
}

Records ControllerHarness::row(u32 scheme)
{
    Records records;
    const KeyVal* pRow = access().row(scheme);
    for (u32 i = 0; pRow && i < access().keyValSum(); ++i)
        records.emplace_back(pRow[i].key, pRow[i].value);
    return records;
}

Records ControllerHarness::fileRecords(const std::string& cameraPath) const
{
    std::string bytes = root.read(cameraPath);
    Records records;
    for (size_t at = 0; at + sizeof(KeyVal) <= bytes.size(); at += sizeof(KeyVal)) {
        // The development machine is little-endian, like the files.
        KeyVal record;
        memcpy(&record, bytes.data() + at, sizeof(record));
        records.emplace_back(record.key, record.value);
    }
    return records;
}

std::string ControllerHarness::schemeFile(int scheme)
{
    const char* format = 2 == access().cameraID() ? "/mnt/mtd/code/config_file/sensor-thermal%d.cfg"
                                                  : "/mnt/mtd/code/config_file/sensor%d.cfg";
    char name[256];
    snprintf(name, sizeof(name), format, scheme);
    return name;
}

ModuleConfigure sampleModule(const TestRoot& root)
{
    (void)root;  // the platform reads below SENSOR_ROOT, which the root has set
    MachineInfo info;
    SystemInfoParser::parseMachineInfo("/mnt/mtd/code/factory_setting/machineinfo.ini", info);
    std::vector<ModuleConfigure> modules;
    ModuleConfigureParser::parse("/hd1/moduleConfig/moduleConfig.xml", info.getHardwareModel(),
                                 info.getHardwareCode(), modules);
    if (modules.empty()) {
        ADD_FAILURE() << "no sample module for " << info.getHardwareModel() << " " << info.getHardwareCode();
        return makeModule();
    }
    return modules.front();
}

std::vector<std::pair<int, s32>> sentSets(int simChannel)
{
    std::vector<std::pair<int, s32>> sets;
    for (const sensordll_sim::CallRecord& call : sensordll_sim::callLog()) {
        if (call.channel == simChannel && IA_CMD_OPT_SET == call.option && call.hasValue)
            sets.emplace_back(call.cmd, call.value);
    }
    return sets;
}

void setClock(const char* hhmm)
{
    setenv("SENSOR_CLOCK", hhmm, 1);
}

s32 valueOf(const Records& records, u32 key)
{
    for (const auto& record : records) {
        if (record.first == key)
            return record.second;
    }
    ADD_FAILURE() << "key " << key << " not in the records";
    return -12345;
}

}  // namespace sensortest
