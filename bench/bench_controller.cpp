// The controller's own cost, operation by operation, next to its floor (see
// Floor.h) measured in the same run. scripts/bench runs this program three
// ways and prints one table:
//
//   bench_controller [Google Benchmark flags]   wall time: each operation and its floor in turn
//   bench_controller --regions SIGN [--repeat N] [--only TEXT]
//                                               each operation and floor N times
//                                               between markers, for strace and callgrind
//   bench_controller --list                     the operations, one a line
//   bench_controller --resident N               peak resident size with N controllers
//   bench_controller --facts                    what the style sizes leave in the rows
//
// Standard output is /dev/null for the library's prints; the program's own
// report goes to the standard output it was given.
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define CALLGRIND_DUMP_STATS_AT(name) (void)(name)
#endif

#include "Camera.h"
#include "Floor.h"
#include "sensorcontroller/ISensorController.h"
#include "sensorcontroller/platform/QuorelTime.h"
#include "sensorcontroller/platform/SensorRoot.h"
#include "sensorcontroller/platform/SyCommand.h"

extern char** environ;

namespace bench {
namespace {

const Sign kAllSigns[] = {Sign::Absent, Sign::Level1, Sign::Level7};
const char* const kDeleteCommand = "rm -rf /mnt/mtd/code/config*/sensor*";

// ---------------------------------------------------------------------------
// Cameras, one per setup, made when first needed and kept for the run.

std::string cameraKey(const CameraSetup& setup)
{
    return setup.name() + (setup.start ? "" : " (stopped)");
}

Camera& cameraFor(const CameraSetup& setup)
{
    static std::map<std::string, std::unique_ptr<Camera>> s_cameras;
    std::unique_ptr<Camera>& camera = s_cameras[cameraKey(setup)];
    if (!camera)
        camera.reset(new Camera(setup));
    return *camera;
}

// ---------------------------------------------------------------------------
// An operation, its floor's own product, and how it is run.

struct Operation {
    std::string slug;   // names the benchmark and the regions
    std::string title;  // the table's row
    CameraSetup camera;
    std::vector<Sign> signs;
    std::function<void(Camera&)> setup;    // before a series of runs
    std::function<void(Camera&)> prepare;  // before each run, not measured
    std::function<void(Camera&)> run;
    std::function<void(Camera&)> teardown;
    // What the behaviour produces beyond statements and processor calls
    // (text, a file, a parsed style); empty when nothing.
    std::function<void(Camera&, int)> product;
    bool floorProbesAndCalls = true;  // false: the floor is the product alone
    int locks = 1;                    // times the operation takes the controller's lock
    bool passWait = false;            // the one-second pass inside init is left out
};

std::vector<Operation>& operations()
{
    static std::vector<Operation> s_operations;
    return s_operations;
}

// Two runs of each operation: operations that alternate (a value, a scheme)
// differ between one run and the next.
const int kCensusRuns = 2;

void runFloor(const Operation& op, Camera& camera, const Census& census, Sign sign, int i);

const std::vector<Census>& censusOf(const Operation& op, Camera& camera, Sign sign)
{
    static std::map<std::string, std::vector<Census>> s_census;
    std::vector<Census>& census = s_census[op.slug];
    if (census.empty()) {
        camera.select(Sign::Level7);
        if (op.setup)
            op.setup(camera);
        if (op.prepare)
            op.prepare(camera);
        op.run(camera);  // the first run may differ (a first switch, a first save)
        for (int i = 0; i < kCensusRuns; ++i) {
            if (op.prepare)
                op.prepare(camera);
            census.push_back(takeCensus([&] { op.run(camera); }));
        }
        if (op.teardown)
            op.teardown(camera);
        camera.select(sign);
        setProbeRoot();
        // The floor's own first run reads what it needs; it is never measured.
        runFloor(op, camera, census[0], sign, 0);
    }
    camera.select(sign);
    setProbeRoot();
    return census;
}

void runFloor(const Operation& op, Camera& camera, const Census& census, Sign sign, int i)
{
    takeLock(op.locks);
    if (op.floorProbesAndCalls) {
        for (int s = 0; s < census.statements; ++s)
            probeSignFile(sign);
        replayCalls(census.calls);
    }
    if (op.product)
        op.product(camera, i);
}

// The platform's test hook SENSOR_HOST_WAIT_US=0 cuts the one-second wait
// of the scheme pass that init runs on the caller's thread. Where the
// platform has no such hook, the wait stays and is taken off the time.
bool g_bHostWaitCut = false;

bool hostWaitCut()
{
    setenv("SENSOR_HOST_WAIT_US", "0", 1);
    const auto began = std::chrono::steady_clock::now();
    QuorelTime::wait(QuorelTime(0, 50000));
    return std::chrono::steady_clock::now() - began < std::chrono::milliseconds(25);
}

// The pass wait as a host thread sleeps it here: a second and what a sleep
// overshoots on this machine (0 where the hook cuts it).
double passWaitSeconds()
{
    static double s_seconds = -1;
    if (s_seconds < 0) {
        if (g_bHostWaitCut)
            return s_seconds = 0;
        std::vector<double> over;
        for (int i = 0; i < 21; ++i) {
            const auto began = std::chrono::steady_clock::now();
            QuorelTime::wait(QuorelTime(0, 10000));
            over.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() - 0.01);
        }
        std::sort(over.begin(), over.end());
        s_seconds = 1.0 + over[over.size() / 2];
    }
    return s_seconds;
}

// ---------------------------------------------------------------------------
// Helpers the operations share.

std::vector<KeyVal> parsePairs(const std::string& text)
{
    std::vector<KeyVal> pairs(1024);
    u32 count = 0;
    keyval_str2st(text, pairs.data(), &count, static_cast<u32>(pairs.size()));
    pairs.resize(count);
    return pairs;
}

std::string formatPairs(const std::vector<KeyVal>& pairs)
{
    std::string text;
    char pair[32];
    for (const KeyVal& kv : pairs) {
        snprintf(pair, sizeof(pair), "(%d,%d)", static_cast<int>(kv.key), kv.value);
        text += pair;
    }
    return text;
}

std::vector<KeyVal> currentRow(ISensorController& controller)
{
    std::string text;
    controller.getAllParameters(text);
    return parsePairs(text);
}

// Scheme 1 equal to scheme 0, scheme 2 differing in brightness, scheme 3 in
// every record a value can be found for (the scheme mode stays: in scheme 0
// it would turn automatic switching on). Returns how many records of scheme
// 3 differ and how many the row has.
std::pair<int, int> prepareSchemes(Camera& camera)
{
    static std::map<std::string, std::pair<int, int>> s_prepared;
    const std::string key = cameraKey(camera.setup());
    if (s_prepared.count(key))
        return s_prepared[key];
    ISensorController& c = camera.controller();
    c.setParamScheme(0);
    const std::vector<KeyVal> row = currentRow(c);
    c.setParamScheme(2);
    c.setParameter(KEY_BRIGHTNESS, row[5].key == KEY_BRIGHTNESS ? row[5].value + 1 : 51, true);
    c.setParamScheme(3);
    int differing = 0;
    for (const KeyVal& kv : row) {
        if (kv.key == KEY_SCHEME_MODE)
            continue;
        const s32 v = kv.value;
        const s32 candidates[] = {v + 1, v - 1, v + 2, v - 2, v * 2, v / 2, v + 10, 0, 1};
        for (s32 candidate : candidates) {
            int got = 0;
            if (candidate != v && c.setParameter(static_cast<int>(kv.key), candidate, true) == 0 &&
                c.getParameter(static_cast<int>(kv.key), got) && got == candidate) {
                ++differing;
                break;
            }
        }
    }
    c.setParamScheme(0);
    return s_prepared[key] = std::make_pair(differing, static_cast<int>(row.size()));
}

std::string mergedStyle(Camera& camera)
{
    return readText(camera.root().path("/tmp/merge_style.xml"));
}

std::string parseAndPrint(const std::string& style)
{
    TiXmlDocument doc;
    doc.Parse(style.c_str(), 0, TIXML_ENCODING_UTF8);
    TiXmlPrinter printer;
    doc.Accept(&printer);
    return printer.CStr();
}

// The style and diversity files of a sample machine.
std::pair<std::string, std::string> styleFiles(const std::string& machine)
{
    const std::string style = "/hd1/moduleConfig/sensorConfig/style/";
    const std::string diversity = "/hd1/moduleConfig/sensorConfig/styleDiversity/";
    if (machine == "dome")
        return {style + "Style_dome.xml", diversity + "StyleDiversity_dome.xml"};
    if (machine == "thermal")
        return {style + "Style_Thermal.xml", diversity + "StyleDiversity_Thermal.xml"};
    return {style + "Style.xml", diversity + "StyleDiversity.xml"};
}

int runCommand(const std::string& command)
{
    char shell[] = "/bin/sh";
    char dashC[] = "-c";
    char* argv[] = {shell, dashC, const_cast<char*>(command.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, shell, nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// A whole small file with open, one read and close.
std::string readWhole(const std::string& realPath)
{
    static char s_buffer[1 << 20];
    const int fd = open(realPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    const ssize_t got = read(fd, s_buffer, sizeof(s_buffer));
    close(fd);
    return got > 0 ? std::string(s_buffer, static_cast<size_t>(got)) : std::string();
}

const char* const kLanguageFolder = "/hd1/moduleConfig/sensorConfig/language/";

// The language and common texts beside the language table, as camera paths.
const std::vector<std::string>& languageTexts(Camera& camera)
{
    static std::map<std::string, std::vector<std::string>> s_texts;
    std::vector<std::string>& texts = s_texts[cameraKey(camera.setup())];
    if (texts.empty()) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(camera.root().path(kLanguageFolder), ec)) {
            const std::string name = entry.path().filename().string();
            if (name != "Languages.xml")
                texts.push_back(kLanguageFolder + name);
        }
    }
    return texts;
}

// What init cannot do without: every input file read once, the style, its
// diversity and the language table parsed once and the merge printed once
// to its file, that file and the stamp replaced, the worker started and stopped; on a first start the
// deletion command, and every scheme file saved instead of read.
void initFloor(Camera& camera, bool firstStart)
{
    const Root& root = camera.root();
    const std::pair<std::string, std::string> files = styleFiles(camera.setup().machine);
    u32 schemes = 4;
    getDetailFieldTou32(camera.module().getDetail().c_str(), "max_scheme", &schemes);
    static std::map<std::string, std::string> s_rows;
    std::string& row = s_rows[cameraKey(camera.setup())];
    if (row.empty())
        row = readText(root.path(camera.schemeFile(0)));

    if (firstStart)
        runCommand(resolveCommand(kDeleteCommand));
    benchmark::DoNotOptimize(readWhole(root.path("/mnt/mtd/code/factory_setting/machineinfo.ini")));
    const std::string style = readWhole(root.path(files.first));
    const std::string diversity = readWhole(root.path(files.second));
    TiXmlDocument styleDoc;
    styleDoc.Parse(style.c_str(), 0, TIXML_ENCODING_UTF8);
    TiXmlDocument diversityDoc;
    diversityDoc.Parse(diversity.c_str(), 0, TIXML_ENCODING_UTF8);
    // The UI language table and the texts it lists.
    const std::string languages = readWhole(root.path(kLanguageFolder + std::string("Languages.xml")));
    if (!languages.empty()) {
        TiXmlDocument languageDoc;
        languageDoc.Parse(languages.c_str(), 0, TIXML_ENCODING_UTF8);
        for (const std::string& text : languageTexts(camera))
            benchmark::DoNotOptimize(readWhole(root.path(text)));
    }
    TiXmlPrinter printer;
    styleDoc.Accept(&printer);
    // Every file is replaced whole and synced, the merge file too.
    replaceFile(root.path("/tmp/floor_merge.xml"), std::string(printer.CStr(), printer.Size()));
    for (u32 s = 0; s < schemes; ++s) {
        if (firstStart)
            replaceFile(root.path("/mnt/mtd/code/config_file/floor" + std::to_string(s) + ".cfg"), row);
        else
            fileHolds(root.path(camera.schemeFile(static_cast<int>(s))), row);
    }
    benchmark::DoNotOptimize(readWhole(root.path("/mnt/mtd/code/config_file/ktsversion.cfg")));
    replaceFile(root.path("/mnt/mtd/code/config_file/floor-stamp.cfg"), "1234");
    std::thread worker([] {});
    worker.join();
}

// ---------------------------------------------------------------------------
// The operations.

CameraSetup boxCamera()
{
    return CameraSetup();
}

CameraSetup stoppedCamera(const std::string& machine, int schemes = 0, int styleCopies = 1)
{
    CameraSetup setup;
    setup.machine = machine;
    setup.schemes = schemes;
    setup.styleCopies = styleCopies;
    setup.start = false;
    return setup;
}

// The floor of the style: the merged style parsed and printed by TinyXML alone.
std::function<void(Camera&, int)> styleFloor()
{
    auto style = std::make_shared<std::string>();
    return [style](Camera& c, int) {
        if (style->empty())
            *style = mergedStyle(c);
        benchmark::DoNotOptimize(parseAndPrint(*style));
    };
}

// A fresh operation on the sample box camera, in every sign state.
Operation onBox(const std::string& slug, const std::string& title)
{
    Operation op;
    op.camera = boxCamera();
    op.signs.assign(std::begin(kAllSigns), std::end(kAllSigns));
    op.slug = slug;
    op.title = title;
    op.setup = [](Camera& c) { c.controller().setParamScheme(0); };
    return op;
}

void addSettingOperations()
{
    std::vector<Operation>& ops = operations();
    auto flip = std::make_shared<int>(0);

    Operation op = onBox("setParameter-changed", "setParameter, value changed");
    op.run = [flip](Camera& c) { c.controller().setParameter(KEY_BRIGHTNESS, 60 + (++*flip & 1), true); };
    ops.push_back(op);

    op = onBox("setParameter-unchanged", "setParameter, value unchanged");
    op.setup = [](Camera& c) {
        c.controller().setParamScheme(0);
        c.controller().setParameter(KEY_BRIGHTNESS, 60, true);
    };
    op.run = [](Camera& c) { c.controller().setParameter(KEY_BRIGHTNESS, 60, true); };
    ops.push_back(op);

    op = onBox("setParameters-text", "setParameters, text of 4 changed pairs");
    op.run = [flip](Camera& c) {
        static const std::string s_texts[] = {"(34,60)(2337,40)(2353,45)(2321,55)",
                                              "(34,61)(2337,41)(2353,46)(2321,56)"};
        c.controller().setParameters(s_texts[++*flip & 1], true);
    };
    ops.push_back(op);

    op = onBox("getParameter", "getParameter (key in the row)");
    op.run = [](Camera& c) {
        int value = 0;
        c.controller().getParameter(KEY_BRIGHTNESS, value);
    };
    ops.push_back(op);

    static const std::string s_ids = "(34,2337,2353,2321,2528,2512,16,96,49,50)";
    op = onBox("getParameters-10", "getParameters of 10 ids");
    op.locks = 10;  // getParameter for each id
    op.run = [](Camera& c) {
        std::string out;
        c.controller().getParameters(s_ids, out);
    };
    auto idValues = std::make_shared<std::vector<KeyVal>>();
    op.product = [idValues](Camera& c, int) {
        if (idValues->empty()) {
            std::string out;
            c.controller().getParameters(s_ids, out);
            *idValues = parsePairs(out);
        }
        // The output text, and the print the behaviour makes of it.
        const std::string out = formatPairs(*idValues);
        printf("@@ out_Parameters = %s @@\n", out.c_str());
    };
    ops.push_back(op);

    op = onBox("getAllParameters", "getAllParameters");
    op.run = [](Camera& c) {
        std::string out;
        c.controller().getAllParameters(out);
    };
    auto rowValues = std::make_shared<std::vector<KeyVal>>();
    op.product = [rowValues](Camera& c, int) {
        if (rowValues->empty())
            *rowValues = currentRow(c.controller());
        const std::string out = formatPairs(*rowValues);
        benchmark::DoNotOptimize(out.data());
    };
    ops.push_back(op);

    op = onBox("getUIStyleFile", "getUIStyleFile (floor: TinyXML parse and print of the same style)");
    op.setup = nullptr;
    op.run = [](Camera& c) { benchmark::DoNotOptimize(c.controller().getUIStyleFile()); };
    op.product = styleFloor();
    op.floorProbesAndCalls = false;
    ops.push_back(op);

    // The same against a floor that also makes the probes of its statements
    // and its processor calls: what is left is the fitting.
    op.slug = "getUIStyleFile-probes";
    op.title = "getUIStyleFile (floor: the same parse and print, with its statements' probes and its processor calls)";
    op.product = styleFloor();
    op.floorProbesAndCalls = true;
    ops.push_back(op);
}

void addSchemeOperations()
{
    std::vector<Operation>& ops = operations();
    struct Switch {
        int scheme;
        const char* slug;
        const char* title;
    } switches[] = {
        {1, "switch-0-differ", "scheme switch, no record differs"},
        {2, "switch-1-differs", "scheme switch, 1 record differs"},
        {3, "switch-all-differ", "scheme switch, every record differs"},
    };
    for (const Switch& s : switches) {
        auto there = std::make_shared<int>(0);
        Operation op = onBox(s.slug, s.title);
        // A camera of their own: the other operations change scheme 0.
        op.camera.tag = "schemes";
        op.setup = [there](Camera& c) {
            prepareSchemes(c);
            c.controller().setParamScheme(0);
            *there = 0;
        };
        const int target = s.scheme;
        op.run = [there, target](Camera& c) { c.controller().setParamScheme((++*there & 1) ? target : 0); };
        op.teardown = [](Camera& c) { c.controller().setParamScheme(0); };
        ops.push_back(op);
    }

    auto flip = std::make_shared<int>(0);
    Operation op = onBox("flush-changed", "flush, row changed");
    op.prepare = [flip](Camera& c) { c.controller().setParameter(KEY_BRIGHTNESS, 60 + (++*flip & 1), true); };
    op.run = [](Camera& c) { c.controller().flush(); };
    // The file is read and compared first: a row it already holds is not written.
    op.product = [](Camera& c, int) {
        static const std::string s_bytes = readText(c.root().path(c.schemeFile(0)));
        fileHolds(c.root().path(c.schemeFile(0)), s_bytes);
        replaceFile(c.root().path("/mnt/mtd/code/config_file/floor.cfg"), s_bytes);
    };
    ops.push_back(op);

    op = onBox("flush-unchanged", "flush, row unchanged");
    op.run = [](Camera& c) { c.controller().flush(); };
    op.setup = [](Camera& c) {
        c.controller().setParamScheme(0);
        c.controller().flush();
    };
    op.product = [](Camera& c, int) {
        static const std::string s_bytes = readText(c.root().path(c.schemeFile(0)));
        fileHolds(c.root().path(c.schemeFile(0)), s_bytes);
    };
    ops.push_back(op);
}

Operation initOperation(const CameraSetup& setup, const std::string& slug, const std::string& title)
{
    Operation op;
    op.camera = setup;
    op.slug = slug;
    op.title = title;
    op.passWait = true;
    op.locks = 1;  // the merge file's, which every controller of the process shares
    // Files made once, so that every measured start finds them.
    op.setup = [](Camera& c) {
        if (!pathExists(c.schemeFile(0).c_str())) {
            c.init();
            c.uinit();
        }
    };
    op.run = [](Camera& c) {
        c.init();
        c.uinit();
    };
    op.product = [](Camera& c, int) { initFloor(c, false); };
    return op;
}

void addLifecycleOperations()
{
    std::vector<Operation>& ops = operations();
    for (const char* machine : {"box", "dome", "thermal", "lpr"}) {
        Operation op = initOperation(stoppedCamera(machine), std::string("init-") + machine,
                                     std::string("init+uinit, ") + machine + " (pass wait apart)");
        op.signs.assign(std::begin(kAllSigns), std::end(kAllSigns));
        ops.push_back(op);
    }

    Operation first = initOperation(stoppedCamera("box"), "init-first-start",
                                    "init+uinit, box first start (files made, deletion command)");
    first.signs.assign(std::begin(kAllSigns), std::end(kAllSigns));
    first.setup = nullptr;
    first.prepare = [](Camera& c) { c.forgetFiles(); };
    first.product = [](Camera& c, int) { initFloor(c, true); };
    ops.push_back(first);

    Operation deletion;
    deletion.camera = stoppedCamera("box");
    deletion.camera.tag = "scratch";  // a root of its own: nothing in it is worth keeping
    deletion.slug = "deletion-command";
    deletion.title = "deletion command, sy_system (floor: spawn and wait)";
    deletion.signs = {Sign::Absent};
    deletion.locks = 0;
    deletion.run = [](Camera&) { sy_system(kDeleteCommand, 30); };
    deletion.product = [](Camera&, int) {
        static const std::string s_command = resolveCommand(kDeleteCommand);
        runCommand(s_command);
    };
    ops.push_back(deletion);
}

void addGrowthOperations()
{
    std::vector<Operation>& ops = operations();
    for (int schemes : {1, 16, 64}) {
        Operation op = initOperation(stoppedCamera("box", schemes), "init-schemes-" + std::to_string(schemes),
                                     "init+uinit, box with " + std::to_string(schemes) + " schemes");
        op.signs = {Sign::Absent};
        ops.push_back(op);
    }
    for (int copies : {2, 4}) {
        CameraSetup setup = boxCamera();
        setup.styleCopies = copies;
        Operation op;
        op.camera = setup;
        op.signs = {Sign::Absent};
        op.slug = "getUIStyleFile-" + std::to_string(copies) + "x";
        op.title = "getUIStyleFile, style " + std::to_string(copies) + "x";
        op.run = [](Camera& c) { benchmark::DoNotOptimize(c.controller().getUIStyleFile()); };
        op.product = styleFloor();
        op.floorProbesAndCalls = false;
        ops.push_back(op);

        Operation start = initOperation(stoppedCamera("box", 0, copies), "init-style-" + std::to_string(copies) + "x",
                                        "init+uinit, box style " + std::to_string(copies) + "x");
        start.signs = {Sign::Absent};
        ops.push_back(start);
    }
}

void addOperations()
{
    addSettingOperations();
    addSchemeOperations();
    addLifecycleOperations();
    addGrowthOperations();
}

// ---------------------------------------------------------------------------
// Google Benchmark: "wall/<slug>/<sign>", the operation and its floor run in
// turn, each run timed on its own. The machine is shared: a batch of runs of
// one measured apart from a batch of the other sees another load, while two
// runs a few microseconds apart see the same, and the median of single runs
// leaves out the runs an interrupt or another process cut into. The counters
// ctl_us and floor_us are those medians, less what reading the clock costs.

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double median(std::vector<double>& samples)
{
    if (samples.empty())
        return 0;
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

// What a timed run adds by reading the clock twice.
double clockCost()
{
    static double s_cost = -1;
    if (s_cost < 0) {
        std::vector<double> samples;
        for (int i = 0; i < 10001; ++i) {
            const Clock::time_point began = Clock::now();
            samples.push_back(seconds(Clock::now() - began));
        }
        s_cost = median(samples);
    }
    return s_cost;
}

void registerBenchmarks()
{
    for (const Operation& op : operations()) {
        for (Sign sign : op.signs) {
            const std::string name = "wall/" + op.slug + "/" + signName(sign);
            benchmark::internal::Benchmark* b =
                benchmark::RegisterBenchmark(name.c_str(), [&op, sign](benchmark::State& state) {
                    Camera& camera = cameraFor(op.camera);
                    const std::vector<Census>& census = censusOf(op, camera, sign);
                    if (op.setup)
                        op.setup(camera);
                    const double wait = op.passWait ? passWaitSeconds() : 0;
                    const double overhead = clockCost();
                    std::vector<double> ctl;
                    std::vector<double> floor;
                    int i = 0;
                    for (auto _ : state) {
                        double took[2] = {0, 0};  // ctl, floor
                        // Every other pair the floor goes first: neither always finds what the other left warm.
                        for (int turn = 0; turn < 2; ++turn) {
                            const bool ctlTurn = (turn == 0) == ((i & 1) == 0);
                            if (ctlTurn && op.prepare)
                                op.prepare(camera);
                            const Clock::time_point began = Clock::now();
                            if (ctlTurn)
                                op.run(camera);
                            else
                                runFloor(op, camera, census[i % census.size()], sign, i);
                            const double t = seconds(Clock::now() - began) - overhead - (ctlTurn ? wait : 0);
                            took[ctlTurn ? 0 : 1] = t > 0 ? t : 0;
                        }
                        ctl.push_back(took[0]);
                        floor.push_back(took[1]);
                        state.SetIterationTime(took[0] + took[1]);
                        ++i;
                    }
                    if (op.teardown)
                        op.teardown(camera);
                    state.counters["ctl_us"] = median(ctl) * 1e6;
                    state.counters["floor_us"] = median(floor) * 1e6;
                });
            b->Unit(benchmark::kMicrosecond)->UseManualTime();
            // Without the platform's hook every start waits out a second.
            if (op.passWait && !g_bHostWaitCut)
                b->Iterations(3);
        }
    }
}

// ---------------------------------------------------------------------------
// Regions: N runs of each operation and of its floor between markers that
// strace shows ("bench:begin <what>"), with callgrind collecting only inside.

void mark(const std::string& text)
{
    const std::string line = "bench:" + text + "\n";
    // fd -1: the call fails at once and costs nothing but its trace line.
    ssize_t ignored = write(-1, line.data(), line.size());
    (void)ignored;
}

// Also reports what each operation's run did: "census <slug> <sign>" and,
// per run, the statements and processor calls.
void runRegions(std::ostream& report, Sign sign, int repeat, const std::string& only)
{
    for (const Operation& op : operations()) {
        if (std::find(op.signs.begin(), op.signs.end(), sign) == op.signs.end())
            continue;
        if (!only.empty() && op.slug.find(only) == std::string::npos)
            continue;
        Camera& camera = cameraFor(op.camera);
        const std::vector<Census>& census = censusOf(op, camera, sign);
        report << "census\t" << op.slug << "\t" << signName(sign);
        for (const Census& run : census)
            report << "\t" << run.statements << "\t" << run.calls.size();
        report << std::endl;
        if (op.setup)
            op.setup(camera);
        const std::string what = op.slug + " " + signName(sign);
        // Each start waits out a second where the platform has no hook to cut it.
        const int runs = op.passWait && !g_bHostWaitCut ? std::min(repeat, 3) : repeat;
        // Instrumented only from here to the floor's dump: call counts (how
        // often a style is parsed) would otherwise take in the census too.
        CALLGRIND_START_INSTRUMENTATION;
        CALLGRIND_ZERO_STATS;
        for (int r = 0; r < runs; ++r) {
            if (op.prepare)
                op.prepare(camera);
            mark("begin ctl " + what);
            CALLGRIND_TOGGLE_COLLECT;
            op.run(camera);
            CALLGRIND_TOGGLE_COLLECT;
            mark("end ctl " + what);
        }
        // The request reads the name after the statement that passes it: keep it named.
        const std::string ctlDump = "ctl " + what + " runs " + std::to_string(runs);
        CALLGRIND_DUMP_STATS_AT(ctlDump.c_str());
        for (int r = 0; r < runs; ++r) {
            mark("begin floor " + what);
            CALLGRIND_TOGGLE_COLLECT;
            runFloor(op, camera, census[r % census.size()], sign, r);
            CALLGRIND_TOGGLE_COLLECT;
            mark("end floor " + what);
        }
        const std::string floorDump = "floor " + what + " runs " + std::to_string(runs);
        CALLGRIND_DUMP_STATS_AT(floorDump.c_str());
        CALLGRIND_STOP_INSTRUMENTATION;
        if (op.teardown)
            op.teardown(camera);
    }
}

// ---------------------------------------------------------------------------
// Resident size and the rows' capacity.

void reportResident(std::ostream& out, int controllers)
{
    std::vector<std::unique_ptr<Camera>> cameras;
    for (int i = 0; i < controllers; ++i) {
        CameraSetup setup;
        setup.channel = i + 1;
        cameras.emplace_back(new Camera(setup));
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const struct mallinfo2 heap = mallinfo2();
    out << "resident\t" << controllers << "\t" << usage.ru_maxrss << "\t" << heap.uordblks << "\n";
}

// What the pass wait adds to a start: init+uinit with the hook unset, less
// the same with it (where the platform has no hook, the wait itself).
double passWaitOfInit()
{
    if (!g_bHostWaitCut)
        return passWaitSeconds();
    CameraSetup setup;
    setup.start = false;
    setup.tag = "wait";
    Camera camera(setup);
    camera.select(Sign::Absent);
    auto start = [&camera] {
        const auto began = std::chrono::steady_clock::now();
        camera.init();
        camera.uinit();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    };
    start();  // the first start makes the files
    unsetenv("SENSOR_HOST_WAIT_US");
    const double waited = start();
    setenv("SENSOR_HOST_WAIT_US", "0", 1);
    return waited - start();
}

int countSettings(const TiXmlElement* element)
{
    if (!element)
        return 0;
    int count = element->Attribute("id") && element->Attribute("value") ? 1 : 0;
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        count += countSettings(child);
    return count;
}

void reportFacts(std::ostream& out)
{
    for (int copies : {1, 2, 4}) {
        CameraSetup setup;
        setup.styleCopies = copies;
        Camera camera(setup);
        camera.select(Sign::Absent);
        TiXmlDocument doc;
        doc.Parse(camera.controller().getUIStyleFile().c_str(), 0, TIXML_ENCODING_UTF8);
        const int settings = countSettings(doc.RootElement());
        const int rows = static_cast<int>(currentRow(camera.controller()).size());
        const std::string log = readText(camera.root().path("/mnt/mtd/log/SensorError.log"));
        // The report that counts and names the settings no row holds.
        const bool reported = log.find("are in no row: ids") != std::string::npos;
        out << "style\t" << copies << "\t" << settings << "\t" << rows << "\t" << (reported ? "yes" : "no") << "\n";
        if (copies == 1) {
            const std::pair<int, int> differing = prepareSchemes(camera);
            out << "differing\t" << differing.first << "\t" << differing.second << "\n";
        }
    }
    out << "passwait\t" << passWaitOfInit() << "\t" << (g_bHostWaitCut ? "cut" : "kept") << "\n";
}

int usage(std::ostream& out)
{
    out << "usage: bench_controller [Google Benchmark flags]\n"
           "       bench_controller --regions absent|level1|level7 [--repeat N] [--only TEXT]\n"
           "       bench_controller --list | --resident N | --facts\n"
           "scripts/bench runs it and prints the table.\n";
    return 2;
}

bool parseSign(const std::string& text, Sign& sign)
{
    for (Sign s : kAllSigns) {
        if (text == signName(s)) {
            sign = s;
            return true;
        }
    }
    return false;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv)
{
    using namespace bench;
    // The library prints at level 7; the report goes where standard output was.
    const int reportFd = silenceStandardOutput();
    __gnu_cxx::stdio_filebuf<char> reportBuf(reportFd, std::ios::out);
    std::ostream report(&reportBuf);
    // Sleeps end when asked: the pass wait of init is then one second and a little.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    g_bHostWaitCut = hostWaitCut();

    addOperations();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h"))
        return usage(report);
    if (!args.empty() && args[0] == "--list") {
        for (const Operation& op : operations()) {
            report << op.slug << "\t" << op.title << "\t";
            for (Sign sign : op.signs)
                report << signName(sign) << " ";
            report << "\n";
        }
        return 0;
    }
    if (args.size() == 2 && args[0] == "--resident") {
        reportResident(report, atoi(args[1].c_str()));
        return 0;
    }
    if (!args.empty() && args[0] == "--facts") {
        reportFacts(report);
        return 0;
    }
    if (!args.empty() && args[0] == "--regions") {
        Sign sign = Sign::Absent;
        int repeat = 20;
        std::string only;
        if (args.size() < 2 || !parseSign(args[1], sign))
            return usage(std::cerr);
        for (size_t i = 2; i + 1 < args.size(); i += 2) {
            if (args[i] == "--repeat")
                repeat = atoi(args[i + 1].c_str());
            else if (args[i] == "--only")
                only = args[i + 1];
            else
                return usage(std::cerr);
        }
        runRegions(report, sign, repeat > 0 ? repeat : 1, only);
        return 0;
    }

    registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::ConsoleReporter console;
    console.SetOutputStream(&report);
    console.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&console);
    benchmark::Shutdown();
    return 0;
}
