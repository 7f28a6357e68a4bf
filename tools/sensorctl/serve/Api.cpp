/*
 * Answers requests with JSON by reading the live device, running the tool's own commands for their
 * data, or changing settings through the same function the command line uses. Input that breaks a
 * rule becomes an HttpError 400, and a refusal by the library or processor a 500. Changes to
 * settings and to the simulator are also published as events, carrying the origin of the request
 * so that a page can recognise its own. Each settings answer includes whether the scheme still
 * differs from its file.
 */
#include "serve/Api.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <map>

#include "cli/ParseValues.h"
#include "device/Languages.h"
#include "device/Pictures.h"
#include "device/Processor.h"
#include "device/SetSettings.h"
#include "sensorcontroller/platform/KTDeviceTime.h"
#include "serve/ApiInput.h"

namespace sensorctl {

Api::Api(LiveDevice& device, CommandRunner run) : m_device(device), m_run(std::move(run)) {}

json Api::device()
{
    Session& session = m_device.session();
    Device& device = session.device();
    json channels = json::array();
    for (const ChannelInfo& info : device.channels()) {
        const sensorpicture::Format picture = pictureFormat(info);
        // Schemes count from 0, so the count is also the number of the factory set that follows
        // them: with 4 schemes, 0 to 3 can be saved and 4 is the factory set.
        channels.push_back({{"number", info.number},
                            {"width", picture.width},
                            {"height", picture.height},
                            {"schemes", info.schemeCount},
                            {"factory_scheme", info.schemeCount},
                            {"module_id", info.module.getModuleId()},
                            {"parameters", info.module.getParameters()},
                            {"detail", info.module.getDetail()}});
    }
    json languages = json::array();
    for (const Language& language : listLanguages(device.folder()))
        languages.push_back({{"id", language.id}, {"name", language.name}, {"code", language.code}});
    return {{"profile", device.profile().name},
            {"description", device.profile().description},
            {"hardware_model", device.machine().getHardwareModel()},
            {"version", SENSORCTL_VERSION},
            {"processor", Processor::current().name()},
            {"simulator", Processor::current().simulated()},
            {"channels", channels},
            {"languages", languages}};
}

json Api::status(Channel& channel)
{
    Session& session = m_device.session();
    json out = {{"channel", channel.info().number}};
    // The parts are merged into one object in this order, so where two share a member name the
    // later one wins; the live state therefore overrides what the commands reported.
    out.update(dataOf(m_run, "scheme", session));
    out.update(dataOf(m_run, "mode", session));
    out.update(m_device.liveState(channel));
    // Null on a real processor, so the member is present either way and a client can test its
    // value.
    out["simulator"] = Processor::current().simulated() ? simulator() : json(nullptr);
    out["unsaved"] = session.device().unsaved(channel);
    return out;
}

json Api::style(Channel& channel)
{
    json data = dataOf(m_run, "style", m_device.session());
    // The command supplies the layout of the page, while the values come from the channel's
    // current row and are joined to it by key.
    std::map<u32, s32> row = channel.currentValues();
    int scheme = channel.currentScheme();
    for (json& tab : data["tabs"])
        for (json& setting : tab["settings"]) {
            u32 key = setting["key"].get<u32>();
            auto value = row.find(key);
            // A key without an entry in the row gives null, which a page can tell from a real
            // value of 0.
            setting["value"] = value == row.end() ? json(nullptr) : json(value->second);
            // Only scheme 0's scheme mode switches schemes: another scheme's
            // page shows that one, not its own, which has no effect.
            if (key == KEY_SCHEME_MODE && scheme != 0)
                setting["decided_by"] = {{"scheme", 0}, {"value", channel.schemeMode()}};
        }
    data.erase("xml");
    // A hand-edited style's faults, so that the page says what it shows
    // otherwise than the files say, or leaves out.
    return {{"channel", channel.info().number}, {"scheme", scheme}, {"tabs", data["tabs"]},
            {"findings", channel.styleFindings()}};
}

json Api::setSettings(Channel& channel, const json& body, const std::string& origin)
{
    if (body.empty() || body.size() > kMaxSettings)
        throw HttpError(400, "the body names the settings to change, 1 to " + std::to_string(kMaxSettings) +
                                 " of them: {\"brightness\": 60, \"exposure_mode\": \"manual\"}");
    // This first pass only turns names into keys. They are collected before any value is checked,
    // so that a refusal can already answer with what the device holds for every setting named.
    std::vector<u32> keys;
    for (auto& member : body.items()) {
        SettingRef setting = settingOf(channel, member.key(), true);
        settingValueWord(setting, member.value());
        keys.push_back(setting.key);
    }
    // Everything is checked before the first value is sent; a value the
    // page does not allow is the client's, answered with what the device holds.
    std::vector<Assignment> assignments;
    try {
        for (auto& member : body.items()) {
            const json& value = member.value();
            const std::string& name = member.key();
            // Text goes to the overload that parses numbers and item labels, and a JSON number
            // straight to the integer one. Both end in the same check of the value.
            assignments.push_back(value.is_string()
                                      ? assignmentOf(channel.names(), name, textOf(value, name))
                                      : assignmentOf(channel.names(), name, integerOf(value, name)));
        }
    } catch (const UsageError& e) {
        throw HttpError(400, e.what(), {{"values", valuesOf(channel, keys)}});
    }
    Result result;
    try {
        // The qualifier is needed, since this method hides the free function of the same name. A
        // UsageError can still come from here although each value passed alone: the scheme's time
        // window is judged with all the changes taken together, before any is sent.
        result = sensorctl::setSettings(m_device.session(), channel, assignments);
    } catch (const UsageError& e) {
        throw HttpError(400, e.what(), {{"values", valuesOf(channel, keys)}});
    } catch (const LibraryError& e) {
        // Turned into an ordinary refused result instead of being thrown on, so the client still
        // gets the current values and the event still goes out before the 500.
        result = Result();
        result.status = kRefused;
        result.error = e.what();
    }
    json out = result.data.is_object() ? std::move(result.data) : json::object();
    json values = valuesOf(channel, keys);
    // Filled before the loop below overwrites values with the processor's corrections. The
    // comparison with the scheme's file needs what the library holds: if the library keeps 60 and
    // the processor took 58, the page shows 58 while held says 60.
    std::map<u32, s32> held;  // what the library holds now, as the row has it
    for (u32 key : keys) {
        const json& value = values[std::to_string(key)];
        if (value.is_number_integer())
            held[key] = value.get<s32>();
    }
    // What the processor took, where it was read back, is what the page shows.
    if (out.contains("applied"))
        for (const json& applied : out["applied"])
            values[std::to_string(applied["key"].get<u32>())] = applied["value"];
    out["values"] = std::move(values);
    out["unsaved"] = m_device.session().device().unsavedAfter(channel, held);
    // Published before the status is looked at, because a refusal does not undo what came before
    // it. If the second of three settings is refused, the first is applied, the third is never
    // sent, and the other pages must still learn of the first.
    m_device.events().publish("settings", {{"channel", channel.info().number},
                                           {"values", out["values"]},
                                           {"origin", origin},
                                           {"unsaved", out["unsaved"]}});
    if (result.status != kOk)
        throw HttpError(500, result.error, out);
    return out;
}

// A button's first press: set to 1 on the road every setting takes.
json Api::press(Channel& channel, const SettingRef& setting)
{
    Result result;
    try {
        // The key is passed as text because assignmentOf() resolves a name, a label or a key.
        // Unlike setSettings(), this publishes nothing, so telling the pages is left to the
        // caller.
        result = sensorctl::setSettings(m_device.session(), channel,
                                        {assignmentOf(channel.names(), std::to_string(setting.key), 1)});
    } catch (const UsageError& e) {
        throw HttpError(400, e.what());
    } catch (const LibraryError& e) {
        throw HttpError(500, e.what());
    }
    if (result.status != kOk)
        throw HttpError(500, result.error, result.data);
    return result.data;
}

// Tells every page what a request changed and answers with the same.
json Api::changed(Channel& channel, const char* event, json data, const std::string& origin)
{
    // Whether the scheme now differs from its file goes with every change.
    const bool unsaved = m_device.session().device().unsaved(channel);
    // data is a copy owned by this method, so the flag can be added here and reaches both the
    // event and the answer.
    if (data.is_object())
        data["unsaved"] = unsaved;
    // An event must be an object to carry channel and origin, so an array or plain value is
    // wrapped under "result". The client still gets that value back unwrapped, and without the
    // unsaved flag.
    json told = data.is_object() ? data : json{{"result", data}, {"unsaved", unsaved}};
    told["channel"] = channel.info().number;
    told["origin"] = origin;
    m_device.events().publish(event, told);
    return data;
}

json Api::simulator()
{
    simulated();
    const int clock = simulatedMinuteOfDay();
    char text[16] = "";
    // A negative minute means that no clock is simulated, and the answer then has null. Otherwise
    // minute 1230 gives 1230 / 60 = 20 and 1230 % 60 = 30, so "20:30".
    if (clock >= 0)
        snprintf(text, sizeof(text), "%02d:%02d", clock / 60, clock % 60);
    return {{"light", m_light}, {"clock", clock >= 0 ? json(text) : json(nullptr)}};
}

json Api::setSimulator(const json& body, const std::string& origin)
{
    simulated();
    onlyMembers(body, {"light", "clock"});
    if (body.empty())
        throw HttpError(400,
                        "the body sets \"light\" (0 to 100000) or \"clock\" (\"HH:MM\", or \"\" for the real time)");
    try {
        if (body.contains("light")) {
            // The number is turned back into text so that the same parser, with the same limits,
            // decides as for a typed light level.
            int light = parseLightLevel(std::to_string(integerOf(body["light"], "light")), "light");
            // The light is one value for the whole device, so every channel gets it. Channel
            // numbers start at 1 and the simulator's index at 0.
            for (const ChannelInfo& info : m_device.session().device().channels())
                simulated().setLightLevel(info.number - 1, light);
            m_light = light;
        }
        if (body.contains("clock")) {
            std::string clock = textOf(body["clock"], "clock");
            // An empty string goes back to the real time; other text must parse as a clock time.
            setSimulatedClock(clock.empty() ? CLOCK_REAL : parseClockMinutes(clock, "clock"));
        }
    } catch (const UsageError& e) {
        throw HttpError(400, e.what());
    }
    // Read back instead of echoing the body, so the answer holds both light and clock even when
    // only one was set. The origin goes into a separate copy and stays out of the answer.
    json now = simulator();
    json told = now;
    told["origin"] = origin;
    m_device.events().publish("sim", told);
    return now;
}

json Api::fault(Channel& channel, const json& body)
{
    simulated();
    onlyMembers(body, {"setting", "result", "delay_ms", "times"});
    const json& named = required(body, "setting");
    // The setting may be given as a string or as another JSON value, which is first turned into a
    // word; both are then resolved alike.
    SettingRef setting = settingOf(channel, named.is_string() ? named.get<std::string>() : valueWord(named, "setting"),
                                   false);
    // A fault fires only on a key whose set the library really sends to the
    // processor on this channel: the catalogue's route, not a copy of it.
    const int number = channel.info().number;
    if (!setting.map || getSensorKeyRoute(setting.key, number) != SENSOR_ROUTE_PROCESSOR)
        throw HttpError(400, setting.title() + " is never sent to the processor" +
                                 (setting.map && getSensorKeyRoute(setting.key, number) == SENSOR_ROUTE_VIDEO_ONLY
                                      ? " (the video side alone hears it on this channel)"
                                      : ""));
    // Left out, it means a single firing. Zero is rejected because such a fault would never fire,
    // and -1 is the one negative number accepted.
    int times = body.contains("times") ? integerOf(body["times"], "times") : 1;
    if (times == 0 || times < -1 || times > 1000)
        throw HttpError(400, "times is 1 to 1000 (or -1: every time)");
    // Asked for this channel's number, as the fault must be armed on the very command that is sent
    // there.
    const u32 sent = setting.commandOn(number);
    json out = {{"channel", number}, {"key", setting.key}, {"command", sent}, {"times", times}};
    int command = static_cast<int>(sent);
    // A slow set: the processor takes the value, late, as a lens reset or a
    // sensor mode change does; the device is busy for others meanwhile.
    if (body.contains("delay_ms")) {
        int delay = integerOf(body["delay_ms"], "delay_ms");
        // Delay and refusal exclude each other: a delayed set still succeeds, so a result code
        // beside it would contradict it. The bounds allow from one millisecond to one minute.
        if (body.contains("result") || delay < 1 || delay > 60000)
            throw HttpError(400, "delay_ms is 1 to 60000, and a slow set is not also refused");
        simulated().injectDelay(channel.processorChannel(), command, IA_CMD_OPT_SET, delay, times);
        out["delay_ms"] = delay;
        return out;
    }
    int result = body.contains("result") ? integerOf(body["result"], "result") : sensordll_sim::kErrNotAllowed;
    // A result of 0 is how a successful call looks, and setSettings() counts only other codes as
    // refusals, so 0 could not stand for a failure.
    if (result == 0)
        throw HttpError(400, "result must not be 0 (a refusal's code; delay_ms makes a set slow instead)");
    simulated().injectFailure(channel.processorChannel(), command, IA_CMD_OPT_SET, result, times);
    out["result"] = result;
    return out;
}

json Api::calls(const HttpRequest& req)
{
    CallLog& log = m_device.session().device().calls();
    size_t end = log.mark();
    // Without "since" the answer starts at most 100 calls back: an end of 250 starts at 150. An
    // end of 40 starts at 0, where the bare unsigned subtraction would wrap round to a huge
    // number.
    size_t since = end > 100 ? end - 100 : 0;
    if (req.hasParam("since")) {
        std::string text = req.param("since");
        // Digits alone are accepted, so a sign is refused here and a negative number never reaches
        // the conversion to size_t.
        if (!isDigits(text))
            throw HttpError(400, "since must be a number from an earlier answer's \"next\"");
        since = static_cast<size_t>(atol(text.c_str()));
    }
    json calls = json::array();
    for (const CallEvent& event : log.since(since)) {
        // A long log is handed out in pieces: "next" moves on by the calls really sent, so a
        // client that passes it back continues where this answer stopped. From 150 with 30 calls
        // sent it is 180. A "since" beyond the end comes back as the end.
        if (calls.size() == kMaxCalls)
            break;
        json entry = callJson(event);
        entry["text"] = describeCall(event);
        calls.push_back(entry);
    }
    // The video notifications are the tool's own; only the simulator logs
    // the processor's calls.
    return {{"next", std::min(end, since + calls.size())},
            {"processor_calls", Processor::current().simulated()},
            {"calls", calls}};
}

}  // namespace sensorctl
