#include "HostHarness.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "sensorcontroller/sim/SensorDllSim.h"

namespace sensortest {

int SequencedVideoModule::notifySensorParam(int channel, int key, int value) const
{
    m_marks.push_back(sensordll_sim::callLog().size());
    return RecordingVideoModule::notifySensorParam(channel, key, value);
}

std::vector<std::string> SequencedVideoModule::events() const
{
    const std::vector<sensordll_sim::CallRecord> calls = sensordll_sim::callLog();
    const std::vector<VideoNotification> notes = notifications();
    std::vector<std::string> out;
    size_t nCall = 0;
    auto addCallsUpTo = [&](size_t end) {
        for (; nCall < end && nCall < calls.size(); ++nCall)
            out.push_back("P " + std::to_string(calls[nCall].cmd) + "/" + std::to_string(calls[nCall].option) + "=" +
                          std::to_string(calls[nCall].value));
    };
    for (size_t i = 0; i < notes.size() && i < m_marks.size(); ++i) {
        addCallsUpTo(m_marks[i]);
        out.push_back("V " + std::to_string(notes[i].key) + "=" + std::to_string(notes[i].value));
    }
    addCallsUpTo(calls.size());
    return out;
}

void SequencedVideoModule::clearEvents()
{
    clear();
    m_marks.clear();
}

HostHarness::HostHarness(const HostSetup& setup)
{
    installSampleTree(m_root, setup.machine);
    // A camera's flash always has the parameter-file folder.
    std::filesystem::create_directories(m_root.path("/mnt/mtd/code/config_file"));
    sensordll_sim::reset();
    m_pController.reset(new ISensorController());
    m_pAccess.reset(new ISensorControllerTestAccess(*m_pController));
    m_pController->setChannelID(setup.channel);
    m_pController->setVideoStreamModule(&m_video);
    m_bInit = m_pController->init(makeModule(setup.detail));
    EXPECT_TRUE(m_bInit);
    EXPECT_TRUE(m_pAccess->stopWorker());
    clearLogs();
}

HostHarness::~HostHarness()
{
    m_pController->uinit();
    m_pAccess.reset();
    m_pController.reset();
}

bool HostHarness::stored(u32 key, s32& value)
{
    return storedIn(static_cast<u32>(m_pAccess->curScheme()), key, value);
}

bool HostHarness::storedIn(u32 scheme, u32 key, s32& value)
{
    u32 nValue = 0;
    if (-1 == m_pController->getKeyValFromCache(scheme, key, nValue))
        return false;
    value = static_cast<s32>(nValue);
    return true;
}

void HostHarness::clearLogs()
{
    sensordll_sim::clearCallLog();
    m_video.clearEvents();
}

}  // namespace sensortest
