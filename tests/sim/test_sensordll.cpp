// The simulated image processor as the controller and the tests see it:
// through ia_ioctrl_v2 and the control header.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sensorcontroller/ia_ioctrl.h"
#include "sensorcontroller/sim/SensorDllSim.h"

namespace sim = sensordll_sim;

namespace {

int io(int channel, int cmd, int option, void* value)
{
    return ia_ioctrl_v2(channel, static_cast<ia_cmd_e>(cmd), option, value);
}

s32 get(int channel, int cmd)
{
    s32 v = -12345;
    EXPECT_EQ(0, io(channel, cmd, IA_CMD_OPT_GET, &v)) << "cmd " << cmd;
    return v;
}

const u32 kGuard = 0xA5A5A5A5u;
const int kZoomPosition = 1568;  // a wide min/max range: 0 to 31424

// A record followed by guard words, to see that nothing is written past it.
template <typename T>
struct Guarded {
    T rec;
    u32 guard[8];
    Guarded()
    {
        memset(&rec, 0, sizeof(rec));
        for (u32& g : guard)
            g = kGuard;
    }
    bool intact() const
    {
        return std::all_of(std::begin(guard), std::end(guard), [](u32 g) { return kGuard == g; });
    }
};

class SensorDllTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string templ = (std::filesystem::path(::testing::TempDir()) / "sensordll-XXXXXX").string();
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        ASSERT_NE(nullptr, mkdtemp(buf.data()));
        m_root = buf.data();
        setenv("SENSOR_ROOT", m_root.c_str(), 1);
        sim::reset();
    }
    void TearDown() override
    {
        sim::reset();
        unsetenv("SENSOR_ROOT");
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    std::string m_root;
};

TEST_F(SensorDllTest, KnowsEveryCommandTheSystemSends)
{
    const int kSent[] = {
        34,   2337, 2353, 2321, 96,   16,   49,   50,   65,   66,   80,   81,   82,   85,   83,   84,   768,
        770,  771,  144,  147,  160,  161,  162,  163,  164,  165,  166,  167,  168,  169,  170,  171,  172,
        2304, 2305, 2306, 2307, 2308, 2309, 2312, 2313, 2368, 2369, 112,  113,  128,  129,  130,  2416, 2417,
        2400, 2401, 176,  2384, 2385, 145,  146,  154,  149,  150,  151,  152,  1536, 1537, 1538, 1539, 1616,
        1570, 1569, 1553, 1554, 1584, 1571, 1552, 1568, 2432, 2433, 2434, 2435, 2436, 2437, 2438, 2439, 2464,
        2512, 2528, 2560, 8201, 8202, 8203, 8204, 8205, 8206, 8207, 8208, 8209, 8211, 8212, 8217, 8231, 9000,
        9001, 9002, 9003, 9004, 9005, 9101, 9102, 9103, 9104, 9105, 9106, 9201, 9202, 9203, 9204, 9205, 9206,
        9301, 9302, 9303, 9304, 9305, 9306, 9401, 9402, 9403, 9404, 9405, 9406, 153,  2496, 2816, 4112, 1632,
        1648, 2370};
    std::vector<int> known = sim::knownCommands();
    for (int cmd : kSent) {
        SCOPED_TRACE(cmd);
        EXPECT_TRUE(std::binary_search(known.begin(), known.end(), cmd));
        s32 status = -1;
        EXPECT_EQ(0, io(0, cmd, IA_CMD_OPT_GET_EXEC_STATUS, &status));
        EXPECT_EQ(0, status);
    }
}

TEST_F(SensorDllTest, SetGetRoundTripKeepsChannelsApart)
{
    struct Case {
        int cmd;
        s32 v0, v1;
    };
    const Case kCases[] = {
        {34, 77, 12}, {2384, 1, 2}, {49, 18, 4}, {82, 1048576, 256}, {9406, -3, 40}, {1568, 30016, 16384},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.cmd);
        s32 initial1 = get(1, c.cmd);
        s32 v = c.v0;
        ASSERT_EQ(0, io(0, c.cmd, IA_CMD_OPT_SET, &v));
        EXPECT_EQ(c.v0, get(0, c.cmd));
        EXPECT_EQ(initial1, get(1, c.cmd));
        v = c.v1;
        ASSERT_EQ(0, io(1, c.cmd, IA_CMD_OPT_SET, &v));
        EXPECT_EQ(c.v0, get(0, c.cmd));
        EXPECT_EQ(c.v1, get(1, c.cmd));
    }
    sim::reset();
    EXPECT_EQ(50, get(0, 34));
}

TEST_F(SensorDllTest, RefusesBadCallsWithoutChangingAnything)
{
    struct Case {
        const char* what;
        int channel, cmd, option;
        bool null;
        s32 value;
        int expected;
    };
    const Case kCases[] = {
        {"channel 2", 2, 34, IA_CMD_OPT_SET, false, 60, sim::kErrChannel},
        {"channel -1", -1, 34, IA_CMD_OPT_GET, false, 0, sim::kErrChannel},
        {"option 5", 0, 34, 5, false, 60, sim::kErrArgument},
        {"option -1", 0, 34, -1, false, 60, sim::kErrArgument},
        {"unknown command", 0, 12, IA_CMD_OPT_SET, false, 60, sim::kErrUnsupported},
        {"unknown command, get", 0, 12, IA_CMD_OPT_GET, false, 0, sim::kErrUnsupported},
        {"null value", 0, 34, IA_CMD_OPT_SET, true, 0, sim::kErrArgument},
        {"null value, get", 1, 34, IA_CMD_OPT_GET, true, 0, sim::kErrArgument},
        {"day/night state is read only", 0, IA_CMD_DN_STATE, IA_CMD_OPT_SET, false, 1, sim::kErrUnsupported},
        {"command list is read only", 0, 4112, IA_CMD_OPT_SET, false, 1, sim::kErrUnsupported},
        {"version is read only", 0, 2496, IA_CMD_OPT_SET, false, 1, sim::kErrUnsupported},
        {"max shutter outside its list", 0, 49, IA_CMD_OPT_SET, false, 7, sim::kErrNotAllowed},
        {"iris outside its list", 1, 82, IA_CMD_OPT_SET, false, 300, sim::kErrNotAllowed},
        {"brightness above its range", 0, 34, IA_CMD_OPT_SET, false, 101, sim::kErrNotAllowed},
        {"brightness below its range", 0, 34, IA_CMD_OPT_SET, false, -1, sim::kErrNotAllowed},
        {"no range for the pan/tilt state", 0, IA_CMD_PTZ_RUN_STATE, IA_CMD_OPT_GET_PARAM_RNAGE, false, 0,
         sim::kErrUnsupported},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        s32 before0 = get(0, 34), before49 = get(0, 49), before82 = get(1, 82);
        if (IA_CMD_OPT_GET_PARAM_RNAGE == c.option) {
            ia_dynamic_params_attr_st st;
            memset(&st, 0, sizeof(st));
            EXPECT_EQ(c.expected, io(c.channel, c.cmd, c.option, &st));
        } else {
            s32 v = c.value;
            EXPECT_EQ(c.expected, io(c.channel, c.cmd, c.option, c.null ? nullptr : &v));
        }
        EXPECT_EQ(before0, get(0, 34));
        EXPECT_EQ(before49, get(0, 49));
        EXPECT_EQ(before82, get(1, 82));
    }
}

TEST_F(SensorDllTest, RangeAndCorrection)
{
    Guarded<ia_dynamic_params_attr_st> range;
    ASSERT_EQ(0, io(0, 49, IA_CMD_OPT_GET_PARAM_RNAGE, &range.rec));
    EXPECT_EQ(0u, range.rec.type);
    EXPECT_EQ(8, range.rec.default_val);
    ASSERT_EQ(10u, range.rec.items_cnt);
    EXPECT_EQ(std::vector<s32>({2, 4, 6, 8, 10, 12, 14, 16, 18, 20}),
              std::vector<s32>(range.rec.item, range.rec.item + range.rec.items_cnt));
    EXPECT_EQ(8, get(0, 49));  // the initial value is the default

    struct Case {
        int cmd;
        s32 in, out;
    };
    const Case kCases[] = {
        {49, 7, 6},         {49, 9, 8},  {49, 11, 10}, {49, 8, 8},       {49, -100, 2},
        {49, 100, 20},      {82, 30000, 25600},        {82, 2000000000, 1048576},
        {34, 999, 100},     {34, -5, 0}, {34, 100, 100}, {34, 0, 0},  // a min/max range: the nearer bound
        {IA_CMD_PTZ_RUN_STATE, 999, 999},                              // no range: unchanged
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.cmd) + ": " + std::to_string(c.in));
        s32 v = c.in;
        EXPECT_EQ(0, io(0, c.cmd, IA_CMD_OPT_CORRECT_PARAM, &v));
        EXPECT_EQ(c.out, v);
    }

    // A slider's range: its two bounds.
    Guarded<ia_dynamic_params_attr_st> slider;
    ASSERT_EQ(0, io(1, 34, IA_CMD_OPT_GET_PARAM_RNAGE, &slider.rec));
    EXPECT_EQ(static_cast<u32>(IA_DNA_TYPE_MIN_MAX), slider.rec.type);
    EXPECT_EQ(50, slider.rec.default_val);
    ASSERT_EQ(2u, slider.rec.items_cnt);
    EXPECT_EQ(0, slider.rec.item[0]);
    EXPECT_EQ(100, slider.rec.item[1]);

    // A range of a kind the processor does not know is reported but neither checks nor corrects.
    ASSERT_TRUE(sim::setRange(1, 34, 40, {10, 20}, 7));
    s32 v = 150;
    EXPECT_EQ(0, io(1, 34, IA_CMD_OPT_CORRECT_PARAM, &v));
    EXPECT_EQ(150, v);
    EXPECT_EQ(0, io(1, 34, IA_CMD_OPT_SET, &v));
    Guarded<ia_dynamic_params_attr_st> other;
    ASSERT_EQ(0, io(1, 34, IA_CMD_OPT_GET_PARAM_RNAGE, &other.rec));
    EXPECT_EQ(7u, other.rec.type);
    EXPECT_EQ(40, other.rec.default_val);

    // More items than the record holds: the count says so, only 64 are written.
    std::vector<s32> many(70);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<s32>(i * 10);
    ASSERT_TRUE(sim::setRange(0, 50, 0, many));
    Guarded<ia_dynamic_params_attr_st> big;
    ASSERT_EQ(0, io(0, 50, IA_CMD_OPT_GET_PARAM_RNAGE, &big.rec));
    EXPECT_EQ(70u, big.rec.items_cnt);
    EXPECT_EQ(630, big.rec.item[63]);
    EXPECT_TRUE(big.intact());

    ASSERT_TRUE(sim::clearRange(0, 49));
    EXPECT_EQ(sim::kErrUnsupported, io(0, 49, IA_CMD_OPT_GET_PARAM_RNAGE, &range.rec));
    v = 7;
    EXPECT_EQ(0, io(0, 49, IA_CMD_OPT_SET, &v));  // no list, no check
}

// A lens button moves its motor a step along the travel the processor
// reports for the motor's position, and no further than its ends.
TEST_F(SensorDllTest, LensButtonsMoveTheirMotorWithinItsTravel)
{
    struct Case {
        const char* what;
        int button;
        s32 pressed;  // the value set
        int motor;
        s32 from, to;
    };
    const Case kCases[] = {
        {"zoom in", 1569, 1, kZoomPosition, 16384, 17408},
        {"zoom in at the tele end", 1569, 1, kZoomPosition, 31000, 31424},
        {"zoom out at the wide end", 1570, 1, kZoomPosition, 300, 0},
        {"a released button", 1569, 0, kZoomPosition, 16384, 16384},
        {"focus far", 1554, 1, 1552, 1000, 1050},
        {"focus near at the near end", 1553, 1, 1552, 20, 0},
        {"iris up: the next stop", 83, 1, 82, 1024, 2048},
        {"iris up past the last stop listed", 83, 1, 82, 25600, 1048576},
        {"iris up from between stops", 83, 1, 82, 1000, 1024},
        {"iris down at the first stop", 84, 1, 82, 256, 256},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(sim::setValue(0, c.motor, c.from));
        s32 v = c.pressed;
        EXPECT_EQ(0, io(0, c.button, IA_CMD_OPT_SET, &v));
        EXPECT_EQ(c.to, get(0, c.motor));
    }
    EXPECT_EQ(16384, get(1, kZoomPosition)) << "another channel's lens stays";

    // A press the processor refuses moves nothing; nor does one on a motor whose travel it does not know.
    ASSERT_TRUE(sim::setValue(0, kZoomPosition, 16384));
    s32 v = 2;
    EXPECT_EQ(sim::kErrNotAllowed, io(0, 1569, IA_CMD_OPT_SET, &v));
    ASSERT_TRUE(sim::clearRange(0, kZoomPosition));
    v = 1;
    EXPECT_EQ(0, io(0, 1569, IA_CMD_OPT_SET, &v));
    EXPECT_EQ(16384, get(0, kZoomPosition));
}

TEST_F(SensorDllTest, DynamicCommandList)
{
    Guarded<dnaCmdList> list;
    ASSERT_EQ(0, io(1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &list.rec));
    ASSERT_EQ(5u, list.rec.cmd_cnt);
    EXPECT_EQ(std::vector<u32>({16, 49, 50, 82, 1537}), std::vector<u32>(list.rec.cmd_list, list.rec.cmd_list + 5));
    for (u32 cmd : std::vector<u32>(list.rec.cmd_list, list.rec.cmd_list + 5)) {
        SCOPED_TRACE(cmd);
        ia_dynamic_params_attr_st range;
        ASSERT_EQ(0, io(1, static_cast<int>(cmd), IA_CMD_OPT_GET_PARAM_RNAGE, &range));
        EXPECT_EQ(range.default_val, get(1, static_cast<int>(cmd)));
        EXPECT_NE(range.item + range.items_cnt, std::find(range.item, range.item + range.items_cnt, range.default_val));
    }

    std::vector<u32> twenty;
    for (u32 i = 0; i < 20; ++i)
        twenty.push_back(100 + i);
    ASSERT_TRUE(sim::setDynamicCmdList(0, twenty));
    Guarded<dnaCmdList> longList;
    ASSERT_EQ(0, io(0, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &longList.rec));
    EXPECT_EQ(20u, longList.rec.cmd_cnt);
    EXPECT_EQ(115u, longList.rec.cmd_list[15]);
    EXPECT_TRUE(longList.intact());

    ASSERT_TRUE(sim::setDynamicCmdList(0, {34}));
    ASSERT_TRUE(sim::setDynamicCmdCountRaw(0, 1000));
    Guarded<dnaCmdList> raw;
    ASSERT_EQ(0, io(0, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &raw.rec));
    EXPECT_EQ(1000u, raw.rec.cmd_cnt);
    EXPECT_EQ(34u, raw.rec.cmd_list[0]);
    EXPECT_EQ(0u, raw.rec.cmd_list[1]);
    EXPECT_TRUE(raw.intact());

    // The other channel keeps its own list.
    ASSERT_EQ(0, io(1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &list.rec));
    EXPECT_EQ(5u, list.rec.cmd_cnt);
}

TEST_F(SensorDllTest, DayNightStateFollowsLightWithHysteresis)
{
    dn_thr_st thr = {20, 50, 7};
    ASSERT_EQ(0, io(0, 145, IA_CMD_OPT_SET, &thr));
    struct Step {
        s32 light;
        s32 state;
    };
    const Step kSteps[] = {{100, 0}, {20, 0}, {19, 1}, {30, 1}, {50, 1}, {51, 0}, {25, 0}, {-5, 1}};
    for (const Step& s : kSteps) {
        SCOPED_TRACE(s.light);
        ASSERT_TRUE(sim::setLightLevel(0, s.light));
        EXPECT_EQ(s.state, get(0, IA_CMD_DN_STATE));
    }
    EXPECT_EQ(0, get(1, IA_CMD_DN_STATE));  // channel 1 still in full light

    // The sensitivity travels alone and leaves the thresholds as they were.
    dn_thr_st sens = {0, 0, 3};
    ASSERT_EQ(0, io(0, 154, IA_CMD_OPT_SET, &sens));
    dn_thr_st last{};
    ASSERT_TRUE(sim::lastDnThr(0, last));
    EXPECT_EQ(3u, last.dn_sensitivity);
    EXPECT_EQ(20, get(0, 145));
    EXPECT_EQ(50, get(0, 146));
    EXPECT_EQ(3, get(0, 154));

    // The day/night mode forces the state whatever the light.
    struct Forced {
        s32 mode, light, state;
    };
    const Forced kForced[] = {{2, 100, 1}, {1, 0, 0}, {0, 0, 1}, {0, 60, 0}};
    for (const Forced& f : kForced) {
        SCOPED_TRACE("mode " + std::to_string(f.mode) + " light " + std::to_string(f.light));
        s32 mode = f.mode;
        ASSERT_EQ(0, io(0, 144, IA_CMD_OPT_SET, &mode));
        ASSERT_TRUE(sim::setLightLevel(0, f.light));
        EXPECT_EQ(f.state, get(0, IA_CMD_DN_STATE));
    }
}

TEST_F(SensorDllTest, DayNightRecordsAreStoredAndReadBackAsOneWord)
{
    dn_time_st time = {18, 0, 6, 15};
    ASSERT_EQ(0, io(1, 152, IA_CMD_OPT_SET, &time));
    dn_time_st last{};
    ASSERT_TRUE(sim::lastDnTime(1, last));
    EXPECT_EQ(0, memcmp(&time, &last, sizeof(time)));
    EXPECT_FALSE(sim::lastDnTime(0, last));

    // A read fills one word only: the caller may hand a plain int.
    Guarded<s32> word;
    ASSERT_EQ(0, io(1, 151, IA_CMD_OPT_GET, &word.rec));
    EXPECT_EQ(6, word.rec);
    ASSERT_EQ(0, io(1, 152, IA_CMD_OPT_GET, &word.rec));
    EXPECT_EQ(15, word.rec);
    ASSERT_EQ(0, io(0, 146, IA_CMD_OPT_GET, &word.rec));
    EXPECT_EQ(60, word.rec);
    EXPECT_TRUE(word.intact());

    // A record with one field outside its command's range is refused whole.
    dn_thr_st badThr = {20, 101, 0};
    EXPECT_EQ(sim::kErrNotAllowed, io(0, 145, IA_CMD_OPT_SET, &badThr));
    dn_thr_st badSens = {0, 0, 8};
    EXPECT_EQ(sim::kErrNotAllowed, io(0, 154, IA_CMD_OPT_SET, &badSens));
    EXPECT_EQ(30, get(0, 145));
    EXPECT_EQ(60, get(0, 146));
    EXPECT_EQ(5, get(0, 154));
    dn_time_st badTime = {18, 0, 24, 15};
    EXPECT_EQ(sim::kErrNotAllowed, io(1, 149, IA_CMD_OPT_SET, &badTime));
    EXPECT_EQ(6, get(1, 151));
    EXPECT_TRUE(sim::lastDnTime(1, last));
    EXPECT_EQ(0, memcmp(&time, &last, sizeof(time)));
}

TEST_F(SensorDllTest, VersionTextSensorCheckAndExecStatus)
{
    Guarded<char[sim::kVersionTextSize]> text;
    ASSERT_EQ(0, io(0, IA_CMD_CAMERA_VERSION, IA_CMD_OPT_GET, text.rec));
    EXPECT_STREQ("SIMISP V2.3.1 build 20240115", text.rec);

    ASSERT_TRUE(sim::setVersionText(1, "ISP 9.9"));
    ASSERT_EQ(0, io(1, IA_CMD_CAMERA_VERSION, IA_CMD_OPT_GET, text.rec));
    EXPECT_STREQ("ISP 9.9", text.rec);

    // A text of 50 or more characters fills the buffer with no terminator.
    ASSERT_TRUE(sim::setVersionText(1, std::string(60, 'V')));
    ASSERT_EQ(0, io(1, IA_CMD_CAMERA_VERSION, IA_CMD_OPT_GET, text.rec));
    EXPECT_EQ(std::string(50, 'V'), std::string(text.rec, sizeof(text.rec)));
    EXPECT_TRUE(text.intact());

    ia_sensor_check_st store = {{5, 1, 7}, 0};
    ASSERT_EQ(0, io(0, IA_CMD_SENSOR_CHECK, IA_CMD_OPT_SET, &store));
    ia_sensor_check_st read = {{5, 2, 0}, -1};
    ASSERT_EQ(0, io(0, IA_CMD_SENSOR_CHECK, IA_CMD_OPT_GET, &read));
    EXPECT_EQ(7, read.result);
    ia_sensor_check_st last{};
    ASSERT_TRUE(sim::lastSensorCheck(0, last));
    EXPECT_EQ(7, last.result);
    ia_sensor_check_st other = {{6, 2, 0}, -1};
    ASSERT_EQ(0, io(0, IA_CMD_SENSOR_CHECK, IA_CMD_OPT_GET, &other));
    EXPECT_EQ(0, other.result);
    ASSERT_EQ(0, io(1, IA_CMD_SENSOR_CHECK, IA_CMD_OPT_GET, &read));
    EXPECT_EQ(0, read.result);  // registers are per channel

    ASSERT_TRUE(sim::setExecStatus(0, 1539, 2));
    s32 status = -1;
    ASSERT_EQ(0, io(0, 1539, IA_CMD_OPT_GET_EXEC_STATUS, &status));
    EXPECT_EQ(2, status);
    ASSERT_EQ(0, io(1, 1539, IA_CMD_OPT_GET_EXEC_STATUS, &status));
    EXPECT_EQ(0, status);
}

TEST_F(SensorDllTest, InjectedFailures)
{
    ASSERT_TRUE(sim::injectFailure(0, 34, IA_CMD_OPT_SET, -4, 2));
    s32 v = 70;
    EXPECT_EQ(-4, io(0, 34, IA_CMD_OPT_SET, &v));
    EXPECT_EQ(-4, io(0, 34, IA_CMD_OPT_SET, &v));
    EXPECT_EQ(50, get(0, 34));  // a failed call has no effect
    EXPECT_EQ(0, io(0, 34, IA_CMD_OPT_SET, &v));
    EXPECT_EQ(70, get(0, 34));

    ASSERT_TRUE(sim::injectFailure(1, sim::kAny, IA_CMD_OPT_GET, -1));
    s32 out = 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(-1, io(1, 2384, IA_CMD_OPT_GET, &out));
    EXPECT_EQ(0, io(1, 2384, IA_CMD_OPT_SET, &out));
    EXPECT_EQ(0, io(0, 2384, IA_CMD_OPT_GET, &out));

    ASSERT_TRUE(sim::failChannel(0, -9));
    EXPECT_EQ(-9, io(0, 34, IA_CMD_OPT_GET, &out));
    EXPECT_EQ(-9, io(0, 12, IA_CMD_OPT_SET, &out));
    ASSERT_TRUE(sim::failChannel(0, 0));
    EXPECT_EQ(0, io(0, 34, IA_CMD_OPT_GET, &out));

    sim::clearFailures();
    EXPECT_EQ(0, io(1, 2384, IA_CMD_OPT_GET, &out));

    // The third matching call fails, once; other calls do not count.
    ASSERT_TRUE(sim::injectFailure(0, sim::kAny, IA_CMD_OPT_SET, -5, 1, 2));
    v = 60;
    EXPECT_EQ(0, io(0, 34, IA_CMD_OPT_SET, &v));
    EXPECT_EQ(0, io(0, 34, IA_CMD_OPT_GET, &out));
    EXPECT_EQ(0, io(0, 2337, IA_CMD_OPT_SET, &v));
    EXPECT_EQ(-5, io(0, 2353, IA_CMD_OPT_SET, &v));
    EXPECT_EQ(0, io(0, 2353, IA_CMD_OPT_SET, &v));
}

TEST_F(SensorDllTest, CallLogRecordsEveryCall)
{
    s32 v = 60;
    ASSERT_EQ(0, io(1, 34, IA_CMD_OPT_SET, &v));
    dn_thr_st thr = {30, 60, 5};
    ASSERT_EQ(0, io(0, 145, IA_CMD_OPT_SET, &thr));
    ASSERT_EQ(sim::kErrNotAllowed, io(0, 49, IA_CMD_OPT_SET, &v));
    ASSERT_TRUE(sim::injectFailure(0, 34, IA_CMD_OPT_GET, -1, 1));
    s32 out = 12345;
    ASSERT_EQ(-1, io(0, 34, IA_CMD_OPT_GET, &out));
    ASSERT_EQ(0, io(0, 34, IA_CMD_OPT_GET, &out));
    ASSERT_EQ(sim::kErrArgument, io(0, 34, IA_CMD_OPT_SET, nullptr));

    std::vector<sim::CallRecord> log = sim::callLog();
    ASSERT_EQ(6u, log.size());
    EXPECT_EQ(1, log[0].channel);
    EXPECT_EQ(34, log[0].cmd);
    EXPECT_EQ(IA_CMD_OPT_SET, log[0].option);
    EXPECT_TRUE(log[0].hasValue);
    EXPECT_EQ(60, log[0].value);
    EXPECT_EQ(0u, log[0].wordCount);
    EXPECT_EQ(0, log[0].result);

    EXPECT_EQ(3u, log[1].wordCount);
    EXPECT_EQ(std::vector<s32>({30, 60, 5}), std::vector<s32>(log[1].words, log[1].words + 3));
    EXPECT_EQ(sim::kErrNotAllowed, log[2].result);
    EXPECT_EQ(60, log[2].value);
    EXPECT_FALSE(log[3].hasValue);  // a failed read wrote nothing
    EXPECT_TRUE(log[4].hasValue);
    EXPECT_EQ(50, log[4].value);
    EXPECT_FALSE(log[5].hasValue);

    EXPECT_EQ(3u, sim::countCalls(0, 34, sim::kAny));
    EXPECT_EQ(2u, sim::countCalls(0, 34, IA_CMD_OPT_GET));
    EXPECT_EQ(2u, sim::countCalls(sim::kAny, 34, IA_CMD_OPT_SET));
    EXPECT_EQ(6u, sim::countCalls(sim::kAny, sim::kAny, sim::kAny));

    // The log is a ring: the oldest calls make room.
    sim::clearCallLog();
    for (s32 i = 0; i < sim::kCallLogCapacity + 4; ++i)
        ASSERT_EQ(0, io(0, kZoomPosition, IA_CMD_OPT_SET, &i));
    log = sim::callLog();
    ASSERT_EQ(static_cast<size_t>(sim::kCallLogCapacity), log.size());
    EXPECT_EQ(4, log.front().value);
    EXPECT_EQ(sim::kCallLogCapacity + 3, log.back().value);
    sim::clearCallLog();
    EXPECT_TRUE(sim::callLog().empty());
}

TEST_F(SensorDllTest, ConcurrentCallsAreSerialised)
{
    const int kThreads = 8, kCalls = 250;  // 4000 calls: all stay in the log
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            int channel = t % 2;
            for (int i = 0; i < kCalls; ++i) {
                s32 v = t * 1000 + i;
                if (0 != io(channel, kZoomPosition, IA_CMD_OPT_SET, &v))
                    ++failures;
                s32 out = 0;
                if (0 != io(channel, IA_CMD_DN_STATE, IA_CMD_OPT_GET, &out))
                    ++failures;
                if (0 == i % 50)
                    sim::setLightLevel(channel, i % 100);
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(static_cast<size_t>(kThreads * kCalls), sim::countCalls(sim::kAny, kZoomPosition, IA_CMD_OPT_SET));
    s32 last = get(0, kZoomPosition);
    EXPECT_EQ(0, (last / 1000) % 2);  // written by a thread of channel 0
}

}  // namespace
