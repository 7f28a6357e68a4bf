// Focus moves onto the lens controls, and the user schemes as imaging
// presets: what the processor hears, what the scheme records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OnvifTestClient.h"
#include "sensorcontroller/sim/SensorDllSim.h"

using namespace onviftest;
using namespace sensortest;

namespace {

const char kSettingsInvalid[] = "env:Sender/ter:InvalidArgVal/ter:SettingsInvalid";

std::string focusMove(const std::string& p_move)
{
    return imagingOperation("Move", "<timg:Focus>" + p_move + "</timg:Focus>");
}

class LensTest : public OnvifTest {};

TEST_F(LensTest, MovesReachTheLensControls)
{
    struct Case {
        const char* move;
        const char* codes;  // empty: done
        Sets sets;          // what the processor hears
        const char* position;
    };
    // One after the other: the first move turns autofocus off (and the scheme records it).
    const Case cases[] = {
        {"<tt:Absolute><tt:Position>500</tt:Position></tt:Absolute>", "", {{1536, 1}, {1552, 500}}, "500"},
        {"<tt:Relative><tt:Distance>100</tt:Distance></tt:Relative>", "", {{1552, 600}}, "600"},
        // Past the end stop the lens stops there.
        {"<tt:Relative><tt:Distance>900</tt:Distance><tt:Speed>1</tt:Speed></tt:Relative>", "", {{1552, 1000}}, "1000"},
        {"<tt:Relative><tt:Distance>-2000</tt:Distance></tt:Relative>", kSettingsInvalid, {}, "1000"},
        {"<tt:Absolute><tt:Position>1001</tt:Position></tt:Absolute>", kSettingsInvalid, {}, "1000"},
        {"<tt:Absolute><tt:Position>far</tt:Position></tt:Absolute>", kSettingsInvalid, {}, "1000"},
        // A step moves the lens by the motor's own step, past the page's slider if the lens goes further.
        {"<tt:Continuous><tt:Speed>0.5</tt:Speed></tt:Continuous>", "", {{1536, 1}, {1554, 1}}, "1050"},
        {"<tt:Continuous><tt:Speed>-1</tt:Speed></tt:Continuous>", "", {{1536, 1}, {1553, 1}}, "1000"},
        {"<tt:Continuous><tt:Speed>0</tt:Speed></tt:Continuous>", "", {}, "1000"},
        {"<tt:Continuous><tt:Speed>2</tt:Speed></tt:Continuous>", kSettingsInvalid, {}, "1000"},
        {"<tt:Absolute><tt:Position>1</tt:Position></tt:Absolute><tt:Continuous><tt:Speed>1</tt:Speed></tt:Continuous>",
         kSettingsInvalid, {}, "1000"},
        {"", kSettingsInvalid, {}, "1000"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.move);
        m_h->clearLogs();
        const Reply reply = m_client->call(kImagingPath, focusMove(k.move));
        EXPECT_EQ(k.codes, reply.faultCodes()) << reply.body;
        EXPECT_EQ(k.sets, m_h->setsInOrder());
        const Reply status = m_client->call(kImagingPath, imagingOperation("GetStatus"));
        EXPECT_EQ(k.position, status.text("GetStatusResponse/Status/FocusStatus20/Position"));
        EXPECT_EQ("IDLE", status.text("GetStatusResponse/Status/FocusStatus20/MoveStatus"));
    }
    s32 mode = -1;
    ASSERT_TRUE(m_h->stored(KEY_AUTO_FOCUS_MODE, mode));
    EXPECT_EQ(1, mode);
    // A step ends by itself: Stop has nothing to send.
    m_h->clearLogs();
    EXPECT_TRUE(m_client->call(kImagingPath, imagingOperation("Stop")).ok());
    EXPECT_EQ(0u, processorCalls());
}

TEST_F(LensTest, ALockedLensIsNotMoved)
{
    SensorZoomFocusParam lock;
    lock.setLockZoomFocusEnable(true);
    controller().setSensorZoomFocusParam(lock);
    const Reply reply = m_client->call(kImagingPath, focusMove("<tt:Absolute><tt:Position>500</tt:Position></tt:Absolute>"));
    EXPECT_EQ(kSettingsInvalid, reply.faultCodes());
    EXPECT_EQ(0u, m_h->setsInOrder().size());
}

TEST(LensDevices, ALensWithoutFocusControlsOffersNoMoves)
{
    HostHarness harness(HostSetup().withDetail("(max_scheme=2)(model=IPC2108)(lens=board)(pano=0)(irled=1)(wlight=0)"));
    ASSERT_TRUE(harness.initialised());
    sensoronvif::OnvifDevice device(setupFor(harness));
    OnvifTestClient client(device);
    const Reply options = client.call(kImagingPath, imagingOperation("GetMoveOptions"));
    ASSERT_TRUE(options.ok()) << options.body;
    EXPECT_EQ(nullptr, options.at("GetMoveOptionsResponse/MoveOptions/Absolute"));
    EXPECT_EQ(nullptr, options.at("GetMoveOptionsResponse/MoveOptions/Continuous"));
    harness.clearLogs();
    const Reply moved = client.call(kImagingPath, focusMove("<tt:Continuous><tt:Speed>1</tt:Speed></tt:Continuous>"));
    EXPECT_EQ("env:Receiver/ter:ActionNotSupported/ter:NoImagingForSource", moved.faultCodes());
    EXPECT_EQ(0u, harness.setsInOrder().size());
    const Reply status = client.call(kImagingPath, imagingOperation("GetStatus"));
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(nullptr, status.at("GetStatusResponse/Status/FocusStatus20"));
}

class PresetTest : public OnvifTest {
protected:
    Reply presets() { return m_client->call(kImagingPath, imagingOperation("GetPresets")); }
    Reply select(const std::string& p_token)
    {
        return m_client->call(kImagingPath,
                              imagingOperation("SetCurrentPreset", "<timg:PresetToken>" + p_token + "</timg:PresetToken>"));
    }
    std::string current() { return m_client->call(kImagingPath, imagingOperation("GetCurrentPreset")).body; }
    // Sets a scheme's time window and saves it.
    void saveWindow(int p_nScheme, const std::string& p_window)
    {
        ASSERT_TRUE(controller().setParamScheme(p_nScheme));
        ASSERT_EQ(0, controller().setParameters(p_window, true));
        ASSERT_EQ(0, controller().flush());
    }
};

TEST_F(PresetTest, TheUserSchemesArePresetsAndChoosingOneSwitchesTheScheme)
{
    // Scheme 3 differs from scheme 1 in its brightness only.
    ASSERT_TRUE(controller().setParamScheme(2));
    ASSERT_EQ(0, controller().setParameter(KEY_BRIGHTNESS, 77, true));
    ASSERT_TRUE(controller().setParamScheme(0));
    m_h->clearLogs();

    Reply reply = presets();
    ASSERT_TRUE(reply.ok()) << reply.body;
    EXPECT_EQ((std::vector<std::string>{"Scheme 1", "Scheme 2", "Scheme 3", "Scheme 4"}),
              reply.texts("GetPresetsResponse/Preset/Name"));
    EXPECT_NE(std::string::npos, current().find("token=\"Scheme1\""));

    ASSERT_TRUE(select("Scheme3").ok());
    int scheme = -1;
    ASSERT_TRUE(controller().getParamScheme(scheme));
    EXPECT_EQ(2, scheme);
    EXPECT_EQ(std::vector<s32>{77}, m_h->valuesSet(KEY_BRIGHTNESS));
    EXPECT_NE(std::string::npos, current().find("token=\"Scheme3\""));
    EXPECT_EQ("77", m_client->call(kImagingPath, imagingOperation("GetImagingSettings"))
                        .text("GetImagingSettingsResponse/ImagingSettings/Brightness"));

    for (const char* token : {"Scheme5", "Scheme0", "Scheme01", "scheme1", "Scheme", "Scheme99999999999"}) {
        SCOPED_TRACE(token);
        EXPECT_EQ("env:Sender/ter:InvalidArgVal/ter:NoImagingPreset", select(token).faultCodes());
    }
    ASSERT_TRUE(controller().getParamScheme(scheme));
    EXPECT_EQ(2, scheme);
}

TEST_F(PresetTest, PresetsAreNamedByWhatChoosesThemInTheSchemeMode)
{
    saveWindow(1, "(8001,18)(8002,0)(8003,23)(8004,59)");
    ASSERT_TRUE(controller().setParamScheme(0));
    // Scheme 1's window as it stands now, not yet saved.
    ASSERT_EQ(0, controller().setParameters("(8000,1)(8001,8)(8002,30)(8003,18)(8004,0)", true));
    Reply reply = presets();
    EXPECT_EQ((std::vector<std::string>{"Scheme 1 08:30-18:00", "Scheme 2 18:00-23:59", "Scheme 3 00:00-00:01",
                                        "Scheme 4 00:00-00:01"}),
              reply.texts("GetPresetsResponse/Preset/Name"));
    // The sensor thread would switch back at once: no preset is chosen by hand...
    EXPECT_EQ(kSettingsInvalid, select("Scheme2").faultCodes());
    // ...unless automatic switching is off.
    ASSERT_TRUE(controller().setParamMode(0));
    EXPECT_TRUE(select("Scheme2").ok());

    ASSERT_TRUE(controller().setParamScheme(0));
    ASSERT_EQ(0, controller().setParameter(KEY_SCHEME_MODE, 2, true));
    reply = presets();
    EXPECT_EQ((std::vector<std::string>{"Scheme 1 day", "Scheme 2 night", "Scheme 3", "Scheme 4"}),
              reply.texts("GetPresetsResponse/Preset/Name"));
    EXPECT_NE(std::string::npos, reply.body.find("token=\"Scheme2\" type=\"Night\""));
}

}  // namespace
