// A channel's life as a camera lives it: init, two days of switching by the
// clock, days of dusks and dawns, the return to factory settings and
// uinit, with every file and processor call checked on the way.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "HostHarness.h"
#include "sensorcontroller/sim/SensorDllSim.h"

using namespace sensortest;

namespace {

std::string clockText(int minuteOfDay)
{
    char text[32];
    snprintf(text, sizeof(text), "%02d:%02d", minuteOfDay / 60, minuteOfDay % 60);
    return text;
}

class SchemeDays : public HostTest {
protected:
    SchemeDays() : HostTest(HostSetup().onMachine("box").withSampleModule()) {}

    // Records a scheme as a host does: switch to it, set, save.
    void saveScheme(int scheme, const std::string& settings)
    {
        ASSERT_TRUE(controller().setParamScheme(scheme));
        ASSERT_EQ(0, controller().setParameters(settings, true));
        ASSERT_EQ(0, controller().flush());
    }

    int current()
    {
        int scheme = -2;
        controller().getParamScheme(scheme);
        return scheme;
    }

    // One pass of the scheme logic at a given time, with only its own calls logged.
    Sets passAt(int minuteOfDay)
    {
        setClock(clockText(minuteOfDay).c_str());
        sensordll_sim::clearCallLog();
        controller().sensorThread();
        return m_h->setsInOrder();
    }
};

TEST_F(SchemeDays, ClockLightResetAndUinit)
{
    // Day scheme 1 from 08:00 to 18:00, evening scheme 2 from 18:00 to 22:00,
    // scheme 0 for the rest (its own window never matches).
    saveScheme(1, "(8001,8)(8002,0)(8003,18)(8004,0)(34,60)");
    saveScheme(2, "(8001,18)(8002,0)(8003,22)(8004,0)(34,70)(2337,40)");
    saveScheme(0, "(8001,0)(8002,0)(8003,0)(8004,1)(8000,1)");
    ASSERT_TRUE(m_h->access().scheduleMode());
    const Records savedFiles[] = {m_h->fileRecords(m_h->schemeFile(0)), m_h->fileRecords(m_h->schemeFile(1)),
                                  m_h->fileRecords(m_h->schemeFile(2))};

    // Two days, a pass on each side of every window's edge (the clock jumps
    // between them): three switches a day, each sending only what differs
    // between the two schemes.
    const int edges[] = {0, 7 * 60 + 50, 8 * 60, 17 * 60 + 50, 18 * 60, 21 * 60 + 50, 22 * 60, 23 * 60 + 50};
    std::vector<std::pair<int, int>> switches;  // (minute of the run, new scheme)
    for (int day = 0; day < 2; ++day) {
        for (int ofDay : edges) {
            const int expected = ofDay >= 8 * 60 && ofDay < 18 * 60   ? 1
                                 : ofDay >= 18 * 60 && ofDay < 22 * 60 ? 2
                                                                       : 0;
            const int before = current();
            Sets sent = passAt(ofDay);
            SCOPED_TRACE(clockText(ofDay));
            ASSERT_EQ(expected, current());
            if (before == expected) {
                EXPECT_EQ(Sets(), sent);
                continue;
            }
            switches.emplace_back(day * 24 * 60 + ofDay, expected);
            if (1 == expected)
                EXPECT_EQ(Sets({{KEY_BRIGHTNESS, 60}}), sent);
            else if (2 == expected)
                EXPECT_EQ(Sets({{KEY_BRIGHTNESS, 70}, {KEY_SATURATION, 40}}), sent);
            else
                EXPECT_EQ(Sets({{KEY_BRIGHTNESS, 50}, {KEY_SATURATION, 50}}), sent);
        }
    }
    // Scheme 0 (the last one saved) is current when the run starts at 00:00.
    const std::vector<std::pair<int, int>> expectedSwitches = {
        {8 * 60, 1}, {18 * 60, 2}, {22 * 60, 0}, {32 * 60, 1}, {42 * 60, 2}, {46 * 60, 0}};
    EXPECT_EQ(expectedSwitches, switches);
    // Automatic switching records nothing in the files.
    for (int scheme = 0; scheme < 3; ++scheme)
        EXPECT_EQ(savedFiles[scheme], m_h->fileRecords(m_h->schemeFile(scheme))) << scheme;

    // Dusks and dawns in day/night mode: scheme 1 at night, 0 by day.
    saveScheme(0, "(8000,2)");
    ASSERT_TRUE(m_h->access().dayNightMode());
    for (int day = 0; day < 3; ++day) {
        SCOPED_TRACE(day);
        ASSERT_TRUE(sensordll_sim::setLightLevel(kChannel, kNightLight));
        EXPECT_EQ(Sets({{KEY_BRIGHTNESS, 60}}), passAt(20 * 60));
        EXPECT_EQ(1, current());
        ASSERT_TRUE(sensordll_sim::setLightLevel(kChannel, kDayLight));
        EXPECT_EQ(Sets({{KEY_BRIGHTNESS, 50}}), passAt(7 * 60));
        EXPECT_EQ(0, current());
    }
    EXPECT_EQ(Sets(), passAt(12 * 60));

    // Back to factory settings: every file is made anew from the factory row
    // with scheme mode 0, the version stamp is rewritten, scheme 0 is current.
    ASSERT_TRUE(controller().resetParameters());
    EXPECT_EQ(0, current());
    EXPECT_EQ(1, controller().getSensorStatus());
    Records factory = m_h->row(m_h->schemeSum());
    for (auto& record : factory)
        if (KEY_SCHEME_MODE == record.first)
            record.second = 0;
    for (u32 scheme = 0; scheme < m_h->schemeSum(); ++scheme)
        EXPECT_EQ(factory, m_h->fileRecords(m_h->schemeFile(static_cast<int>(scheme)))) << scheme;
    EXPECT_EQ(std::string("\x08\0\0\0", 4), m_h->root().read("/mnt/mtd/code/config_file/ktsversion.cfg"));
    EXPECT_FALSE(m_h->access().scheduleMode());
    EXPECT_FALSE(m_h->access().dayNightMode());

    controller().uinit();
    EXPECT_EQ(0, controller().getSensorStatus());
    EXPECT_FALSE(m_h->access().threadRunning());
    EXPECT_EQ(nullptr, m_h->access().row(0));
}

}  // namespace
