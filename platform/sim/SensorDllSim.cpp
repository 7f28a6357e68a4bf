// The simulated image processor: a table of the commands it knows, a value
// per command and channel, value lists for the run-time ranges, a day/night
// state that follows a simulated light level, failure injection and a log of
// every call. One mutex guards it all, because the controller calls in from
// the host's threads and from its sensor thread at the same time.

#include "sensorcontroller/sim/SensorDllSim.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace sensordll_sim {
namespace {

// What the value pointer of a set or get points to.
enum class Payload {
    Word,         // one 32-bit value
    DnThr,        // dn_thr_st on a set, the command's own field on a get
    DnTime,       // dn_time_st on a set, the command's own field on a get
    VersionText,  // a 50-byte text buffer (get only)
    SensorCheck,  // ia_sensor_check_st
    CmdList       // dnaCmdList (get only)
};

struct CommandInfo {
    int cmd;
    Payload payload;
    bool readOnly;
    s32 initial;
    const char* name;
};

// clang-format off
const CommandInfo kCommands[] = {
    {16,   Payload::Word, false, 0,     "expose mode"},
    {34,   Payload::Word, false, 50,    "brightness"},
    {49,   Payload::Word, false, 8,     "max shutter"},
    {50,   Payload::Word, false, 10,    "fix shutter"},
    {65,   Payload::Word, false, 50,    "max gain"},
    {66,   Payload::Word, false, 0,     "fix gain"},
    {80,   Payload::Word, false, 0,     "iris switch"},
    {81,   Payload::Word, false, 5,     "iris speed"},
    {82,   Payload::Word, false, 1024,  "iris position"},
    {83,   Payload::Word, false, 0,     "iris up"},
    {84,   Payload::Word, false, 0,     "iris down"},
    {85,   Payload::Word, false, 0,     "iris size"},
    {96,   Payload::Word, false, 0,     "meter area"},
    {112,  Payload::Word, false, 0,     "highlight compensation switch"},
    {113,  Payload::Word, false, 50,    "highlight compensation strength"},
    {128,  Payload::Word, false, 0,     "backlight compensation switch"},
    {129,  Payload::Word, false, 0,     "backlight compensation mode"},
    {130,  Payload::Word, false, 50,    "backlight compensation strength"},
    {144,  Payload::Word, false, 0,     "day/night mode"},
    {145,  Payload::DnThr, false, 30,   "day-to-night threshold"},
    {146,  Payload::DnThr, false, 60,   "night-to-day threshold"},
    {147,  Payload::Word, false, 5,     "day/night delay"},
    {149,  Payload::DnTime, false, 18,  "day-to-night hour"},
    {150,  Payload::DnTime, false, 0,   "day-to-night minute"},
    {151,  Payload::DnTime, false, 6,   "night-to-day hour"},
    {152,  Payload::DnTime, false, 0,   "night-to-day minute"},
    {153,  Payload::Word, true,  0,     "day/night state"},
    {154,  Payload::DnThr, false, 5,    "day/night sensitivity"},
    {160,  Payload::Word, false, 0,     "infrared switch"},
    {161,  Payload::Word, false, 0,     "infrared mode"},
    {162,  Payload::Word, false, 50,    "infrared auto strength near"},
    {163,  Payload::Word, false, 50,    "infrared manual strength near"},
    {164,  Payload::Word, false, 50,    "infrared auto strength medium"},
    {165,  Payload::Word, false, 50,    "infrared manual strength medium"},
    {166,  Payload::Word, false, 50,    "infrared auto strength far"},
    {167,  Payload::Word, false, 50,    "infrared manual strength far"},
    {168,  Payload::Word, false, 0,     "white light switch"},
    {169,  Payload::Word, false, 0,     "white light mode"},
    {170,  Payload::Word, false, 50,    "white light manual strength"},
    {171,  Payload::Word, false, 50,    "white light manual strength medium"},
    {172,  Payload::Word, false, 50,    "white light manual strength far"},
    {176,  Payload::Word, false, 0,     "indoor/outdoor"},
    {768,  Payload::Word, false, 0,     "white balance mode"},
    {770,  Payload::Word, false, 50,    "red gain"},
    {771,  Payload::Word, false, 50,    "blue gain"},
    {1536, Payload::Word, false, 0,     "focus mode"},
    {1537, Payload::Word, false, 150,   "focus near limit"},
    {1538, Payload::Word, false, 3,     "focus sensitivity"},
    {1539, Payload::Word, false, 0,     "focus once"},
    {1552, Payload::Word, false, 0,     "focus motor position"},
    {1553, Payload::Word, false, 0,     "focus near step"},
    {1554, Payload::Word, false, 0,     "focus far step"},
    {1568, Payload::Word, false, 16384, "zoom motor position"},
    {1569, Payload::Word, false, 0,     "zoom in step"},
    {1570, Payload::Word, false, 0,     "zoom out step"},
    {1571, Payload::Word, false, 5,     "zoom speed"},
    {1584, Payload::Word, false, 0,     "digital zoom"},
    {1616, Payload::Word, false, 0,     "lens reset"},
    {1632, Payload::Word, false, 0,     "pan/tilt run state"},
    {1648, Payload::Word, true,  1000,  "focus statistic"},
    {2304, Payload::Word, false, 1,     "2D noise reduction switch"},
    {2305, Payload::Word, false, 0,     "2D noise reduction mode"},
    {2306, Payload::Word, false, 50,    "2D noise reduction auto strength"},
    {2307, Payload::Word, false, 50,    "2D noise reduction manual strength"},
    {2308, Payload::Word, false, 1,     "3D noise reduction switch"},
    {2309, Payload::Word, false, 0,     "3D noise reduction mode"},
    {2312, Payload::Word, false, 50,    "3D noise reduction auto strength"},
    {2313, Payload::Word, false, 50,    "3D noise reduction manual strength"},
    {2321, Payload::Word, false, 50,    "sharpness"},
    {2337, Payload::Word, false, 50,    "saturation"},
    {2353, Payload::Word, false, 50,    "contrast"},
    {2368, Payload::Word, false, 0,     "wide dynamic range mode"},
    {2369, Payload::Word, false, 50,    "wide dynamic range strength"},
    {2370, Payload::Word, false, 0,     "wide dynamic range switch state"},
    {2384, Payload::Word, false, 0,     "mirror"},
    {2385, Payload::Word, false, 0,     "Beaway"},
    {2400, Payload::Word, false, 0,     "defog switch"},
    {2401, Payload::Word, false, 50,    "defog strength"},
    {2416, Payload::Word, false, 0,     "anti-shake switch"},
    {2417, Payload::Word, false, 50,    "anti-shake strength"},
    {2432, Payload::Word, false, 0,     "capture offset direction"},
    {2433, Payload::Word, false, 1,     "capture offset step"},
    {2434, Payload::Word, false, 0,     "capture offset horizontal minimum"},
    {2435, Payload::Word, false, 64,    "capture offset horizontal maximum"},
    {2436, Payload::Word, false, 32,    "capture offset horizontal"},
    {2437, Payload::Word, false, 0,     "capture offset vertical minimum"},
    {2438, Payload::Word, false, 64,    "capture offset vertical maximum"},
    {2439, Payload::Word, false, 32,    "capture offset vertical"},
    {2464, Payload::Word, false, 0,     "sensor frame rate"},
    {2496, Payload::VersionText, true, 0, "version text"},
    {2512, Payload::Word, false, 0,     "freeze"},
    {2528, Payload::Word, false, 0,     "gamma"},
    {2560, Payload::Word, false, 0,     "day/night focus mode"},
    {2816, Payload::SensorCheck, false, 0, "sensor check"},
    {4112, Payload::CmdList, true, 0,   "dynamic command list"},
    {8201, Payload::Word, false, 0,     "no-colour mode"},
    {8202, Payload::Word, false, 0,     "detail enhancement mode"},
    {8203, Payload::Word, false, 5,     "auto time"},
    {8204, Payload::Word, false, 0,     "flat-field correction mode"},
    {8205, Payload::Word, false, 0,     "image adjust"},
    {8206, Payload::Word, false, 0,     "image regulate"},
    {8207, Payload::Word, false, 0,     "focus speed level"},
    {8208, Payload::Word, false, 0,     "detail enhancement type"},
    {8209, Payload::Word, false, 2,     "auto temperature"},
    {8211, Payload::Word, false, 0,     "shutter adjust"},
    {8212, Payload::Word, false, 0,     "background adjust"},
    {8217, Payload::Word, false, 0,     "temperature strip switch"},
    {8231, Payload::Word, false, 0,     "shutter reset"},
    {9000, Payload::Word, false, 10,    "panorama stitch distance"},
    {9001, Payload::Word, false, 0,     "panorama save"},
    {9002, Payload::Word, false, 0,     "panorama reset"},
    {9003, Payload::Word, false, 0,     "panorama preview"},
    {9004, Payload::Word, false, 0,     "panorama adjust enable"},
    {9005, Payload::Word, false, 1,     "panorama id"},
    {9101, Payload::Word, false, 0,     "panorama lens 1 adjust enable"},
    {9102, Payload::Word, false, 0,     "panorama lens 1 yaw"},
    {9103, Payload::Word, false, 0,     "panorama lens 1 pitch"},
    {9104, Payload::Word, false, 0,     "panorama lens 1 roll"},
    {9105, Payload::Word, false, 0,     "panorama lens 1 offset x"},
    {9106, Payload::Word, false, 0,     "panorama lens 1 offset y"},
    {9201, Payload::Word, false, 0,     "panorama lens 2 adjust enable"},
    {9202, Payload::Word, false, 0,     "panorama lens 2 yaw"},
    {9203, Payload::Word, false, 0,     "panorama lens 2 pitch"},
    {9204, Payload::Word, false, 0,     "panorama lens 2 roll"},
    {9205, Payload::Word, false, 0,     "panorama lens 2 offset x"},
    {9206, Payload::Word, false, 0,     "panorama lens 2 offset y"},
    {9301, Payload::Word, false, 0,     "panorama lens 3 adjust enable"},
    {9302, Payload::Word, false, 0,     "panorama lens 3 yaw"},
    {9303, Payload::Word, false, 0,     "panorama lens 3 pitch"},
    {9304, Payload::Word, false, 0,     "panorama lens 3 roll"},
    {9305, Payload::Word, false, 0,     "panorama lens 3 offset x"},
    {9306, Payload::Word, false, 0,     "panorama lens 3 offset y"},
    {9401, Payload::Word, false, 0,     "panorama lens 4 adjust enable"},
    {9402, Payload::Word, false, 0,     "panorama lens 4 yaw"},
    {9403, Payload::Word, false, 0,     "panorama lens 4 pitch"},
    {9404, Payload::Word, false, 0,     "panorama lens 4 roll"},
    {9405, Payload::Word, false, 0,     "panorama lens 4 offset x"},
    {9406, Payload::Word, false, 0,     "panorama lens 4 offset y"},
};
// clang-format on
const size_t kCommandCount = sizeof(kCommands) / sizeof(kCommands[0]);

enum : u32 { kList = IA_DNA_TYPE_VALUE_LIST, kMinMax = IA_DNA_TYPE_MIN_MAX };
const bool kDynamic = true;

struct RangeRow {
    int cmd;
    u32 type;
    s32 defaultValue;
    std::vector<s32> items;  // a list's values; a min/max range's two bounds
    bool dynamic = false;    // listed by 4112: decided by the mounted sensor and lens
};

// What the processor allows for every command of the key-command map: the
// widest range any style of the sample device tree offers for the command's
// key (slider and number bounds, the union of combo items; a button takes 0
// or 1, a press), the default being the box style's value. The commands of
// 4112 are the mounted sensor's and lens's own lists, narrower than the
// page's choices. tests/test_processor_ranges.cpp holds the table to the
// sample styles.
const std::vector<RangeRow>& rangeTable()
{
    // Never destroyed, like the simulator that copies it at every reset.
    // clang-format off
    static const std::vector<RangeRow>* s_pRows = new std::vector<RangeRow>{
        {16,   kList,   0,    {0, 1, 2, 3}, kDynamic},
        {34,   kMinMax, 50,   {0, 100}},
        {49,   kList,   8,    {2, 4, 6, 8, 10, 12, 14, 16, 18, 20}, kDynamic},
        {50,   kList,   10,   {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24}, kDynamic},
        {65,   kMinMax, 50,   {0, 100}},
        {66,   kMinMax, 20,   {0, 100}},
        {80,   kList,   0,    {0, 1, 2}},
        {81,   kMinMax, 5,    {1, 10}},
        {82,   kList,   1024, {256, 512, 1024, 2048, 4096, 8192, 16384, 25600, 1048576}, kDynamic},  // 1048576: fully open
        {83,   kList,   0,    {0, 1}},
        {84,   kList,   0,    {0, 1}},
        {85,   kList,   2,    {0, 1, 2}},
        {96,   kList,   0,    {0, 1, 2, 3}},
        {112,  kList,   0,    {0, 1}},
        {113,  kMinMax, 50,   {0, 100}},
        {128,  kList,   0,    {0, 1}},
        {129,  kList,   0,    {0, 1, 2, 3, 4}},
        {130,  kMinMax, 50,   {0, 100}},
        {144,  kList,   0,    {0, 1, 2, 3}},
        {145,  kMinMax, 30,   {0, 100}},
        {146,  kMinMax, 60,   {0, 100}},
        {147,  kMinMax, 5,    {1, 60}},
        {149,  kMinMax, 18,   {0, 23}},
        {150,  kMinMax, 0,    {0, 59}},
        {151,  kMinMax, 6,    {0, 23}},
        {152,  kMinMax, 0,    {0, 59}},
        {154,  kMinMax, 4,    {1, 7}},
        {160,  kList,   1,    {0, 1}},
        {161,  kList,   0,    {0, 1, 2}},
        {162,  kMinMax, 50,   {0, 100}},
        {163,  kMinMax, 50,   {0, 100}},
        {164,  kMinMax, 50,   {0, 100}},
        {165,  kMinMax, 50,   {0, 100}},
        {166,  kMinMax, 50,   {0, 100}},
        {167,  kMinMax, 50,   {0, 100}},
        {168,  kList,   0,    {0, 1}},
        {169,  kList,   0,    {0, 1}},
        {170,  kMinMax, 50,   {0, 100}},
        {171,  kMinMax, 50,   {0, 100}},
        {172,  kMinMax, 50,   {0, 100}},
        {176,  kList,   1,    {0, 1}},
        {768,  kList,   0,    {0, 1, 2, 3, 4, 5}},
        {770,  kMinMax, 50,   {0, 100}},
        {771,  kMinMax, 50,   {0, 100}},
        {1536, kList,   0,    {0, 1, 2}},
        {1537, kList,   150,  {10, 30, 50, 150, 300, 600, 1000}, kDynamic},
        {1538, kMinMax, 3,    {1, 5}},
        {1539, kList,   0,    {0, 1}},
        {1552, kMinMax, 0,    {0, 3000}},
        {1553, kList,   0,    {0, 1}},
        {1554, kList,   0,    {0, 1}},
        {1568, kMinMax, 0,    {0, 31424}},  // the zoom motor's travel: 16384 is 1x, 31424 16x
        {1569, kList,   0,    {0, 1}},
        {1570, kList,   0,    {0, 1}},
        {1571, kMinMax, 3,    {1, 8}},
        {1584, kList,   0,    {0, 1, 2}},
        {1616, kList,   0,    {0, 1}},
        {2304, kList,   1,    {0, 1}},
        {2305, kList,   0,    {0, 1}},
        {2306, kMinMax, 50,   {0, 100}},
        {2307, kMinMax, 50,   {0, 100}},
        {2308, kList,   1,    {0, 1}},
        {2309, kList,   0,    {0, 1}},
        {2312, kMinMax, 50,   {0, 100}},
        {2313, kMinMax, 50,   {0, 100}},
        {2321, kMinMax, 50,   {0, 100}},
        {2337, kMinMax, 50,   {0, 100}},
        {2353, kMinMax, 50,   {0, 100}},
        {2368, kList,   0,    {0, 1, 2}},
        {2369, kMinMax, 50,   {0, 100}},
        {2384, kList,   0,    {0, 1, 2, 3}},
        {2385, kList,   0,    {0, 1}},
        {2400, kList,   0,    {0, 1}},
        {2401, kMinMax, 50,   {0, 100}},
        {2416, kList,   0,    {0, 1}},
        {2417, kMinMax, 50,   {0, 100}},
        {2432, kList,   0,    {0, 1, 2}},
        {2433, kMinMax, 4,    {1, 16}},
        {2434, kMinMax, 0,    {-256, 0}},
        {2435, kMinMax, 256,  {0, 256}},
        {2436, kMinMax, 0,    {-256, 256}},
        {2437, kMinMax, 0,    {-256, 0}},
        {2438, kMinMax, 256,  {0, 256}},
        {2439, kMinMax, 0,    {-256, 256}},
        {2464, kList,   0,    {0, 1, 2, 3}},
        {2512, kList,   0,    {0, 1}},
        {2528, kList,   1,    {0, 1, 2, 3}},
        {2560, kList,   1,    {0, 1}},
        {8201, kList,   0,    {0, 1, 2, 3, 4, 5}},
        {8202, kList,   1,    {0, 1}},
        {8203, kMinMax, 5,    {1, 60}},
        {8204, kList,   0,    {0, 1}},
        {8205, kMinMax, 50,   {0, 100}},
        {8206, kMinMax, 50,   {0, 100}},
        {8207, kList,   2,    {0, 1, 2}},
        {8208, kList,   0,    {0, 1}},
        {8209, kMinMax, 2,    {1, 10}},
        {8211, kList,   0,    {0, 1}},
        {8212, kList,   0,    {0, 1}},
        {8217, kList,   0,    {0, 1}},
        {8231, kList,   0,    {0, 1}},
        {9000, kMinMax, 10,   {1, 50}},
        {9001, kList,   0,    {0, 1}},
        {9002, kList,   0,    {0, 1}},
        {9003, kList,   0,    {0, 1}},
        {9004, kList,   0,    {0, 1}},
        {9005, kList,   1,    {1, 2, 3, 4}},
        {9101, kList,   0,    {0, 1}},
        {9102, kMinMax, 0,    {-100, 100}},
        {9103, kMinMax, 0,    {-100, 100}},
        {9104, kMinMax, 0,    {-100, 100}},
        {9105, kMinMax, 0,    {-100, 100}},
        {9106, kMinMax, 0,    {-100, 100}},
        {9201, kList,   0,    {0, 1}},
        {9202, kMinMax, 0,    {-100, 100}},
        {9203, kMinMax, 0,    {-100, 100}},
        {9204, kMinMax, 0,    {-100, 100}},
        {9205, kMinMax, 0,    {-100, 100}},
        {9206, kMinMax, 0,    {-100, 100}},
        {9301, kList,   0,    {0, 1}},
        {9302, kMinMax, 0,    {-100, 100}},
        {9303, kMinMax, 0,    {-100, 100}},
        {9304, kMinMax, 0,    {-100, 100}},
        {9305, kMinMax, 0,    {-100, 100}},
        {9306, kMinMax, 0,    {-100, 100}},
        {9401, kList,   0,    {0, 1}},
        {9402, kMinMax, 0,    {-100, 100}},
        {9403, kMinMax, 0,    {-100, 100}},
        {9404, kMinMax, 0,    {-100, 100}},
        {9405, kMinMax, 0,    {-100, 100}},
        {9406, kMinMax, 0,    {-100, 100}},
    };
    // clang-format on
    return *s_pRows;
}

const char kDefaultVersionText[] = "SIMISP V2.3.1 build 20240115";
const s32 kDefaultLightLevel = 100;
const size_t kCheckRegisterMax = 64;  // registers of the sensor check bank
const size_t kFailureMax = 256;       // injected failures held at once

// Day/night mode values of command 144.
enum : s32 { kDnModeDay = 1, kDnModeNight = 2 };

const int kCmdDnMode = 144;
const int kCmdDnThrD2n = 145;
const int kCmdDnThrN2d = 146;
const int kCmdDnSensitivity = 154;
const int kCmdDnTimeFirst = 149;

struct Range {
    u32 type = 0;
    s32 defaultValue = 0;
    std::vector<s32> items;  // at most IA_DNA_ITEM_MAX
    u32 reportedCount = 0;   // items_cnt as written, may exceed the items held
};

struct Channel {
    std::vector<s32> values;      // by row of kCommands
    std::vector<s32> execStatus;  // by row of kCommands
    std::map<int, Range> ranges;
    std::vector<u32> dynamicCmds;  // at most IA_DNA_CMD_MAX
    u32 dynamicReported = 0;
    s32 light = kDefaultLightLevel;
    bool night = false;
    std::string versionText;  // at most kVersionTextSize characters
    std::map<s32, s32> checkRegisters;
    bool haveDnThr = false;
    dn_thr_st lastDnThr{};
    bool haveDnTime = false;
    dn_time_st lastDnTime{};
    bool haveSensorCheck = false;
    ia_sensor_check_st lastSensorCheck{};
    int failAll = 0;
};

struct Failure {
    int channel;
    int cmd;
    int option;
    int result;
    int remaining;  // < 0: until cleared
    int passing;    // matching calls still let through before the first failure
};

bool matches(int pattern, int value) { return kAny == pattern || pattern == value; }

class Simulator {
public:
    Simulator()
    {
        for (size_t i = 0; i < kCommandCount; ++i)
            m_rowOf[kCommands[i].cmd] = i;
        m_log.resize(kCallLogCapacity);
        resetLocked();
    }

    std::mutex m_mutex;
    Channel m_channels[kChannelCount];

    void resetLocked()
    {
        for (Channel& ch : m_channels) {
            ch = Channel();
            ch.values.resize(kCommandCount);
            ch.execStatus.assign(kCommandCount, 0);
            for (size_t i = 0; i < kCommandCount; ++i)
                ch.values[i] = kCommands[i].initial;
            for (const RangeRow& row : rangeTable()) {
                Range& range = ch.ranges[row.cmd];
                range.type = row.type;
                range.defaultValue = row.defaultValue;
                range.items = row.items;
                range.reportedCount = static_cast<u32>(row.items.size());
                if (row.dynamic)
                    ch.dynamicCmds.push_back(static_cast<u32>(row.cmd));
            }
            ch.dynamicReported = static_cast<u32>(ch.dynamicCmds.size());
            ch.versionText = kDefaultVersionText;
        }
        m_failures.clear();
        clearLogLocked();
    }

    Channel* channel(int ch) { return ch >= 0 && ch < kChannelCount ? &m_channels[ch] : nullptr; }

    // Row of a command in kCommands, or -1.
    int row(int cmd) const
    {
        std::map<int, size_t>::const_iterator it = m_rowOf.find(cmd);
        return it == m_rowOf.end() ? -1 : static_cast<int>(it->second);
    }

    s32& value(Channel& ch, int cmd) { return ch.values[static_cast<size_t>(row(cmd))]; }

    int call(int chIndex, int cmd, int option, void* pValue)
    {
        CallRecord rec;
        memset(&rec, 0, sizeof(rec));
        rec.channel = chIndex;
        rec.cmd = cmd;
        rec.option = option;
        int nRow = row(cmd);
        bool bKnownOption = option >= IA_CMD_OPT_SET && option <= IA_CMD_OPT_GET_EXEC_STATUS;
        size_t nWords = 0;
        bool bRecord = false;
        if (pValue && nRow >= 0 && bKnownOption)
            nWords = payloadWords(kCommands[nRow], option, bRecord);
        bool bInput = IA_CMD_OPT_SET == option || IA_CMD_OPT_CORRECT_PARAM == option;
        if (bInput)
            capture(rec, pValue, nWords, bRecord);
        rec.result = dispatch(chIndex, cmd, nRow, option, pValue);
        if (!bInput && 0 == rec.result)
            capture(rec, pValue, nWords, bRecord);
        appendLog(rec);
        return rec.result;
    }

    void appendLog(const CallRecord& rec)
    {
        m_log[(m_logStart + m_logSize) % kCallLogCapacity] = rec;
        if (m_logSize < static_cast<size_t>(kCallLogCapacity))
            ++m_logSize;
        else
            m_logStart = (m_logStart + 1) % kCallLogCapacity;
    }

    std::vector<CallRecord> logLocked() const
    {
        std::vector<CallRecord> out;
        out.reserve(m_logSize);
        for (size_t i = 0; i < m_logSize; ++i)
            out.push_back(m_log[(m_logStart + i) % kCallLogCapacity]);
        return out;
    }

    size_t countLocked(int chIndex, int cmd, int option) const
    {
        size_t n = 0;
        for (size_t i = 0; i < m_logSize; ++i) {
            const CallRecord& rec = m_log[(m_logStart + i) % kCallLogCapacity];
            if (matches(chIndex, rec.channel) && matches(cmd, rec.cmd) && matches(option, rec.option))
                ++n;
        }
        return n;
    }

    void clearLogLocked()
    {
        m_logStart = 0;
        m_logSize = 0;
    }

    bool addFailure(const Failure& f)
    {
        if (m_failures.size() >= kFailureMax)
            return false;
        m_failures.push_back(f);
        return true;
    }

    void clearFailuresLocked()
    {
        m_failures.clear();
        for (Channel& ch : m_channels)
            ch.failAll = 0;
    }

private:
    // Words the value pointer carries for this command and option, and
    // whether they form a record worth copying into the log.
    static size_t payloadWords(const CommandInfo& info, int option, bool& bRecord)
    {
        bRecord = false;
        if (IA_CMD_OPT_GET_PARAM_RNAGE == option) {
            bRecord = true;
            return sizeof(ia_dynamic_params_attr_st) / sizeof(u32);
        }
        if (IA_CMD_OPT_SET != option && IA_CMD_OPT_GET != option)
            return 1;
        bool bSet = IA_CMD_OPT_SET == option;
        switch (info.payload) {
        case Payload::Word:
            return 1;
        case Payload::DnThr:
            bRecord = bSet;
            return bSet ? sizeof(dn_thr_st) / sizeof(u32) : 1;
        case Payload::DnTime:
            bRecord = bSet;
            return bSet ? sizeof(dn_time_st) / sizeof(u32) : 1;
        case Payload::SensorCheck:
            bRecord = true;
            return sizeof(ia_sensor_check_st) / sizeof(u32);
        case Payload::CmdList:
            bRecord = !bSet;
            return bSet ? 0 : sizeof(dnaCmdList) / sizeof(u32);
        case Payload::VersionText:
            return 0;
        }
        return 0;
    }

    static void capture(CallRecord& rec, const void* pValue, size_t nWords, bool bRecord)
    {
        if (!pValue || 0 == nWords)
            return;
        rec.hasValue = true;
        memcpy(&rec.value, pValue, sizeof(s32));
        if (bRecord) {
            size_t n = std::min(nWords, static_cast<size_t>(kRecordWordsMax));
            memcpy(rec.words, pValue, n * sizeof(s32));
            rec.wordCount = static_cast<u32>(n);
        }
    }

    bool takeInjected(int chIndex, int cmd, int option, int& result)
    {
        if (0 != m_channels[chIndex].failAll) {
            result = m_channels[chIndex].failAll;
            return true;
        }
        for (std::vector<Failure>::iterator it = m_failures.begin(); it != m_failures.end(); ++it) {
            if (!matches(it->channel, chIndex) || !matches(it->cmd, cmd) || !matches(it->option, option))
                continue;
            if (it->passing > 0) {
                --it->passing;
                continue;
            }
            result = it->result;
            if (it->remaining > 0 && 0 == --it->remaining)
                m_failures.erase(it);
            return true;
        }
        return false;
    }

    int dispatch(int chIndex, int cmd, int nRow, int option, void* pValue)
    {
        Channel* pCh = channel(chIndex);
        if (!pCh)
            return kErrChannel;
        int nInjected = 0;
        if (takeInjected(chIndex, cmd, option, nInjected))
            return nInjected;
        if (option < IA_CMD_OPT_SET || option > IA_CMD_OPT_GET_EXEC_STATUS)
            return kErrArgument;
        if (nRow < 0)
            return kErrUnsupported;
        if (!pValue)
            return kErrArgument;
        Channel& ch = *pCh;
        const CommandInfo& info = kCommands[nRow];
        switch (option) {
        case IA_CMD_OPT_SET:
            return doSet(ch, info, static_cast<size_t>(nRow), pValue);
        case IA_CMD_OPT_GET:
            return doGet(ch, info, static_cast<size_t>(nRow), pValue);
        case IA_CMD_OPT_GET_PARAM_RNAGE:
            return doRange(ch, cmd, pValue);
        case IA_CMD_OPT_CORRECT_PARAM:
            return doCorrect(ch, cmd, pValue);
        default:
            memcpy(pValue, &ch.execStatus[static_cast<size_t>(nRow)], sizeof(s32));
            return 0;
        }
    }

    static bool isMinMax(const Range& range) { return kMinMax == range.type && range.items.size() >= 2; }

    // A kind the simulator does not know allows everything.
    static bool allowed(const Range& range, s32 v)
    {
        if (kList == range.type)
            return std::find(range.items.begin(), range.items.end(), v) != range.items.end();
        if (isMinMax(range))
            return range.items[0] <= v && v <= range.items[1];
        return true;
    }

    // Whether the command's range (if it has one) allows v.
    static bool allowedFor(const Channel& ch, int cmd, s32 v)
    {
        std::map<int, Range>::const_iterator it = ch.ranges.find(cmd);
        return it == ch.ranges.end() || allowed(it->second, v);
    }

    int doSet(Channel& ch, const CommandInfo& info, size_t nRow, const void* pValue)
    {
        if (info.readOnly)
            return kErrUnsupported;
        switch (info.payload) {
        case Payload::DnThr: {
            dn_thr_st st;
            memcpy(&st, pValue, sizeof(st));
            // The thresholds always travel together; the sensitivity alone.
            // Each field is held to the range of the command it belongs to.
            bool bSensitivity = kCmdDnSensitivity == info.cmd;
            if (bSensitivity ? !allowedFor(ch, kCmdDnSensitivity, static_cast<s32>(st.dn_sensitivity))
                             : !allowedFor(ch, kCmdDnThrD2n, static_cast<s32>(st.d2n_thr)) ||
                                   !allowedFor(ch, kCmdDnThrN2d, static_cast<s32>(st.n2d_thr)))
                return kErrNotAllowed;
            if (bSensitivity) {
                value(ch, kCmdDnSensitivity) = static_cast<s32>(st.dn_sensitivity);
            } else {
                value(ch, kCmdDnThrD2n) = static_cast<s32>(st.d2n_thr);
                value(ch, kCmdDnThrN2d) = static_cast<s32>(st.n2d_thr);
            }
            ch.lastDnThr = st;
            ch.haveDnThr = true;
            return 0;
        }
        case Payload::DnTime: {
            dn_time_st st;
            memcpy(&st, pValue, sizeof(st));
            const u32 fields[] = {st.d2n_hour, st.d2n_min, st.n2d_hour, st.n2d_min};
            for (int i = 0; i < 4; ++i)
                if (!allowedFor(ch, kCmdDnTimeFirst + i, static_cast<s32>(fields[i])))
                    return kErrNotAllowed;
            for (int i = 0; i < 4; ++i)
                value(ch, kCmdDnTimeFirst + i) = static_cast<s32>(fields[i]);
            ch.lastDnTime = st;
            ch.haveDnTime = true;
            return 0;
        }
        case Payload::SensorCheck: {
            ia_sensor_check_st st;
            memcpy(&st, pValue, sizeof(st));
            if (ch.checkRegisters.size() >= kCheckRegisterMax && !ch.checkRegisters.count(st.param[0]))
                return kErrNotAllowed;
            ch.checkRegisters[st.param[0]] = st.param[2];
            ch.lastSensorCheck = st;
            ch.haveSensorCheck = true;
            return 0;
        }
        case Payload::Word: {
            s32 v;
            memcpy(&v, pValue, sizeof(v));
            if (!allowedFor(ch, info.cmd, v))
                return kErrNotAllowed;
            ch.values[nRow] = v;
            return 0;
        }
        case Payload::VersionText:
        case Payload::CmdList:
            break;
        }
        return kErrUnsupported;
    }

    int doGet(Channel& ch, const CommandInfo& info, size_t nRow, void* pValue)
    {
        switch (info.payload) {
        case Payload::VersionText: {
            char buf[kVersionTextSize];  // kVersionTextSize bytes, the caller's buffer size
            memset(buf, 0, sizeof(buf));
            memcpy(buf, ch.versionText.data(), std::min(ch.versionText.size(), sizeof(buf)));
            memcpy(pValue, buf, sizeof(buf));
            return 0;
        }
        case Payload::SensorCheck: {
            ia_sensor_check_st st;
            memcpy(&st, pValue, sizeof(st));
            std::map<s32, s32>::const_iterator it = ch.checkRegisters.find(st.param[0]);
            st.result = it == ch.checkRegisters.end() ? 0 : it->second;
            memcpy(pValue, &st, sizeof(st));
            ch.lastSensorCheck = st;
            ch.haveSensorCheck = true;
            return 0;
        }
        case Payload::CmdList: {
            dnaCmdList list;
            memset(&list, 0, sizeof(list));
            list.cmd_cnt = ch.dynamicReported;
            for (size_t i = 0; i < ch.dynamicCmds.size() && i < static_cast<size_t>(IA_DNA_CMD_MAX); ++i)
                list.cmd_list[i] = ch.dynamicCmds[i];
            memcpy(pValue, &list, sizeof(list));
            return 0;
        }
        case Payload::Word:
        case Payload::DnThr:
        case Payload::DnTime:
            break;
        }
        if (IA_CMD_DN_STATE == info.cmd)
            ch.values[nRow] = dayNightState(ch);
        memcpy(pValue, &ch.values[nRow], sizeof(s32));
        return 0;
    }

    // 0 day, 1 night; hysteresis between the two thresholds in automatic mode.
    s32 dayNightState(Channel& ch)
    {
        s32 nMode = value(ch, kCmdDnMode);
        if (kDnModeDay == nMode) {
            ch.night = false;
        } else if (kDnModeNight == nMode) {
            ch.night = true;
        } else {
            int64_t light = ch.light;
            int64_t d2n = static_cast<u32>(value(ch, kCmdDnThrD2n));
            int64_t n2d = static_cast<u32>(value(ch, kCmdDnThrN2d));
            if (!ch.night && light < d2n)
                ch.night = true;
            else if (ch.night && light > n2d)
                ch.night = false;
        }
        return ch.night ? 1 : 0;
    }

    int doRange(Channel& ch, int cmd, void* pValue)
    {
        std::map<int, Range>::const_iterator it = ch.ranges.find(cmd);
        if (it == ch.ranges.end())
            return kErrUnsupported;
        const Range& range = it->second;
        ia_dynamic_params_attr_st st;
        memset(&st, 0, sizeof(st));
        st.type = range.type;
        st.default_val = range.defaultValue;
        st.items_cnt = range.reportedCount;
        for (size_t i = 0; i < range.items.size() && i < static_cast<size_t>(IA_DNA_ITEM_MAX); ++i)
            st.item[i] = range.items[i];
        memcpy(pValue, &st, sizeof(st));
        return 0;
    }

    // A list moves the value to its nearest item (a tie to the lower one), a
    // min/max range to its nearer bound; any other kind leaves it.
    int doCorrect(Channel& ch, int cmd, void* pValue)
    {
        std::map<int, Range>::const_iterator it = ch.ranges.find(cmd);
        if (it == ch.ranges.end())
            return 0;
        const Range& range = it->second;
        s32 v;
        memcpy(&v, pValue, sizeof(v));
        if (allowed(range, v))
            return 0;
        s32 best = v;
        if (isMinMax(range)) {
            best = v < range.items[0] ? range.items[0] : range.items[1];
        } else if (kList == range.type && !range.items.empty()) {
            best = range.items.front();
            int64_t bestDist = -1;
            for (s32 item : range.items) {
                int64_t dist = static_cast<int64_t>(item) - v;
                if (dist < 0)
                    dist = -dist;
                if (bestDist < 0 || dist < bestDist || (dist == bestDist && item < best)) {
                    best = item;
                    bestDist = dist;
                }
            }
        }
        memcpy(pValue, &best, sizeof(best));
        return 0;
    }

    std::map<int, size_t> m_rowOf;
    std::vector<Failure> m_failures;
    std::vector<CallRecord> m_log;  // ring of kCallLogCapacity
    size_t m_logStart = 0;
    size_t m_logSize = 0;
};

// Never destroyed: a host's static destructors may still call in at exit.
Simulator& sim()
{
    static Simulator* s_pSim = new Simulator;
    return *s_pSim;
}

typedef std::lock_guard<std::mutex> Lock;

}  // namespace

void reset()
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    s.resetLocked();
}

std::vector<int> knownCommands()
{
    std::vector<int> out;
    out.reserve(kCommandCount);
    for (size_t i = 0; i < kCommandCount; ++i)
        out.push_back(kCommands[i].cmd);
    std::sort(out.begin(), out.end());
    return out;
}

// Only commands that hold one number per channel can be read or set directly.
bool holdsValue(int nRow)
{
    Payload p = kCommands[nRow].payload;
    return Payload::Word == p || Payload::DnThr == p || Payload::DnTime == p;
}

bool setValue(int channel, int cmd, s32 value)
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    Channel* pCh = s.channel(channel);
    int nRow = s.row(cmd);
    // The day/night state is worked out, never stored from outside.
    if (!pCh || nRow < 0 || !holdsValue(nRow) || IA_CMD_DN_STATE == cmd)
        return false;
    pCh->values[static_cast<size_t>(nRow)] = value;
    return true;
}

bool getValue(int channel, int cmd, s32& value)
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    Channel* pCh = s.channel(channel);
    int nRow = s.row(cmd);
    if (!pCh || nRow < 0 || !holdsValue(nRow))
        return false;
    value = pCh->values[static_cast<size_t>(nRow)];
    return true;
}

bool setDynamicCmdList(int channel, const std::vector<u32>& cmds)
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    Channel* pCh = s.channel(channel);
    if (!pCh)
        return false;
    size_t n = std::min(cmds.size(), static_cast<size_t>(IA_DNA_CMD_MAX));
    pCh->dynamicCmds.assign(cmds.begin(), cmds.begin() + static_cast<std::ptrdiff_t>(n));
    pCh->dynamicReported = static_cast<u32>(cmds.size());
    return true;
}

bool setDynamicCmdCountRaw(int channel, u32 count)
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    Channel* pCh = s.channel(channel);
    if (!pCh)
        return false;
    pCh->dynamicReported = count;
    return true;
}

bool setRange(int channel, int cmd, s32 defaultValue, const std::vector<s32>& items, u32 type)
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    Channel* pCh = s.channel(channel);
    if (!pCh || s.row(cmd) < 0)
        return false;
    Range& range = pCh->ranges[cmd];
    range.type = type;
    range.defaultValue = defaultValue;
    size_t n = std::min(items.size(), static_cast<size_t>(IA_DNA_ITEM_MAX));
    range.items.assign(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(n));
    range.reportedCount = static_cast<u32>(items.size());
    return true;
}

bool clearRange(int channel, int cmd)
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    Channel* pCh = s.channel(channel);
    if (!pCh)
        return false;
    return pCh->ranges.erase(cmd) > 0;
}

bool setLightLevel(int channel, s32 level)
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    Channel* pCh = s.channel(channel);
    if (!pCh)
        return false;
    pCh->light = level;
    return true;
}

bool setVersionText(int channel, const std::string& text)
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    Channel* pCh = s.channel(channel);
    if (!pCh)
        return false;
    pCh->versionText = text.substr(0, kVersionTextSize);
    return true;
}

bool setExecStatus(int channel, int cmd, s32 status)
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    Channel* pCh = s.channel(channel);
    int nRow = s.row(cmd);
    if (!pCh || nRow < 0)
        return false;
    pCh->execStatus[static_cast<size_t>(nRow)] = status;
    return true;
}

bool injectFailure(int channel, int cmd, int option, int result, int times, int after)
{
    if (0 == times)
        return true;
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    Failure f = {channel, cmd, option, result, times < 0 ? -1 : times, after < 0 ? 0 : after};
    return s.addFailure(f);
}

void clearFailures()
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    s.clearFailuresLocked();
}

bool failChannel(int channel, int result)
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    Channel* pCh = s.channel(channel);
    if (!pCh)
        return false;
    pCh->failAll = result;
    return true;
}

bool lastDnThr(int channel, dn_thr_st& out)
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    Channel* pCh = s.channel(channel);
    if (!pCh || !pCh->haveDnThr)
        return false;
    out = pCh->lastDnThr;
    return true;
}

bool lastDnTime(int channel, dn_time_st& out)
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    Channel* pCh = s.channel(channel);
    if (!pCh || !pCh->haveDnTime)
        return false;
    out = pCh->lastDnTime;
    return true;
}

bool lastSensorCheck(int channel, ia_sensor_check_st& out)
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    Channel* pCh = s.channel(channel);
    if (!pCh || !pCh->haveSensorCheck)
        return false;
    out = pCh->lastSensorCheck;
    return true;
}

std::vector<CallRecord> callLog()
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    return s.logLocked();
}

std::vector<CallRecord> takeCallLog()
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    std::vector<CallRecord> out = s.logLocked();
    s.clearLogLocked();
    return out;
}

void clearCallLog()
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    s.clearLogLocked();
}

size_t countCalls(int channel, int cmd, int option)
{
    Simulator& s = sim();
    Lock lock(s.m_mutex);
    return s.countLocked(channel, cmd, option);
}

}  // namespace sensordll_sim

extern "C" SENSOR_PLATFORM_API int ia_ioctrl_v2(int channel, ia_cmd_e cmd, int option, void* value)
{
    sensordll_sim::Simulator& s = sensordll_sim::sim();
    std::lock_guard<std::mutex> lock(s.m_mutex);
    return s.call(channel, static_cast<int>(cmd), option, value);
}
