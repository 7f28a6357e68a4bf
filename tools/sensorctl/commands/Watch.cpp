#include "commands/Watch.h"

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <sstream>
#include <thread>

#include <CLI/CLI.hpp>

#include "cli/ParseValues.h"
#include "device/Processor.h"
#include "device/SwitchHistory.h"

#include "sensorcontroller/platform/KTDeviceTime.h"

namespace sensorctl {
namespace {

using Clock = std::chrono::steady_clock;

// Seconds on a clock that never goes back, whatever SENSOR_CLOCK says.
double steadySeconds()
{
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// FROM:TO:SECONDS, and further TO:SECONDS legs: 100:5:20:100:20 is dusk
// and dawn in 40 seconds. The level moves in a straight line along each leg.
struct LightRamp {
    int from = 0;
    std::vector<std::pair<int, double>> legs;  // (level reached, seconds it takes)

    int levelAt(double elapsed) const
    {
        int start = from;
        for (const auto& [to, seconds] : legs) {
            if (elapsed < seconds)
                return static_cast<int>(start + (to - start) * (elapsed / seconds));
            elapsed -= seconds;
            start = to;
        }
        return start;
    }
    int last() const { return legs.empty() ? from : legs.back().first; }
};

LightRamp parseRamp(const std::string& text)
{
    const std::string usage = "--light-ramp wants FROM:TO:SECONDS[:TO:SECONDS...], not '" + text + "'";
    std::vector<std::string> parts;
    std::istringstream fields(text);
    std::string field;
    while (std::getline(fields, field, ':'))
        parts.push_back(field);
    if (parts.size() < 3 || parts.size() % 2 == 0 || text.back() == ':')
        throw UsageError(usage);
    LightRamp ramp;
    ramp.from = parseLightLevel(parts[0], "--light-ramp");
    for (size_t i = 1; i + 1 < parts.size(); i += 2) {
        int to = parseLightLevel(parts[i], "--light-ramp");
        char* end = nullptr;
        double seconds = strtod(parts[i + 1].c_str(), &end);
        if (parts[i + 1].empty() || *end != '\0' || !(seconds > 0) || seconds > 1e6)
            throw UsageError("--light-ramp: SECONDS must be above 0, not '" + parts[i + 1] + "'");
        ramp.legs.emplace_back(to, seconds);
    }
    return ramp;
}

// "600", "0.5": the speed as the user gave it.
std::string speedText(double speed)
{
    char text[32] = "";
    snprintf(text, sizeof(text), "%g", speed);
    return text;
}

std::string clockText(int minutes)
{
    char text[8];
    snprintf(text, sizeof(text), "%02d:%02d", (minutes / 60) % 24, minutes % 60);
    return text;
}

// The local time's minute of the day as the controller sees it (so under
// SENSOR_CLOCK the stamps are the hour the schedule follows).
int nowMinutes()
{
    u16 fields[KTDeviceTime::FIELD_COUNT] = {};
    if (!KTDeviceTime::getCurrentTime(fields))
        return 0;
    return fields[KTDeviceTime::HOUR] * 60 + fields[KTDeviceTime::MINUTE];
}

}  // namespace

Result runWatch(Session& session, const WatchOptions& options)
{
    if (!options.words.empty())
        throw UsageError("usage: watch [--clock HH:MM] [--speed N] [--light LEVEL | --light-ramp FROM:TO:SECONDS]");
    bool simulatedClock = !options.clock.empty() || options.speed != 1;
    int startMinutes = options.clock.empty() ? nowMinutes() : parseClockMinutes(options.clock, "--clock");
    if (!(options.speed > 0))
        throw UsageError("--speed must be above 0");
    bool hasLight = !options.light.empty(), hasRamp = !options.lightRamp.empty();
    if (hasLight && hasRamp)
        throw UsageError("give --light or --light-ramp, not both");
    int light = hasLight ? parseLightLevel(options.light, "--light") : 0;
    LightRamp ramp = hasRamp ? parseRamp(options.lightRamp) : LightRamp();
    if ((hasLight || hasRamp) && !Processor::current().simulated())
        throw UsageError(std::string(hasLight ? "--light" : "--light-ramp") + " needs the simulated light: " +
                         Processor::current().absentBecause());

    Channel& channel = session.channel();
    Output& out = session.out();
    CallLog& log = session.device().calls();
    int processorChannel = channel.processorChannel();
    const Processor& lights = Processor::current();
    const int clockRestore = ::simulatedClock();

    auto simulatedSeconds = [&](double realSeconds) { return startMinutes * 60.0 + realSeconds * options.speed; };
    auto setClock = [&](double realSeconds) {
        if (simulatedClock)
            setSimulatedClock(static_cast<int>(simulatedSeconds(realSeconds) / 60) % CLOCK_MINUTES_PER_DAY);
    };
    auto stamp = [&](double realSeconds) {
        if (simulatedClock)
            return "[" + clockText(static_cast<int>(simulatedSeconds(realSeconds) / 60)) + "]";
        return "[" + clockText(nowMinutes()) + "]";
    };
    auto emit = [&](const json& event, const std::string& text) {
        if (out.json())
            out.line(event.dump());
        else
            out.line(text);
        out.flush();
    };

    int appliedLight = hasRamp ? ramp.from : light, shownLight = appliedLight;
    // The ramp's later steps go to the same channel: the first answers for them.
    if ((hasLight || hasRamp) && !lights.setLightLevel(processorChannel, appliedLight))
        throw LibraryError("setLightLevel refused processor channel " + std::to_string(processorChannel) +
                           ": the simulator has no light there");
    setClock(0);

    int scheme = channel.currentScheme();
    int mode = 1;
    channel.controller().getParamMode(mode);
    if (!out.json())
        out.line(out.bold("watching " + session.profile().name + " channel " + std::to_string(channel.info().number)) +
                 ", scheme " + std::to_string(scheme) + ", automatic switching " + (mode ? "on" : "off") +
                 (options.duration > 0 ? "" : "; Ctrl-C ends"));

    // The count warns of hunting, which wears the IR-cut filter, so it runs
    // in the camera's hour. On the real clock that hour spans the session:
    // a shell's dusk watch and dawn watch are two switches of one hour. A
    // faster clock's hour is the watch's own (at --speed 60 a day passes in
    // 24 minutes, and the next watch's --clock may set it back): such a watch
    // counts only its own switches, and keeps them out of the session's
    // count, where a fast day would look like hunting.
    bool ownHour = options.speed != 1;
    SwitchHistory watchSwitches;
    SwitchHistory& switches = ownHour ? watchSwitches : session.realClockSwitches(channel.info().number);
    auto switchTime = [&](double elapsed) { return ownHour ? simulatedSeconds(elapsed) : steadySeconds(); };

    size_t mark = log.mark();
    size_t switchCount = 0, recordCount = 0;
    Clock::time_point begin = Clock::now();
    for (;;) {
        double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
        setClock(elapsed);
        if (hasRamp) {
            int level = ramp.levelAt(elapsed);
            if (level != appliedLight) {
                lights.setLightLevel(processorChannel, level);
                appliedLight = level;
                if (abs(level - shownLight) >= 20 || level == ramp.last()) {
                    emit({{"event", "light"}, {"level", level}}, out.dim(stamp(elapsed) + " light " + std::to_string(level)));
                    shownLight = level;
                }
            }
        }

        int now = channel.currentScheme();
        if (now != scheme) {
            SwitchHistory::Note note = switches.record(switchTime(elapsed));
            ++switchCount;
            emit({{"event", "switch"}, {"from", scheme}, {"to", now}, {"last_hour", note.lastHour}},
                 stamp(elapsed) + " " + out.bold("scheme " + std::to_string(scheme) + " -> " + std::to_string(now)) +
                     " (automatic; " + std::to_string(note.lastHour) + " in the last hour)");
            if (note.warn)
                emit({{"event", "hunting"}, {"last_hour", note.lastHour}},
                     out.warn("warning:") + " " + SwitchHistory::huntingWarning(note.lastHour));
            scheme = now;
        }
        for (const CallEvent& event : log.since(mark)) {
            ++mark;
            bool record = event.kind == CallEvent::Kind::Video || event.option == IA_CMD_OPT_SET;
            if (!record)
                continue;
            ++recordCount;
            json entry = callJson(event);
            entry["event"] = "record";
            emit(entry, "  " + stamp(elapsed) + " " + describeCall(event));
        }

        if (interrupted() || (options.duration > 0 && elapsed >= options.duration))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (interrupted() && !out.json())
        out.line("");  // past the terminal's echo of Ctrl-C
    clearInterrupt();
    if (simulatedClock)
        setSimulatedClock(clockRestore);

    double end = std::chrono::duration<double>(Clock::now() - begin).count();
    size_t lastHour = switches.lastHour(switchTime(end));
    // One event a line, the summary too, so that a script reads JSON lines.
    json summary = {{"event", "end"},
                    {"switches", switchCount},
                    {"last_hour", lastHour},
                    {"records", recordCount},
                    {"scheme", channel.currentScheme()},
                    {"hour", ownHour ? "simulated" : "real"}};
    auto counted = [](size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    emit(summary, counted(switchCount, "automatic switch", "automatic switches") + ", " +
                      counted(recordCount, "record", "records") + " sent (" + std::to_string(lastHour) +
                      (ownHour ? " in the last simulated hour, the clock at " + speedText(options.speed) +
                                     " times the real speed"
                               : std::string(" in the last hour")) +
                      "); now scheme " + std::to_string(channel.currentScheme()));
    Result result;
    return result;
}

BoundCommand setupWatch(CLI::App& sub)
{
    auto options = std::make_shared<WatchOptions>();
    sub.add_option("--clock", options->clock, "start the simulated clock at HH:MM");
    sub.add_option("--speed", options->speed, "the simulated clock runs N times faster (from --clock, or from now)")
        ->check(CLI::Range(0.0, 100000.0));
    sub.add_option("--light", options->light, "the simulated light level");
    sub.add_option("--light-ramp", options->lightRamp,
                   "FROM:TO:SECONDS[:TO:SECONDS...]: move the light level, leg by leg (100:5:20:100:20: dusk and dawn)");
    sub.add_option("--duration", options->duration, "stop after SECONDS (default: at Ctrl-C)")
        ->check(CLI::Range(0.0, 1e7));
    return bindRun(options, runWatch);
}

}  // namespace sensorctl
