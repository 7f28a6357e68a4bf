// init, uinit and the return to factory settings, as a host drives them.
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include "ConsoleOutput.h"
#include "HostHarness.h"
#include "sensorcontroller/sim/SensorDllSim.h"

using namespace sensortest;

namespace {

const char* const kStampFile = "/mnt/mtd/code/config_file/ktsversion.cfg";

std::string stampBytes(u32 version)
{
    return std::string(reinterpret_cast<const char*>(&version), sizeof(version));
}

// As a host starts a controller: the machine's own module, the worker left
// running, and every processor call since init kept; init is the test's.
HostSetup hostStart(const std::string& machine)
{
    return HostSetup().onMachine(machine).withSampleModule().workerRunning().keepingLogs().createOnly();
}

// The factory row as every file made from it carries it: scheme mode 0.
Records factoryWithModeZero(HostHarness& h)
{
    Records row = h.row(h.schemeSum());
    for (auto& record : row) {
        if (KEY_SCHEME_MODE == record.first)
            record.second = 0;
    }
    return row;
}

TEST(Lifecycle, FirstStartCreatesEverySchemeFileAndAppliesSchemeZero)
{
    struct Case {
        const char* machine;
        int channel;
        const char* fileForm;  // which name form the files take
        u32 schemeSum;
    } cases[] = {
        {"box", 1, "/mnt/mtd/code/config_file/sensor%d.cfg", 4},
        // A double-sensor thermal device drives channel 2 whatever the host says.
        {"thermal", 1, "/mnt/mtd/code/config_file/sensor-thermal%d.cfg", 2},
        {"dome", 1, "/mnt/mtd/code/config_file/sensor%d.cfg", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        HostHarness h(hostStart(c.machine).onChannel(c.channel));
        ASSERT_TRUE(h.start());
        ISensorController& controller = h.controller();

        EXPECT_EQ(1, controller.getSensorStatus());
        EXPECT_TRUE(h.access().threadRunning());
        EXPECT_EQ(c.schemeSum, h.schemeSum());
        EXPECT_EQ(138u, h.access().keyCmdNum());
        int scheme = -1;
        EXPECT_TRUE(controller.getParamScheme(scheme));
        EXPECT_EQ(0, scheme);
        ASSERT_GT(h.access().keyValSum(), 5u);

        const Records expected = factoryWithModeZero(h);
        for (u32 s = 0; s < c.schemeSum; ++s) {
            char name[256];
            snprintf(name, sizeof(name), c.fileForm, s);
            SCOPED_TRACE(name);
            EXPECT_EQ(expected, h.fileRecords(name));
            EXPECT_EQ(expected, h.row(s));
        }
        EXPECT_EQ(stampBytes(8), h.root().read(kStampFile));
        // Only this channel's name form is written.
        const char* other = 2 == h.access().cameraID() ? "/mnt/mtd/code/config_file/sensor0.cfg"
                                                       : "/mnt/mtd/code/config_file/sensor-thermal0.cfg";
        EXPECT_FALSE(h.root().exists(other));

        // Scheme 0 reached the processor: a setting the sample style gives a
        // default of its own is in effect there.
        const s32 brightness = valueOf(h.row(0), KEY_BRIGHTNESS);
        EXPECT_EQ(1u, h.setCount(KEY_BRIGHTNESS));
        EXPECT_EQ(brightness, h.processorValue(KEY_BRIGHTNESS));
    }
}

// A first start leaves the scheme mode off whatever the style's factory
// default says: every file made from the factory row carries mode 0, and
// scheme 0 is applied at once.
TEST(Lifecycle, FilesOfAFirstStartCarrySchemeModeZeroWhateverTheStyleDefault)
{
    const std::string styleFile = "/hd1/moduleConfig/sensorConfig/style/Style.xml";
    for (const char* mode : {"1", "2"}) {
        SCOPED_TRACE(mode);
        HostHarness h(hostStart("box"));
        std::string style = h.root().read(styleFile);
        const std::string factoryMode = "id=\"8000\" value=\"0\"";
        const size_t at = style.find(factoryMode);
        ASSERT_NE(std::string::npos, at);
        style.replace(at, factoryMode.size(), std::string("id=\"8000\" value=\"") + mode + "\"");
        h.root().write(styleFile, style);

        ASSERT_TRUE(h.start());
        for (u32 s = 0; s < h.schemeSum(); ++s) {
            SCOPED_TRACE(s);
            EXPECT_EQ(0, valueOf(h.fileRecords(h.schemeFile(static_cast<int>(s))), KEY_SCHEME_MODE));
        }
        EXPECT_FALSE(h.access().scheduleMode());
        EXPECT_FALSE(h.access().dayNightMode());
        int scheme = -1;
        EXPECT_TRUE(h.controller().getParamScheme(scheme));
        EXPECT_EQ(0, scheme);
    }
}

TEST(Lifecycle, LprDeviceCreatesTheNightSchemeWithItsOwnValues)
{
    HostHarness h(hostStart("lpr"));
    ASSERT_TRUE(h.start());
    EXPECT_TRUE(h.access().lprMode());
    const Records factory = h.row(h.schemeSum());

    Records night = factory;
    const std::pair<u32, s32> nightValues[] = {{KEY_DN_MODE, 0}, {KEY_MAX_SHUTTER, 18}, {KEY_METER_AREA, 1},
                                               {KEY_IR_MODE, 2}, {KEY_IR_MANUAL_STRG_NEAR, 40}};
    for (const auto& kv : nightValues) {
        auto it = std::find_if(night.begin(), night.end(), [&](const auto& r) { return r.first == kv.first; });
        ASSERT_NE(night.end(), it) << kv.first;
        it->second = kv.second;
    }
    EXPECT_EQ(night, h.fileRecords(h.schemeFile(1)));
    // The LPR variant leaves the factory row's scheme mode alone.
    for (int s : {0, 2, 3}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(factory, h.fileRecords(h.schemeFile(s)));
    }
}

TEST(Lifecycle, TypeEightWithAnInfraredMarkerIsNotLpr)
{
    for (const char* marker : {"(isInfrared=0)", "(isInfrared=1)"}) {
        SCOPED_TRACE(marker);
        HostHarness h(hostStart("lpr"));
        ASSERT_TRUE(h.start(makeModule(std::string("(max_scheme=4)") + marker, 51)));
        EXPECT_FALSE(h.access().lprMode());
        EXPECT_EQ(factoryWithModeZero(h), h.fileRecords(h.schemeFile(1)));
    }
}

TEST(Lifecycle, VersionStampDecidesWhetherOldFilesSurvive)
{
    struct Case {
        const char* name;
        bool writeStamp;
        u32 stamp;
        bool kept;
    } cases[] = {
        {"stamp 8", true, 8, true},
        {"stamp 7", true, 7, false},
        {"no stamp", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostHarness h(hostStart("box"));
        // A first start leaves files behind; the host then saves a change to scheme 0.
        ASSERT_TRUE(h.start());
        ASSERT_EQ(0, h.controller().setParameter(KEY_BRIGHTNESS, 70, true));
        ASSERT_EQ(0, h.controller().flush());
        h.controller().uinit();

        h.root().write("/mnt/mtd/code/config_file/sensor-thermal0.cfg", "from another channel");
        h.root().write("/mnt/mtd/code/config_file/notes.txt", "not a parameter file");
        h.root().remove(kStampFile);
        if (c.writeStamp)
            h.root().write(kStampFile, stampBytes(c.stamp));
        h.root().setDebugLevel(4);

        testing::internal::CaptureStdout();
        ASSERT_TRUE(h.start());
        const std::string out = testing::internal::GetCapturedStdout();

        const std::string warning = "check the sensor version,   local(" + std::to_string(c.stamp) +
                                    ") --> libsensordll.so(8), source the cmd: rm -rf /mnt/mtd/code/config*/sensor*";
        EXPECT_EQ(!c.kept, out.find(warning) != std::string::npos) << out;
        EXPECT_EQ(c.kept, h.root().exists("/mnt/mtd/code/config_file/sensor-thermal0.cfg"));
        EXPECT_EQ(c.kept ? 70 : 50, valueOf(h.fileRecords(h.schemeFile(0)), KEY_BRIGHTNESS));
        EXPECT_EQ(c.kept ? 70 : 50, valueOf(h.row(0), KEY_BRIGHTNESS));
        EXPECT_TRUE(h.root().exists("/mnt/mtd/code/config_file/notes.txt"));
        EXPECT_EQ(stampBytes(8), h.root().read(kStampFile));
        for (int s = 1; s < 4; ++s)
            EXPECT_TRUE(h.root().exists(h.schemeFile(s))) << s;
    }
}

// init's steps report as init, on the console and in the error log.
TEST(Lifecycle, StatementsOfTheStepsOfInitAreHeadedWithInit)
{
    HostHarness h(hostStart("box"));
    h.root().write(kStampFile, stampBytes(7));
    h.root().setDebugLevel(6);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(h.start());
    const std::string out = testing::internal::GetCapturedStdout();
    for (const char* part : {"check the sensor version,   local(7)", "m_nKeyCmdNum(150), m_nKeyValNum("}) {
        SCOPED_TRACE(part);
        EXPECT_EQ("init", headerFunction(out, part)) << out;
    }
    EXPECT_EQ("init", headerFunction(h.root().read("/mnt/mtd/log/SensorError.log"), "check the sensor version"));
}

TEST(Lifecycle, ShortParameterFileKeepsFactoryValuesInTheRest)
{
    HostHarness h(hostStart("box"));
    ASSERT_TRUE(h.start());
    ASSERT_EQ(0, h.controller().setParameter(KEY_BRIGHTNESS, 70, true));
    ASSERT_EQ(0, h.controller().flush());
    const Records saved = h.row(0);
    h.controller().uinit();

    // Keep the records up to brightness only.
    const std::string bytes = h.root().read(h.schemeFile(0));
    auto it = std::find_if(saved.begin(), saved.end(), [](const auto& r) { return r.first == KEY_BRIGHTNESS; });
    const size_t kept = static_cast<size_t>(it - saved.begin()) + 1;
    h.root().write(h.schemeFile(0), bytes.substr(0, kept * sizeof(KeyVal)));

    testing::internal::CaptureStdout();
    ASSERT_TRUE(h.start());
    testing::internal::GetCapturedStdout();
    const Records row = h.row(0);
    const Records factory = h.row(h.schemeSum());
    ASSERT_EQ(saved.size(), row.size());
    for (size_t i = 0; i < row.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(i < kept ? saved[i] : factory[i], row[i]);
    }
}

TEST(Lifecycle, SchemeModeInSchemeZeroLetsTheFirstPassChoose)
{
    HostHarness h(hostStart("box"));
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.access().stopWorker());  // no pass may switch while the host saves
    // Only scheme 2's window holds the clock; then the schedule is switched on.
    const std::pair<int, const char*> windows[] = {{2, "(8001,12)(8002,0)(8003,20)(8004,0)(34,70)"},
                                                   {1, "(8001,1)(8002,0)(8003,2)(8004,0)"},
                                                   {0, "(8001,0)(8002,0)(8003,1)(8004,0)(8000,1)"}};
    for (const auto& window : windows) {
        ASSERT_TRUE(h.controller().setParamScheme(window.first));
        ASSERT_EQ(0, h.controller().setParameters(window.second, true));
        ASSERT_EQ(0, h.controller().flush());
    }
    h.controller().uinit();

    setClock("13:00");
    sensordll_sim::clearCallLog();
    ASSERT_TRUE(h.start());
    EXPECT_TRUE(h.access().scheduleMode());
    EXPECT_EQ(2, h.access().curScheme());
    // init applied nothing itself: the pass went straight to scheme 2.
    EXPECT_EQ(1u, h.setCount(KEY_BRIGHTNESS));
    EXPECT_EQ(70, h.processorValue(KEY_BRIGHTNESS));
}

TEST(Lifecycle, StreamsDecideWhetherWdrAndBeawayAreOffered)
{
    struct Case {
        const char* name;
        const char* machine;
        bool withVideo;
        std::vector<AVStreamParam> streams;
        bool wdr;
        bool beaway;
    } cases[] = {
        {"no video module", "box", false, {}, true, true},
        {"no streams", "box", true, {}, true, true},
        {"25 fps", "box", true, {makeStream(25, 0, 1080)}, true, true},
        {"50 fps", "box", true, {makeStream(25, 0, 1080), makeStream(50, 0, 1080)}, false, true},
        {"60 fps", "box", true, {makeStream(60, 0, 1080)}, false, true},
        {"small stream, encoder 1", "box", true, {makeStream(25, 1, 255)}, true, false},
        {"taller stream", "box", true, {makeStream(25, 1, 256)}, true, true},
        {"small stream, encoder 0", "box", true, {makeStream(25, 0, 240)}, true, true},
        {"thermal model", "thermal", true, {makeStream(25, 1, 240)}, true, false},
        {"other model", "dome", true, {makeStream(25, 1, 240)}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostSetup setup = hostStart(c.machine);
        setup.video = c.withVideo;
        HostHarness h(setup);
        h.video().setStreams(c.streams);
        setshowBeawayFalg(!c.beaway);  // init decides afresh
        ASSERT_TRUE(h.start());
        bool show = !c.wdr;
        EXPECT_TRUE(h.controller().getShowWDRFalg(show));
        EXPECT_EQ(c.wdr, show);
        EXPECT_EQ(c.beaway, getshowBeawayFalg());
    }
    setshowBeawayFalg(true);
}

TEST(Lifecycle, InitAndUinitRepeatOnOneObject)
{
    HostHarness h(hostStart("box"));
    ISensorController& controller = h.controller();
    const ISensorControllerTestAccess access(controller);
    u32 keyValSum = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(h.start());
        EXPECT_EQ(1, controller.getSensorStatus());
        EXPECT_TRUE(access.threadRunning());
        EXPECT_EQ(138u, access.keyCmdNum());
        if (0 == round)
            keyValSum = access.keyValSum();
        EXPECT_EQ(keyValSum, access.keyValSum());
        EXPECT_EQ(0, access.curScheme());
        ASSERT_EQ(0, controller.setParameter(KEY_SATURATION, 40 + round, true));
        ASSERT_EQ(0, controller.flush());

        controller.uinit();
        EXPECT_EQ(0, controller.getSensorStatus());
        EXPECT_FALSE(access.threadRunning());
        EXPECT_EQ(nullptr, access.row(0));
        EXPECT_EQ(nullptr, access.keyCmdMap());
        EXPECT_EQ(0u, access.keyValSum());
        EXPECT_EQ(-1, access.curScheme());
        EXPECT_EQ(1, access.paramMode());
        // A second uinit has nothing left to do.
        controller.uinit();
        EXPECT_EQ(0, controller.getSensorStatus());
    }
    EXPECT_EQ(41, valueOf(h.fileRecords(h.schemeFile(0)), KEY_SATURATION));
}

// The map shrinks to 138 rows after the first init; the factory set keeps
// its room, so a large style gives rows of one length at every init.
TEST(Lifecycle, RowsKeepTheirLengthAcrossInitsOfALargeStyle)
{
    HostHarness h(hostStart("box"));
    std::string style = "<style><tab key=\"scheme\">";
    for (int key = KEY_SCHEME_MODE; key <= KEY_SCHEME_END_MIN; ++key)
        style += "<p id=\"" + std::to_string(key) + "\" value=\"0\"/>";
    for (int i = 0; i < 140; ++i)
        style += "<p id=\"" + std::to_string(KEY_BRIGHTNESS) + "\" value=\"" + std::to_string(i) + "\"/>";
    style += "</tab></style>";
    h.root().write("/hd1/moduleConfig/sensorConfig/style/Style.xml", style);
    ISensorController& controller = h.controller();
    const ISensorControllerTestAccess access(controller);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(h.start());
        EXPECT_EQ(145u, access.keyValSum());
        EXPECT_EQ(145u, h.fileRecords(h.schemeFile(0)).size());
        controller.uinit();
    }
}

TEST(Lifecycle, ResetReturnsEverySchemeToFactorySettings)
{
    HostHarness h(hostStart("box"));
    ASSERT_TRUE(h.start());
    ISensorController& controller = h.controller();
    ASSERT_EQ(0, controller.setParameter(KEY_BRIGHTNESS, 70, true));
    ASSERT_EQ(0, controller.flush());
    ASSERT_TRUE(controller.setParamScheme(2));
    ASSERT_EQ(0, controller.setParameter(KEY_SATURATION, 20, true));
    ASSERT_EQ(0, controller.flush());
    h.root().write("/mnt/mtd/code/config_file/sensor-thermal1.cfg", "stale");

    sensordll_sim::clearCallLog();
    ASSERT_TRUE(controller.resetParameters());

    EXPECT_EQ(1, controller.getSensorStatus());
    EXPECT_TRUE(h.access().threadRunning());
    EXPECT_EQ(0u, h.access().flags() & (resetting_flag | switching_flag | initialising_flag));
    int scheme = -1;
    EXPECT_TRUE(controller.getParamScheme(scheme));
    EXPECT_EQ(0, scheme);
    const Records factory = factoryWithModeZero(h);
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(factory, h.fileRecords(h.schemeFile(s)));
        EXPECT_EQ(factory, h.row(s));
    }
    EXPECT_FALSE(h.root().exists("/mnt/mtd/code/config_file/sensor-thermal1.cfg"));
    EXPECT_EQ(50, h.processorValue(KEY_BRIGHTNESS));
    EXPECT_EQ(50, h.processorValue(KEY_SATURATION));
    // The factory row went out first (from scheme 2 only saturation differs),
    // then the new start applied scheme 0 whole.
    const Sets sets = h.setsInOrder();
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(std::make_pair(int(KEY_SATURATION), s32(50)), sets.front());
    EXPECT_EQ(1u, h.setCount(KEY_BRIGHTNESS));
}

TEST(Lifecycle, ResetTakesTheModuleFromTheFileOnlyAtHighDebugLevels)
{
    struct Case {
        const char* name;
        int level;
        bool emptyModuleFile;
        int moduleId;
    } cases[] = {
        {"level 5", 5, false, 99},
        {"level 6", 6, false, 21},  // the sample file's module of the box camera
        {"level 6, no module for this board", 6, true, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostHarness h(hostStart("box"));
        ASSERT_TRUE(h.start(makeModule("(max_scheme=3)", 99)));
        if (c.emptyModuleFile)
            h.root().write("/hd1/moduleConfig/moduleConfig.xml", "<moduleConfigs/>\n");
        h.root().setDebugLevel(c.level);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(h.controller().resetParameters());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.moduleId, h.controller().getSensorType());
        EXPECT_EQ(c.emptyModuleFile, out.find("!listModuleConfigure.empty()") != std::string::npos);
        EXPECT_EQ(1, h.controller().getSensorStatus());
    }
}

TEST(Lifecycle, ResetBeforeInitTouchesNothing)
{
    HostHarness h(hostStart("box"));
    h.root().write("/mnt/mtd/code/config_file/sensor0.cfg", "kept");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(h.controller().resetParameters());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ("kept", h.root().read("/mnt/mtd/code/config_file/sensor0.cfg"));
    EXPECT_EQ(0, h.controller().getSensorStatus());
    EXPECT_FALSE(h.access().threadRunning());
}

// A reset whose files cannot be deleted (a parameter folder that cannot be
// written) resets nothing, and says so. As root the process takes nobody's
// ids for the reset (all threads and the shell's rm with it), for whom the
// root-owned tree cannot be written; otherwise the folder is made read-only.
TEST(Lifecycle, ResetOnAParameterFolderThatCannotBeWrittenFails)
{
    HostHarness h(hostStart("box"));
    ASSERT_TRUE(h.start());
    ASSERT_EQ(0, h.controller().setParameter(KEY_BRIGHTNESS, 70, true));
    ASSERT_EQ(0, h.controller().flush());
    const std::string folder = h.root().path("/mnt/mtd/code/config_file");
    const bool bRoot = geteuid() == 0;
    const gid_t nobody = 65534;
    // Readable by all, writable by its owner (root) alone, or by nobody.
    chmod(h.root().dir().c_str(), 0755);
    chmod(folder.c_str(), bRoot ? 0755 : 0555);
    // Real and effective ids both (a shell whose ids differ takes the real
    // ones back); the saved ones stay root's, to come back to.
    ASSERT_TRUE(!bRoot || (0 == setresgid(nobody, nobody, 0) && 0 == setresuid(nobody, nobody, 0)));
    testing::internal::CaptureStdout();
    const bool bReset = h.controller().resetParameters();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(!bRoot || (0 == setresuid(0, 0, 0) && 0 == setresgid(0, 0, 0)));
    chmod(folder.c_str(), 0755);

    EXPECT_FALSE(bReset);
    // The saved 70 is read back again, and the controller runs.
    s32 brightness = -1;
    EXPECT_TRUE(h.stored(KEY_BRIGHTNESS, brightness));
    EXPECT_EQ(70, brightness);
    EXPECT_EQ(h.fileRecords(h.schemeFile(0)), h.row(0));
    EXPECT_EQ(1, h.controller().getSensorStatus());
}

}  // namespace
