// Imaging settings and options through the mapping table: what a client
// reads, what the processor hears and what lands on disk when a client
// writes, and the faults that leave everything as it was.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "OnvifTestClient.h"
#include "sensorcontroller/sim/SensorDllSim.h"

using namespace onviftest;
using namespace sensortest;
namespace sim = sensordll_sim;

namespace {

const char kSettings[] = "GetImagingSettingsResponse/ImagingSettings/";
const char kOptions[] = "GetOptionsResponse/ImagingOptions/";
const char kIrCutAdjust[] = "Extension/Extension/IrCutFilterAutoAdjustment";
const char kSettingsInvalid[] = "env:Sender/ter:InvalidArgVal/ter:SettingsInvalid";

using KeyValues = std::vector<std::pair<u32, s32>>;

class ImagingTest : public OnvifTest {
protected:
    Reply settings() { return m_client->call(kImagingPath, imagingOperation("GetImagingSettings")); }
    Reply options() { return m_client->call(kImagingPath, imagingOperation("GetOptions")); }
    Reply set(const std::string& p_settings, const std::string& p_extra = "")
    {
        return m_client->call(kImagingPath, setSettings(p_settings, p_extra));
    }
    s32 stored(u32 key)
    {
        s32 value = -12345;
        EXPECT_TRUE(m_h->stored(key, value)) << "key " << key;
        return value;
    }
    s32 saved(u32 key) { return valueOf(m_h->fileRecords(m_h->schemeFile(0)), key); }
};

TEST_F(ImagingTest, SettingsShowTheCurrentSchemeInOnvifUnits)
{
    // Shutter code 12 is 1/100 s, iris 256 is F16, the near limit is in
    // centimetres, 3 is timed day/night, 4 the sodium-lamp preset, 2 automatic WDR.
    ASSERT_EQ(0, controller().setParameters(
                     "(34,61)(49,12)(82,256)(1537,300)(144,3)(768,4)(2368,2)(145,0)(146,100)(147,9)(2401,25)", true));
    const Reply reply = settings();
    ASSERT_TRUE(reply.ok()) << reply.body;
    const std::pair<const char*, const char*> expected[] = {
        {"Brightness", "61"},
        {"ColorSaturation", "50"},
        {"Exposure/Mode", "AUTO"},
        {"Exposure/MaxExposureTime", "10000"},
        {"Exposure/ExposureTime", "10000"},
        {"Exposure/Iris", "36.1236"},
        {"Focus/AutoFocusMode", "AUTO"},
        {"Focus/NearLimit", "3"},
        {"IrCutFilter", "AUTO"},
        {"WideDynamicRange/Mode", "ON"},
        {"WhiteBalance/Mode", "AUTO"},
        {"WhiteBalance/CrGain", "50"},
        {"Extension/ImageStabilization/Mode", "OFF"},
        {"Extension/Extension/Extension/Defogging/Level", "0.25"},
        {"Extension/Extension/Extension/NoiseReduction/Level", "0.5"},
    };
    for (const auto& field : expected) {
        SCOPED_TRACE(field.first);
        EXPECT_EQ(field.second, reply.text(std::string(kSettings) + field.first));
    }
    // The lowest day-to-night threshold is the darkest boundary; one delay serves both.
    EXPECT_NE(std::string::npos, reply.body.find("<tt:BoundaryType>ToOff</tt:BoundaryType><tt:BoundaryOffset>-1</tt:"
                                                 "BoundaryOffset><tt:ResponseTime>PT9S</tt:ResponseTime>"));
    EXPECT_NE(std::string::npos, reply.body.find("<tt:BoundaryType>ToOn</tt:BoundaryType><tt:BoundaryOffset>1</tt:"
                                                 "BoundaryOffset><tt:ResponseTime>PT9S</tt:ResponseTime>"));
    // Nothing is offered that this camera has no key for.
    EXPECT_EQ(nullptr, reply.at(std::string(kSettings) + "Focus/DefaultSpeed"));
}

TEST_F(ImagingTest, AWriteReachesTheProcessorTheSchemeAndTheFile)
{
    struct Case {
        const char* settings;
        KeyValues values;  // keys and values as stored, saved and (keys = commands) sent
    };
    // One after the other on one controller: each case changes what it lists.
    const Case cases[] = {
        {"<tt:Brightness>60</tt:Brightness>", {{34, 60}}},
        {"<tt:Brightness>69.6</tt:Brightness><tt:Contrast>40</tt:Contrast><tt:Sharpness>0</tt:Sharpness>",
         {{34, 70}, {2353, 40}, {2321, 0}}},
        {"<tt:WhiteBalance><tt:Mode>MANUAL</tt:Mode><tt:CrGain>30</tt:CrGain><tt:CbGain>70</tt:CbGain></tt:WhiteBalance>",
         {{768, 1}, {770, 30}, {771, 70}}},
        // 200 ms is nearest 1/6 s (code 4) of the fixed shutter's choices.
        {"<tt:Exposure><tt:Mode>MANUAL</tt:Mode><tt:ExposureTime>200000</tt:ExposureTime><tt:Gain>35</tt:Gain></tt:Exposure>",
         {{16, 1}, {50, 4}, {66, 35}}},
        {"<tt:Exposure><tt:Mode>AUTO</tt:Mode><tt:MaxExposureTime>10000</tt:MaxExposureTime><tt:MaxGain>80</tt:MaxGain>"
         "</tt:Exposure>",
         {{16, 0}, {49, 12}, {65, 80}}},
        {"<tt:Exposure><tt:Mode>AUTO</tt:Mode><tt:Iris>0</tt:Iris></tt:Exposure>", {{82, 1048576}}},
        // 21 dB is nearest F2.8 (8192: 21.07 dB).
        {"<tt:Exposure><tt:Iris>21</tt:Iris></tt:Exposure>", {{82, 8192}}},
        {"<tt:Focus><tt:AutoFocusMode>MANUAL</tt:AutoFocusMode><tt:NearLimit>3</tt:NearLimit></tt:Focus>",
         {{1536, 1}, {1537, 300}}},
        {"<tt:IrCutFilter>OFF</tt:IrCutFilter>", {{144, 2}}},
        {"<tt:IrCutFilter>ON</tt:IrCutFilter>", {{144, 1}}},
        {"<tt:BacklightCompensation><tt:Mode>ON</tt:Mode><tt:Level>70</tt:Level></tt:BacklightCompensation>",
         {{128, 1}, {130, 70}}},
        {"<tt:Extension><tt:ImageStabilization><tt:Mode>ON</tt:Mode><tt:Level>40</tt:Level></tt:ImageStabilization>"
         "</tt:Extension>",
         {{2416, 1}, {2417, 40}}},
        {"<tt:Extension><tt:Extension><tt:Extension><tt:Defogging><tt:Mode>ON</tt:Mode><tt:Level>0.25</tt:Level>"
         "</tt:Defogging><tt:NoiseReduction><tt:Level>1</tt:Level></tt:NoiseReduction></tt:Extension></tt:Extension>"
         "</tt:Extension>",
         {{2400, 1}, {2401, 25}, {2306, 100}}},
        {"<tt:Extension><tt:Extension><tt:IrCutFilterAutoAdjustment><tt:BoundaryType>ToOff</tt:BoundaryType>"
         "<tt:ResponseTime>PT10S</tt:ResponseTime></tt:IrCutFilterAutoAdjustment></tt:Extension></tt:Extension>",
         {{147, 10}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.settings);
        m_h->clearLogs();
        const Reply reply = set(k.settings);
        ASSERT_TRUE(reply.ok()) << reply.body;
        for (const auto& value : k.values) {
            SCOPED_TRACE(value.first);
            EXPECT_EQ(std::vector<s32>{value.second}, m_h->valuesSet(static_cast<int>(value.first)));
            EXPECT_EQ(value.second, stored(value.first));
            EXPECT_EQ(value.second, saved(value.first));
        }
        // Fields left out, or already in effect, are not sent.
        EXPECT_EQ(k.values.size(), m_h->setsInOrder().size());
    }
}

TEST_F(ImagingTest, BoundaryOffsetsSpreadOverEachThresholdAroundItsFactoryValue)
{
    struct Case {
        const char* boundary;
        const char* offset;
        s32 dayToNight;  // factory 30 of 0..100
        s32 nightToDay;  // factory 60 of 0..100
    };
    // One after the other: a boundary not named keeps its value.
    const Case cases[] = {
        {"ToOff", "-1", 0, 60}, {"ToOff", "0.5", 65, 60}, {"ToOn", "-0.5", 65, 30},
        {"ToOn", "1", 65, 100}, {"Common", "-1", 0, 0},   {"Common", "0", 30, 60},
        // Every form xs:decimal and xs:float allow for the same numbers.
        {"ToOff", "+1", 100, 60}, {"ToOff", "-1e0", 0, 60}, {"ToOff", "050E-2", 65, 60}, {"ToOff", "-0", 30, 60},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.boundary) + " " + k.offset);
        const Reply reply = set(std::string("<tt:Extension><tt:Extension><tt:IrCutFilterAutoAdjustment><tt:BoundaryType>") +
                                k.boundary + "</tt:BoundaryType><tt:BoundaryOffset>" + k.offset +
                                "</tt:BoundaryOffset></tt:IrCutFilterAutoAdjustment></tt:Extension></tt:Extension>");
        ASSERT_TRUE(reply.ok()) << reply.body;
        EXPECT_EQ(k.dayToNight, stored(KEY_DTN_THR));
        EXPECT_EQ(k.nightToDay, stored(KEY_NTD_THR));
        dn_thr_st sent;
        ASSERT_TRUE(sim::lastDnThr(m_h->simChannel(), sent));
        EXPECT_EQ(static_cast<u32>(k.dayToNight), sent.d2n_thr);
        EXPECT_EQ(static_cast<u32>(k.nightToDay), sent.n2d_thr);
    }
}

TEST_F(ImagingTest, AModeTheKeyAlreadyReadsAsLeavesThePageChoiceAlone)
{
    // Shutter priority, automatic WDR and the indoor preset are AUTO, ON and AUTO to ONVIF.
    ASSERT_EQ(0, controller().setParameters("(16,2)(2368,2)(768,2)", true));
    m_h->clearLogs();
    const Reply reply = set("<tt:Exposure><tt:Mode>AUTO</tt:Mode></tt:Exposure>"
                            "<tt:WideDynamicRange><tt:Mode>ON</tt:Mode></tt:WideDynamicRange>"
                            "<tt:WhiteBalance><tt:Mode>AUTO</tt:Mode></tt:WhiteBalance>");
    ASSERT_TRUE(reply.ok()) << reply.body;
    EXPECT_EQ(0u, m_h->setsInOrder().size());
    EXPECT_EQ(2, stored(KEY_EXPOSE_MODE));
    EXPECT_EQ(2, stored(KEY_WDR_MODE));
    EXPECT_EQ(2, stored(KEY_WB_MODE));
}

TEST_F(ImagingTest, ARefusedRequestChangesNothing)
{
    const char kNoSource[] = "env:Sender/ter:InvalidArgVal/ter:NoSource";
    struct Case {
        std::string request;
        const char* codes;
    };
    const std::string adjust = "<tt:Extension><tt:Extension>";
    const std::string adjustEnd = "</tt:Extension></tt:Extension>";
    const Case cases[] = {
        {setSettings("<tt:Brightness>101</tt:Brightness>"), kSettingsInvalid},
        {setSettings("<tt:Brightness>abc</tt:Brightness>"), kSettingsInvalid},
        {setSettings("<tt:Brightness>NaN</tt:Brightness>"), kSettingsInvalid},
        {setSettings("<tt:Brightness>1e400</tt:Brightness>"), kSettingsInvalid},
        // The valid field before the refused one is not applied either.
        {setSettings("<tt:Brightness>60</tt:Brightness><tt:Contrast>-1</tt:Contrast>"), kSettingsInvalid},
        {setSettings("<tt:Brightness>60</tt:Brightness><tt:Brightness>70</tt:Brightness>"), kSettingsInvalid},
        {setSettings("<tt:Exposure><tt:Mode>SHUTTER</tt:Mode></tt:Exposure>"), kSettingsInvalid},
        {setSettings("<tt:Exposure><tt:Mode>AUTO</tt:Mode><tt:Priority>LowNoise</tt:Priority></tt:Exposure>"),
         kSettingsInvalid},
        {setSettings("<tt:Exposure><tt:MaxExposureTime>5</tt:MaxExposureTime></tt:Exposure>"), kSettingsInvalid},
        {setSettings("<tt:Focus><tt:AutoFocusMode>AUTO</tt:AutoFocusMode><tt:FarLimit>10</tt:FarLimit></tt:Focus>"),
         kSettingsInvalid},
        {setSettings("<tt:Extension><tt:Extension><tt:Extension><tt:ToneCompensation><tt:Mode>ON</tt:Mode>"
                     "</tt:ToneCompensation></tt:Extension></tt:Extension></tt:Extension>"),
         kSettingsInvalid},
        {setSettings(adjust + "<tt:IrCutFilterAutoAdjustment><tt:BoundaryType>ToOn</tt:BoundaryType><tt:ResponseTime>"
                              "PT5S</tt:ResponseTime></tt:IrCutFilterAutoAdjustment><tt:IrCutFilterAutoAdjustment>"
                              "<tt:BoundaryType>ToOff</tt:BoundaryType><tt:ResponseTime>PT6S</tt:ResponseTime>"
                              "</tt:IrCutFilterAutoAdjustment>" +
                     adjustEnd),
         kSettingsInvalid},
        {setSettings(adjust + "<tt:IrCutFilterAutoAdjustment><tt:BoundaryType>Extended</tt:BoundaryType>"
                              "<tt:BoundaryOffset>0</tt:BoundaryOffset></tt:IrCutFilterAutoAdjustment>" +
                     adjustEnd),
         kSettingsInvalid},
        {setSettings(adjust + "<tt:IrCutFilterAutoAdjustment><tt:BoundaryType>ToOn</tt:BoundaryType>"
                              "<tt:BoundaryOffset>2</tt:BoundaryOffset></tt:IrCutFilterAutoAdjustment>" +
                     adjustEnd),
         kSettingsInvalid},
        {setSettings(adjust + "<tt:IrCutFilterAutoAdjustment><tt:BoundaryType>ToOn</tt:BoundaryType>"
                              "<tt:ResponseTime>P1Y</tt:ResponseTime></tt:IrCutFilterAutoAdjustment>" +
                     adjustEnd),
         kSettingsInvalid},
        {setSettings("<tt:Brightness>60</tt:Brightness>", "", "VideoSource_9"), kNoSource},
        {setSettings("<tt:Brightness>60</tt:Brightness>", "<timg:ForcePersistence>maybe</timg:ForcePersistence>"),
         "env:Sender/ter:InvalidArgVal"},
        {imagingOperation("SetImagingSettings"), "env:Sender/ter:InvalidArgs"},
    };
    const KeyValues row = m_h->row(0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.request);
        const Reply reply = m_client->call(kImagingPath, k.request);
        EXPECT_EQ(400, reply.status);
        EXPECT_EQ(k.codes, reply.faultCodes()) << reply.body;
        EXPECT_EQ(0, reply.savedChannel);
        EXPECT_EQ(0u, m_h->setsInOrder().size());
        EXPECT_EQ(row, m_h->row(0));
    }
    EXPECT_EQ(row, m_h->fileRecords(m_h->schemeFile(0)));
}

TEST_F(ImagingTest, AValueTheProcessorRefusesUndoesTheFieldsBeforeIt)
{
    sim::injectFailure(sim::kAny, KEY_CONTRAST, IA_CMD_OPT_SET, sim::kErrNotAllowed, 1);
    const Reply reply = set("<tt:Brightness>60</tt:Brightness><tt:Contrast>70</tt:Contrast>");
    EXPECT_EQ(kSettingsInvalid, reply.faultCodes()) << reply.body;
    // Brightness went out, the contrast was refused, brightness came back.
    EXPECT_EQ((std::vector<s32>{60, 50}), m_h->valuesSet(KEY_BRIGHTNESS));
    EXPECT_EQ(50, stored(KEY_BRIGHTNESS));
    EXPECT_EQ(50, stored(KEY_CONTRAST));
    EXPECT_EQ(50, saved(KEY_BRIGHTNESS));
}

TEST_F(ImagingTest, ForcePersistenceFalseAppliesWithoutSaving)
{
    struct Case {
        const char* extra;
        s32 brightness;
        s32 saved;
    };
    const Case cases[] = {{"<timg:ForcePersistence>false</timg:ForcePersistence>", 60, 50},
                          {"<timg:ForcePersistence>true</timg:ForcePersistence>", 61, 61},
                          {"", 62, 62}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.extra);
        const Reply reply = set("<tt:Brightness>" + std::to_string(k.brightness) + "</tt:Brightness>", k.extra);
        ASSERT_TRUE(reply.ok());
        EXPECT_EQ(k.saved == k.brightness ? 1 : 0, reply.savedChannel) << "what a host is told about the save";
        EXPECT_EQ(k.brightness, stored(KEY_BRIGHTNESS));
        EXPECT_EQ(k.saved, saved(KEY_BRIGHTNESS));
    }
}

TEST_F(ImagingTest, OptionsAreTheFittedStylesChoicesAndRanges)
{
    const Reply reply = options();
    ASSERT_TRUE(reply.ok()) << reply.body;
    const std::pair<const char*, const char*> ranges[] = {
        // The page's sliders.
        {"Brightness", "0 100"},
        {"WhiteBalance/YrGain", "0 100"},
        // The processor's shutter codes: 1/4000 s to 1/3 s, and 1/100000 s to 1 s.
        {"Exposure/MaxExposureTime", "250 333333.3"},
        {"Exposure/ExposureTime", "10 1000000"},
        // F16 to fully open.
        {"Exposure/Iris", "0 36.1236"},
        // The processor's near limits, 10 cm to 10 m.
        {"Focus/NearLimit", "0.1 10"},
    };
    for (const auto& range : ranges) {
        SCOPED_TRACE(range.first);
        const std::string path = std::string(kOptions) + range.first;
        EXPECT_EQ(range.second, reply.text(path + "/Min") + " " + reply.text(path + "/Max"));
    }
    EXPECT_EQ((std::vector<std::string>{"ON", "OFF", "AUTO"}), reply.texts(std::string(kOptions) + "IrCutFilterModes"));
    EXPECT_EQ((std::vector<std::string>{"AUTO", "MANUAL"}), reply.texts(std::string(kOptions) + "Exposure/Mode"));
    EXPECT_EQ("PT1S PT1M", reply.text(std::string(kOptions) + kIrCutAdjust + "/ResponseTimeRange/Min") + " " +
                               reply.text(std::string(kOptions) + kIrCutAdjust + "/ResponseTimeRange/Max"));
    EXPECT_EQ("true", reply.text(std::string(kOptions) + "Extension/Extension/Extension/NoiseReductionOptions/Level"));
}

TEST_F(ImagingTest, AChoiceTheProcessorDoesNotAllowIsNotOffered)
{
    // Exposure modes 0 and 2 only: the page loses Manual, so ONVIF loses MANUAL.
    ASSERT_TRUE(sim::setRange(m_h->simChannel(), KEY_EXPOSE_MODE, 0, {0, 2}));
    rebuildDevice();
    EXPECT_EQ(std::vector<std::string>{"AUTO"}, options().texts(std::string(kOptions) + "Exposure/Mode"));
    const Reply reply = set("<tt:Exposure><tt:Mode>MANUAL</tt:Mode></tt:Exposure>");
    EXPECT_EQ(kSettingsInvalid, reply.faultCodes());
    EXPECT_EQ(0u, m_h->setsInOrder().size());
}

TEST(ImagingDevices, EachCameraOffersWhatItsStyleHas)
{
    struct Case {
        const char* name;
        HostSetup setup;
        std::vector<const char*> offered;
        std::vector<const char*> absent;
    };
    const Case cases[] = {
        {"dome", HostSetup().onMachine("dome").withSampleModule(),
         {"Exposure/Iris", "Focus/NearLimit", "Extension/ImageStabilization"},
         {"Focus/DefaultSpeed"}},
        // A fixed-lens board camera: no iris, no focus.
        {"board", HostSetup().withDetail("(max_scheme=2)(model=IPC2108)(lens=board)(pano=0)(irled=1)(wlight=0)"),
         {"Exposure/MaxExposureTime", "WhiteBalance"},
         {"Exposure/Iris", "Focus"}},
        // The thermal channel of the sample device has a fixed athermal lens:
        // no exposure, white balance, day/night or focus.
        {"thermal", HostSetup().onMachine("thermal").onChannel(2).withSampleModule(),
         {"Brightness", "Sharpness", "Extension/Extension/Extension/NoiseReductionOptions"},
         {"Exposure", "WhiteBalance", "ColorSaturation", "IrCutFilterModes", "Focus"}},
        // With a motor lens it focuses, at a speed of its own.
        {"thermal motor lens",
         HostSetup().onMachine("thermal").onChannel(2).withDetail("(max_scheme=2)(model=TD6402)(lens=motor)(tstrip=1)"),
         {"Focus/AutoFocusModes", "Focus/DefaultSpeed"},
         {"Focus/NearLimit"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        HostHarness harness(k.setup);
        ASSERT_TRUE(harness.initialised());
        sensoronvif::OnvifDevice device(setupFor(harness, k.setup.channel));
        OnvifTestClient client(device);
        const Reply reply = client.call(kImagingPath, imagingOperation("GetOptions"));
        ASSERT_TRUE(reply.ok()) << reply.body;
        for (const char* path : k.offered)
            EXPECT_NE(nullptr, reply.at(std::string(kOptions) + path)) << path;
        for (const char* path : k.absent)
            EXPECT_EQ(nullptr, reply.at(std::string(kOptions) + path)) << path;
        // What is not offered cannot be set.
        if (std::string(k.name) == "board") {
            Reply refused = client.call(kImagingPath, setSettings("<tt:Exposure><tt:Mode>AUTO</tt:Mode><tt:Iris>0"
                                                                  "</tt:Iris></tt:Exposure>"));
            EXPECT_EQ(kSettingsInvalid, refused.faultCodes());
        }
    }
}

}  // namespace
