#include "serve/Api.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <initializer_list>
#include <map>

#include "commands/Commands.h"
#include "device/Languages.h"
#include "device/Pictures.h"
#include "commands/Watch.h"
#include "sensorcontroller/platform/KTDeviceTime.h"
#include "sensorcontroller/sim/SensorDllSim.h"

namespace sensorctl {
namespace {

using httplib::Request;
using httplib::Response;

// Longest name or text value a request may carry; no setting or item label
// comes near it.
const size_t kMaxText = 80;
// Most settings one request may change.
const size_t kMaxSettings = 256;
// Most calls one /api/calls answer holds.
const size_t kMaxCalls = 500;

// --- What a request carries ---------------------------------------------------

bool isDigits(const std::string& text)
{
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return isdigit(static_cast<unsigned char>(c)) != 0; });
}

// ?channel=N; 0 when absent (the first channel).
int channelOf(const Request& req)
{
    if (!req.has_param("channel"))
        return 0;
    std::string text = req.get_param_value("channel");
    if (!isDigits(text) || atoi(text.c_str()) < 1)
        throw HttpError(400, "channel must be a channel number, not '" + text.substr(0, kMaxText) + "'");
    return atoi(text.c_str());
}

json bodyOf(const Request& req)
{
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded())
        throw HttpError(400, "the body is not JSON");
    if (!body.is_object())
        throw HttpError(400, "the body must be a JSON object");
    return body;
}

void onlyMembers(const json& body, std::initializer_list<const char*> allowed)
{
    for (auto& member : body.items()) {
        auto named = [&](const char* name) { return member.key() == name; };
        bool known = std::any_of(allowed.begin(), allowed.end(), named);
        if (known)
            continue;
        std::string names;
        for (const char* name : allowed)
            names += (names.empty() ? "" : ", ") + std::string(name);
        throw HttpError(400, "unknown member '" + member.key().substr(0, kMaxText) + "' (allowed: " +
                                 (names.empty() ? "none" : names) + ")");
    }
}

// A whole number that fits a setting's 32 bits; bool, fractions and
// numbers past the range are refused.
s32 integerOf(const json& value, const std::string& what)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() ? value.get<uint64_t>() <= INT32_MAX
                                       : value.get<int64_t>() >= INT32_MIN && value.get<int64_t>() <= INT32_MAX)
            return static_cast<s32>(value.get<int64_t>());
    }
    throw HttpError(400, what + " must be a whole number from " + std::to_string(INT32_MIN) + " to " +
                             std::to_string(INT32_MAX) + ", not " + jsonText(value).substr(0, kMaxText));
}

std::string textOf(const json& value, const std::string& what)
{
    if (!value.is_string())
        throw HttpError(400, what + " must be a text, not " + jsonText(value).substr(0, kMaxText));
    const std::string& text = value.get_ref<const std::string&>();
    auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; };
    if (text.size() > kMaxText || std::any_of(text.begin(), text.end(), control))
        throw HttpError(400, what + " must be a short text on one line");
    return text;
}

const json& required(const json& body, const char* name)
{
    auto it = body.find(name);
    if (it == body.end())
        throw HttpError(400, std::string("the body needs '") + name + "'");
    return *it;
}

// The client's own id (X-Client-Id), which the events it causes carry, so
// that a page can tell its own changes from another's.
std::string originOf(const Request& req)
{
    std::string id = req.get_header_value("X-Client-Id");
    auto plainChar = [](char c) { return isalnum(static_cast<unsigned char>(c)) || c == '-'; };
    bool plain = id.size() <= 64 && std::all_of(id.begin(), id.end(), plainChar);
    return plain ? id : "";
}

// --- The tool's commands ----------------------------------------------------

// A command's answer, errors included: the status and message that
// runCommand would print, with the data it had.
struct ToolAnswer {
    int status = kOk;
    std::string error;
    Result result;
};

ToolAnswer runTool(Session& session, const char* name, std::vector<std::string> words = {})
{
    const auto& table = commands();
    auto command = std::find_if(table.begin(), table.end(),
                                [&](const Command& c) { return std::string(c.name) == name; });
    if (command == table.end())
        throw std::logic_error(std::string("no command ") + name);
    CommandArgs args;
    args.words = std::move(words);
    ToolAnswer answer;
    try {
        answer.result = command->run(session, args);
        answer.status = answer.result.status;
        answer.error = answer.result.error;
    } catch (const UsageError& e) {
        answer.status = kBadInput;
        answer.error = e.what();
    } catch (const LibraryError& e) {
        answer.status = kRefused;
        answer.error = e.what();
    }
    return answer;
}

// Bad input is the client's (400); anything the library or the processor
// refused or failed is the device's (500).
[[noreturn]] void fail(const ToolAnswer& answer, json detail = json())
{
    throw HttpError(answer.status == kBadInput ? 400 : 500, answer.error, std::move(detail));
}

json dataOf(const char* name, Session& session, std::vector<std::string> words = {})
{
    ToolAnswer answer = runTool(session, name, std::move(words));
    if (answer.status != kOk)
        fail(answer, answer.result.data.is_object() ? answer.result.data : json());
    return answer.result.data;
}

// A setting of this channel by name, page label or key; 404 otherwise.
SettingRef settingOf(Channel& channel, const std::string& name, bool settable)
{
    std::string text = textOf(json(name), "a setting's name");
    try {
        return settable ? channel.names().resolveSettable(text) : channel.names().resolve(text);
    } catch (const UsageError& e) {
        throw HttpError(404, e.what());
    }
}

// {"34": 60, ...}: what the current scheme holds for these keys now.
json valuesOf(Channel& channel, const std::vector<u32>& keys)
{
    json values = json::object();
    for (u32 key : keys) {
        int value = 0;
        values[std::to_string(key)] = channel.controller().getParameter(static_cast<int>(key), value) ? json(value)
                                                                                                        : json(nullptr);
    }
    return values;
}

std::string valueWord(const json& value, const std::string& what)
{
    return value.is_string() ? textOf(value, what) : std::to_string(integerOf(value, what));
}

}  // namespace

Api::Api(LiveDevice& device) : m_device(device) {}

json Api::device()
{
    Session& session = m_device.session();
    Device& device = session.device();
    json channels = json::array();
    for (const ChannelInfo& info : device.channels()) {
        const sensorpicture::Format picture = pictureFormat(info);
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
            {"simulator", true},
            {"channels", channels},
            {"languages", languages}};
}

json Api::status(Channel& channel)
{
    Session& session = m_device.session();
    json out = {{"channel", channel.info().number}};
    out.update(dataOf("scheme", session));
    out.update(dataOf("mode", session));
    out.update(m_device.liveState(channel));
    out["simulator"] = simulator();
    return out;
}

json Api::style(Channel& channel)
{
    json data = dataOf("style", m_device.session());
    std::map<u32, s32> row = channel.currentValues();
    int scheme = channel.currentScheme();
    for (json& tab : data["tabs"])
        for (json& setting : tab["settings"]) {
            u32 key = setting["key"].get<u32>();
            auto value = row.find(key);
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
    std::vector<std::string> words;
    std::vector<u32> keys;
    for (auto& member : body.items()) {
        SettingRef setting = settingOf(channel, member.key(), true);
        words.push_back(std::to_string(setting.key) + "=" + valueWord(member.value(), setting.title()));
        keys.push_back(setting.key);
    }
    ToolAnswer answer = runTool(m_device.session(), "set", words);
    json out = answer.result.data.is_object() ? answer.result.data : json::object();
    out["values"] = valuesOf(channel, keys);
    // What the processor took, where it was read back, is what the page shows.
    for (const json& applied : out.value("applied", json::array()))
        out["values"][std::to_string(applied["key"].get<u32>())] = applied["value"];
    if (answer.status != kBadInput)
        m_device.events().publish("settings",
                                  {{"channel", channel.info().number}, {"values", out["values"]}, {"origin", origin}});
    if (answer.status != kOk)
        fail(answer, out);
    return out;
}

// Tells every page what a request changed and answers with the same.
json Api::changed(Channel& channel, const char* event, json data, const std::string& origin)
{
    json told = data.is_object() ? data : json{{"result", data}};
    told["channel"] = channel.info().number;
    told["origin"] = origin;
    m_device.events().publish(event, told);
    return data;
}

json Api::simulator()
{
    const int clock = simulatedMinuteOfDay();
    char text[16] = "";
    if (clock >= 0)
        snprintf(text, sizeof(text), "%02d:%02d", clock / 60, clock % 60);
    return {{"light", m_light}, {"clock", clock >= 0 ? json(text) : json(nullptr)}};
}

json Api::setSimulator(const json& body, const std::string& origin)
{
    onlyMembers(body, {"light", "clock"});
    if (body.empty())
        throw HttpError(400,
                        "the body sets \"light\" (0 to 100000) or \"clock\" (\"HH:MM\", or \"\" for the real time)");
    try {
        if (body.contains("light")) {
            int light = parseLightLevel(std::to_string(integerOf(body["light"], "light")), "light");
            for (const ChannelInfo& info : m_device.session().device().channels())
                sensordll_sim::setLightLevel(info.number - 1, light);
            m_light = light;
        }
        if (body.contains("clock")) {
            std::string clock = textOf(body["clock"], "clock");
            setSimulatedClock(clock.empty() ? CLOCK_REAL : parseClockMinutes(clock, "clock"));
        }
    } catch (const UsageError& e) {
        throw HttpError(400, e.what());
    }
    json now = simulator();
    json told = now;
    told["origin"] = origin;
    m_device.events().publish("sim", told);
    return now;
}

json Api::fault(Channel& channel, const json& body)
{
    onlyMembers(body, {"setting", "result", "delay_ms", "times"});
    const json& named = required(body, "setting");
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
    int times = body.contains("times") ? integerOf(body["times"], "times") : 1;
    if (times == 0 || times < -1 || times > 1000)
        throw HttpError(400, "times is 1 to 1000 (or -1: every time)");
    const u32 sent = setting.commandOn(number);
    json out = {{"channel", number}, {"key", setting.key}, {"command", sent}, {"times", times}};
    int command = static_cast<int>(sent);
    // A slow set: the processor takes the value, late, as a lens reset or a
    // sensor mode change does; the device is busy for others meanwhile.
    if (body.contains("delay_ms")) {
        int delay = integerOf(body["delay_ms"], "delay_ms");
        if (body.contains("result") || delay < 1 || delay > 60000)
            throw HttpError(400, "delay_ms is 1 to 60000, and a slow set is not also refused");
        sensordll_sim::injectDelay(channel.processorChannel(), command, IA_CMD_OPT_SET, delay, times);
        out["delay_ms"] = delay;
        return out;
    }
    int result = body.contains("result") ? integerOf(body["result"], "result") : sensordll_sim::kErrNotAllowed;
    if (result == 0)
        throw HttpError(400, "result must not be 0 (a refusal's code; delay_ms makes a set slow instead)");
    sensordll_sim::injectFailure(channel.processorChannel(), command, IA_CMD_OPT_SET, result, times);
    out["result"] = result;
    return out;
}

json Api::calls(const Request& req)
{
    CallLog& log = m_device.session().device().calls();
    size_t end = log.mark();
    size_t since = end > 100 ? end - 100 : 0;
    if (req.has_param("since")) {
        std::string text = req.get_param_value("since");
        if (!isDigits(text))
            throw HttpError(400, "since must be a number from an earlier answer's \"next\"");
        since = static_cast<size_t>(atol(text.c_str()));
    }
    json calls = json::array();
    for (const CallEvent& event : log.since(since)) {
        if (calls.size() == kMaxCalls)
            break;
        json entry = callJson(event);
        entry["text"] = describeCall(event);
        calls.push_back(entry);
    }
    return {{"next", std::min(end, since + calls.size())}, {"calls", calls}};
}

void Api::events(const Request& req, Response& res)
{
    if (++m_streams > kMaxStreams) {
        --m_streams;
        throw HttpError(503, "too many event streams open (at most " + std::to_string(kMaxStreams) + ")");
    }
    EventHub& hub = m_device.events();
    // A page that lost its stream names the last event it had; one further
    // back than the hub keeps is told to load everything again.
    uint64_t after = hub.lastId();
    bool reload = false;
    std::string last = req.get_header_value("Last-Event-ID");
    if (isDigits(last)) {
        uint64_t asked = static_cast<uint64_t>(atoll(last.c_str()));
        reload = asked < after && hub.oldestId() > asked + 1;
        after = std::min(asked, after);
    }
    auto position = std::make_shared<uint64_t>(after);
    auto first = std::make_shared<bool>(true);
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [&hub, position, first, reload](size_t, httplib::DataSink& sink) {
            if (*first) {
                *first = false;
                std::string hello = "retry: 2000\n: connected\n\n";
                if (reload)
                    hello += "event: reload\ndata: {\"reason\":\"missed events\"}\n\n";
                return sink.write(hello.data(), hello.size());
            }
            std::vector<Event> events = hub.waitAfter(*position, std::chrono::seconds(2));
            if (hub.closed())
                return false;
            // A comment now and then finds out that a client has gone.
            std::string text = events.empty() ? std::string(":\n\n") : std::string();
            for (const Event& event : events) {
                text += "id: " + std::to_string(event.id) + "\nevent: " + event.type +
                        "\ndata: " + jsonText(event.data) + "\n\n";
                *position = event.id;
            }
            return sink.write(text.data(), text.size());
        },
        [this](bool) { --m_streams; });
}

void Api::registerRoutes(HttpServer& server)
{
    using Handler = HttpServer::Handler;
    // Every route runs with the device to itself, on the channel it names.
    auto onChannel = [this](auto work) -> Handler {
        return [this, work](const Request& req, Response& res) {
            json out = m_device.exclusive([&] { return work(req, m_device.select(channelOf(req))); });
            HttpServer::sendJson(res, 200, out);
        };
    };
    auto reading = [&](const char* command, std::vector<std::string> words = {}) {
        return onChannel([this, command, words](const Request&, Channel&) {
            return dataOf(command, m_device.session(), words);
        });
    };

    server.route("GET", "/api/device", onChannel([this](const Request&, Channel&) { return device(); }));
    server.route("GET", "/api/status", onChannel([this](const Request&, Channel& c) { return status(c); }));
    server.route("GET", "/api/style", onChannel([this](const Request&, Channel& c) { return style(c); }));
    server.route("GET", "/api/style\\.xml", [this](const Request& req, Response& res) {
        std::string xml = m_device.exclusive([&] {
            m_device.select(channelOf(req));
            ToolAnswer answer = runTool(m_device.session(), "style");
            if (answer.status != kOk)
                fail(answer);
            return answer.result.text;
        });
        res.set_content(xml, "application/xml; charset=utf-8");
    });

    server.route("GET", "/api/settings", reading("show"));
    server.route("GET", "/api/settings/([^/]+)", onChannel([this](const Request& req, Channel& c) {
        SettingRef setting = settingOf(c, req.matches[1].str(), false);
        return dataOf("get", m_device.session(), {std::to_string(setting.key)})[0];
    }));
    server.route("PUT", "/api/settings", onChannel([this](const Request& req, Channel& c) {
        return setSettings(c, bodyOf(req), originOf(req));
    }));
    server.route("PUT", "/api/settings/([^/]+)", onChannel([this](const Request& req, Channel& c) {
        json body = bodyOf(req);
        onlyMembers(body, {"value"});
        return setSettings(c, {{req.matches[1].str(), required(body, "value")}}, originOf(req));
    }));
    server.route("POST", "/api/settings/([^/]+)/restore", onChannel([this](const Request& req, Channel& c) {
        onlyMembers(bodyOf(req), {});
        SettingRef setting = settingOf(c, req.matches[1].str(), false);
        json restored = dataOf("restore", m_device.session(), {std::to_string(setting.key)});
        return changed(c, "settings", {{"values", valuesOf(c, {setting.key})}, {"restored", restored}},
                       originOf(req));
    }));
    // A button's press reaches the processor every time: the first sets it,
    // any later one sends the value the scheme holds again.
    server.route("POST", "/api/settings/([^/]+)/press", onChannel([this](const Request& req, Channel& c) {
        onlyMembers(bodyOf(req), {});
        SettingRef setting = settingOf(c, req.matches[1].str(), true);
        if (setting.style->type != "button")
            throw HttpError(400, setting.title() + " is a " + setting.style->type + ", not a button");
        int before = 0;
        bool pressed = c.controller().getParameter(static_cast<int>(setting.key), before) && before == 1;
        std::string key = std::to_string(setting.key);
        json out = pressed ? dataOf("restore", m_device.session(), {key})
                           : dataOf("set", m_device.session(), {key + "=1"});
        return changed(c, "settings", {{"values", valuesOf(c, {setting.key})}, {"pressed", out}}, originOf(req));
    }));
    server.route("GET", "/api/ranges", onChannel([this](const Request&, Channel&) {
        json ranges = json::array();
        json shown = dataOf("show", m_device.session());
        for (const json& setting : shown["settings"])
            ranges.push_back({{"key", setting["key"]}, {"name", setting["name"]}, {"label", setting["label"]},
                              {"page", setting["page"]}, {"processor", setting["processor"]}});
        return ranges;
    }));
    server.route("GET", "/api/ranges/([^/]+)", onChannel([this](const Request& req, Channel& c) {
        return dataOf("ranges", m_device.session(), {std::to_string(settingOf(c, req.matches[1].str(), false).key)});
    }));

    server.route("GET", "/api/scheme", reading("scheme"));
    server.route("PUT", "/api/scheme", onChannel([this](const Request& req, Channel& c) {
        json body = bodyOf(req);
        onlyMembers(body, {"scheme"});
        int scheme = integerOf(required(body, "scheme"), "scheme");
        json out = dataOf("scheme", m_device.session(), {std::to_string(scheme)});
        m_device.schemeSetByRequest(c);
        return changed(c, "scheme", out, originOf(req));
    }));
    server.route("GET", "/api/mode", reading("mode"));
    server.route("PUT", "/api/mode", onChannel([this](const Request& req, Channel& c) {
        json body = bodyOf(req);
        onlyMembers(body, {"automatic"});
        const json& automatic = required(body, "automatic");
        if (!automatic.is_boolean())
            throw HttpError(400, "automatic must be true or false");
        return changed(c, "mode", dataOf("mode", m_device.session(), {automatic.get<bool>() ? "on" : "off"}),
                       originOf(req));
    }));
    server.route("POST", "/api/flush", onChannel([this](const Request& req, Channel& c) {
        onlyMembers(bodyOf(req), {});
        return changed(c, "saved", dataOf("flush", m_device.session()), originOf(req));
    }));
    server.route("POST", "/api/revert", onChannel([this](const Request& req, Channel& c) {
        onlyMembers(bodyOf(req), {});
        json out = dataOf("revert", m_device.session());
        m_device.schemeSetByRequest(c);
        return changed(c, "reload", out, originOf(req));
    }));
    server.route("POST", "/api/reset", onChannel([this](const Request& req, Channel& c) {
        json body = bodyOf(req);
        onlyMembers(body, {"confirm"});
        if (body.value("confirm", json()) != json(true))
            throw HttpError(400, "a factory reset deletes every saved scheme: send {\"confirm\": true}");
        json out;
        {
            LiveDevice::Resetting resetting(m_device);
            out = dataOf("reset", m_device.session());
        }
        m_device.schemeSetByRequest(c);
        return changed(c, "reload", out, originOf(req));
    }));

    // The lens, lamps and shutter: the tool's lens, lamp and shutter commands.
    server.route("GET", "/api/lens", reading("lens"));
    server.route("POST", "/api/lens", onChannel([this](const Request& req, Channel& c) {
        json body = bodyOf(req);
        onlyMembers(body, {"zoom", "focus", "iris", "value"});
        std::vector<std::string> words;
        for (const char* part : {"zoom", "focus", "iris"})
            if (body.contains(part))
                words = {part, textOf(body[part], part)};
        if (words.empty() || body.size() != (body.contains("value") ? 2u : 1u))
            throw HttpError(400, "the body moves one part: {\"zoom\": \"in\"}, {\"focus\": \"set\", \"value\": 300}");
        if (body.contains("value"))
            words.push_back(std::to_string(integerOf(body["value"], "value")));
        return changed(c, "lens", dataOf("lens", m_device.session(), words), originOf(req));
    }));
    server.route("GET", "/api/lamp", reading("lamp"));
    server.route("PUT", "/api/lamp", onChannel([this](const Request& req, Channel& c) {
        json body = bodyOf(req);
        onlyMembers(body, {"ir", "white", "white_mode", "dn_mode"});
        if (body.size() != 1)
            throw HttpError(400, "the body changes one lamp setting: {\"ir\": \"on\"}, {\"dn_mode\": \"auto\"}");
        auto member = body.begin();
        std::string word = member.key() == "white_mode" ? "white-mode"
                           : member.key() == "dn_mode"  ? "dn-mode"
                                                        : member.key();
        std::string value = member.value().is_boolean() ? (member.value().get<bool>() ? "on" : "off")
                                                        : valueWord(member.value(), member.key());
        json out = dataOf("lamp", m_device.session(), {word, value});
        json told = {{"values", valuesOf(c, {KEY_DN_MODE, KEY_WHITE_MODE})}};
        changed(c, "settings", told, originOf(req));
        return out;
    }));
    server.route("GET", "/api/shutter", reading("shutter", {"get"}));
    server.route("POST", "/api/shutter", onChannel([this](const Request& req, Channel& c) {
        json body = bodyOf(req);
        onlyMembers(body, {"action", "index"});
        std::string action = textOf(required(body, "action"), "action");
        std::vector<std::string> words = {action};
        if (action == "set")
            words.push_back(std::to_string(integerOf(required(body, "index"), "index")));
        else if (body.contains("index"))
            throw HttpError(400, "index goes with \"action\": \"set\" only");
        json out = dataOf("shutter", m_device.session(), words);
        changed(c, "settings", {{"values", valuesOf(c, {KEY_MAX_SHUTTER})}}, originOf(req));
        return out;
    }));

    // The simulated processor: the light the day/night state follows, the
    // clock the schedule follows, and refusals on demand.
    server.route("GET", "/api/sim", onChannel([this](const Request&, Channel&) { return simulator(); }));
    server.route("PUT", "/api/sim", onChannel([this](const Request& req, Channel&) {
        return setSimulator(bodyOf(req), originOf(req));
    }));
    server.route("POST", "/api/sim/fault",
                 onChannel([this](const Request& req, Channel& c) { return fault(c, bodyOf(req)); }));
    server.route("DELETE", "/api/sim/fault", onChannel([](const Request& req, Channel&) {
        onlyMembers(bodyOf(req), {});
        sensordll_sim::clearFailures();
        return json{{"cleared", true}};
    }));
    server.route("GET", "/api/calls", onChannel([this](const Request& req, Channel&) { return calls(req); }));

    server.route("GET", "/api/languages/([0-9]{1,9})", onChannel([](const Request& req, Channel& c) {
        return languageTexts(c.controller(), atoi(req.matches[1].str().c_str()));
    }));
    server.route("GET", "/api/events", [this](const Request& req, Response& res) { events(req, res); });
}

}  // namespace sensorctl
