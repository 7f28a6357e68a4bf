#include "HostHarness.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <thread>

#include "sensorcontroller/platform/MachineInfo.h"
#include "sensorcontroller/platform/ModuleConfigure.h"
#include "sensorcontroller/sim/SensorDllSim.h"

namespace sensortest {

namespace {

// The machine's module at this position in the sample module configuration
// (the platform reads below SENSOR_ROOT, which the harness's root has set).
ModuleConfigure sampleModule(size_t p_nIndex)
{
    MachineInfo info;
    SystemInfoParser::parseMachineInfo("/mnt/mtd/code/factory_setting/machineinfo.ini", info);
    std::vector<ModuleConfigure> modules;
    ModuleConfigureParser::parse("/hd1/moduleConfig/moduleConfig.xml", info.getHardwareModel(),
                                 info.getHardwareCode(), modules);
    if (modules.size() <= p_nIndex) {
        ADD_FAILURE() << "no sample module " << p_nIndex << " for " << info.getHardwareModel() << " "
                      << info.getHardwareCode();
        return makeModule();
    }
    return modules[p_nIndex];
}

}  // namespace

int SequencedVideoModule::notifySensorParam(int channel, int key, int value) const
{
    {
        std::lock_guard<std::mutex> lock(m_marksMutex);
        m_marks.push_back(sensordll_sim::callLog().size());
    }
    return RecordingVideoModule::notifySensorParam(channel, key, value);
}

Events SequencedVideoModule::events() const
{
    const std::vector<sensordll_sim::CallRecord> calls = sensordll_sim::callLog();
    const std::vector<VideoNotification> notes = notifications();
    std::vector<size_t> marks;
    {
        std::lock_guard<std::mutex> lock(m_marksMutex);
        marks = m_marks;
    }
    Events out;
    size_t nCall = 0;
    auto addCallsUpTo = [&](size_t end) {
        for (; nCall < end && nCall < calls.size(); ++nCall)
            out.push_back("P " + std::to_string(calls[nCall].cmd) + "/" + std::to_string(calls[nCall].option) + "=" +
                          std::to_string(calls[nCall].value));
    };
    for (size_t i = 0; i < notes.size() && i < marks.size(); ++i) {
        addCallsUpTo(marks[i]);
        out.push_back("V " + std::to_string(notes[i].key) + "=" + std::to_string(notes[i].value));
    }
    addCallsUpTo(calls.size());
    return out;
}

void SequencedVideoModule::clearEvents()
{
    clear();
    std::lock_guard<std::mutex> lock(m_marksMutex);
    m_marks.clear();
}

HostHarness::HostHarness(const HostSetup& setup) : m_setup(setup)
{
    installSampleTree(m_root, setup.machine);
    sensordll_sim::reset();
    unsetenv("SENSOR_CLOCK");
    m_module = setup.sampleModule ? sampleModule(setup.sampleModuleIndex) : makeModule(setup.detail, setup.moduleId);
    // The machine information is read at construction.
    m_pController.reset(new ISensorController());
    m_pAccess.reset(new ISensorControllerTestAccess(*m_pController));
    m_pController->setChannelID(setup.channel);
    if (setup.video)
        m_pController->setVideoStreamModule(&m_video);
    if (setup.init) {
        EXPECT_TRUE(start()) << "init of the " << setup.machine << " controller";
    }
}

HostHarness::~HostHarness()
{
    m_pController->uinit();
    m_pAccess.reset();
    m_pController.reset();
    unsetenv("SENSOR_CLOCK");
}

bool HostHarness::start()
{
    return start(m_module);
}

bool HostHarness::start(const ModuleConfigure& module)
{
    m_bStarted = m_pController->init(module);
    if (m_bStarted && Worker::Stopped == m_setup.worker)
        m_bStarted = m_pAccess->stopWorker();
    if (m_setup.clearLogs)
        clearLogs();
    return m_bStarted;
}

Records HostHarness::row(u32 scheme) const
{
    Records records;
    const KeyVal* pRow = scheme <= schemeSum() ? m_pAccess->row(scheme) : nullptr;
    for (u32 i = 0; pRow && i < m_pAccess->keyValSum(); ++i)
        records.emplace_back(pRow[i].key, pRow[i].value);
    return records;
}

KeyVal* HostHarness::recordIn(u32 scheme, u32 key) const
{
    KeyVal* pRow = scheme <= schemeSum() ? m_pAccess->row(scheme) : nullptr;
    for (u32 i = 0; pRow && i < m_pAccess->keyValSum(); ++i) {
        if (pRow[i].key == key)
            return &pRow[i];
    }
    return nullptr;
}

KeyVal* HostHarness::currentRecord(u32 key) const
{
    return recordIn(static_cast<u32>(m_pAccess->curScheme()), key);
}

bool HostHarness::storedIn(u32 scheme, u32 key, s32& value) const
{
    const KeyVal* pRecord = recordIn(scheme, key);
    if (!pRecord)
        return false;
    value = pRecord->value;
    return true;
}

bool HostHarness::stored(u32 key, s32& value) const
{
    return storedIn(static_cast<u32>(m_pAccess->curScheme()), key, value);
}

Records HostHarness::fileRecords(const std::string& cameraPath) const
{
    const std::string bytes = m_root.read(cameraPath);
    Records records;
    for (size_t at = 0; at + sizeof(KeyVal) <= bytes.size(); at += sizeof(KeyVal)) {
        // The development machine is little-endian, like the files.
        KeyVal record;
        memcpy(&record, bytes.data() + at, sizeof(record));
        records.emplace_back(record.key, record.value);
    }
    return records;
}

std::string HostHarness::schemeFile(int scheme) const
{
    const char* format = 2 == m_pAccess->cameraID() ? "/mnt/mtd/code/config_file/sensor-thermal%d.cfg"
                                                    : "/mnt/mtd/code/config_file/sensor%d.cfg";
    char name[256];
    snprintf(name, sizeof(name), format, scheme);
    return name;
}

Sets HostHarness::setsInOrder() const
{
    Sets sets;
    for (const sensordll_sim::CallRecord& call : sensordll_sim::callLog()) {
        if (call.channel == simChannel() && IA_CMD_OPT_SET == call.option && call.hasValue)
            sets.emplace_back(call.cmd, call.value);
    }
    return sets;
}

std::vector<s32> HostHarness::valuesSet(int cmd) const
{
    std::vector<s32> values;
    for (const auto& set : setsInOrder()) {
        if (set.first == cmd)
            values.push_back(set.second);
    }
    return values;
}

size_t HostHarness::setCount(int cmd) const
{
    return sensordll_sim::countCalls(simChannel(), cmd, IA_CMD_OPT_SET);
}

s32 HostHarness::processorValue(int cmd) const
{
    s32 value = -12345;
    EXPECT_TRUE(sensordll_sim::getValue(simChannel(), cmd, value)) << "command " << cmd;
    return value;
}

void HostHarness::clearLogs()
{
    sensordll_sim::clearCallLog();
    m_video.clearEvents();
}

int HostHarness::waitForScheme(int scheme)
{
    int current = -1;
    for (int i = 0; i < 300 && current != scheme; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!m_pController->getParamScheme(current)) {
            ADD_FAILURE() << "getParamScheme failed";
            break;
        }
    }
    return current;
}

void HostTest::SetUp()
{
    restart(m_setup);
}

void HostTest::TearDown()
{
    m_h.reset();
    sensordll_sim::reset();
}

void HostTest::restart(const HostSetup& setup)
{
    m_h.reset();
    m_h.reset(new HostHarness(setup));
    if (setup.init) {
        ASSERT_TRUE(m_h->initialised());
    }
}

size_t processorCalls()
{
    return sensordll_sim::countCalls(sensordll_sim::kAny, sensordll_sim::kAny, sensordll_sim::kAny);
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
