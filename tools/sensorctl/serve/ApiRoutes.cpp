// The API's routes, one table: method, path and what each runs (docs/http-api.md).

#include <stdlib.h>

#include "device/Languages.h"
#include "device/LensMotors.h"
#include "sensorcontroller/sim/SensorDllSim.h"
#include "serve/Api.h"
#include "serve/ApiEvents.h"
#include "serve/ApiInput.h"

namespace sensorctl {

void Api::registerRoutes(HttpServer& server)
{
    using Handler = HttpServer::Handler;
    // Every route runs with the device to itself, on the channel it names.
    auto onChannel = [this](auto work) -> Handler {
        // The commands get the session and no channel number, so select must come first and inside
        // the same exclusive call; otherwise another request could select its own channel in
        // between. The response is filled in once the device is free again.
        return [this, work](const HttpRequest& req, HttpResponse& res) {
            json out = m_device.exclusive([&] { return work(req, m_device.select(channelOf(req))); });
            HttpServer::sendJson(res, 200, out);
        };
    };
    // The inner function copies words, because it runs long after this call has returned.
    auto reading = [&](const char* command, std::vector<std::string> words = {}) {
        return onChannel([this, command, words](const HttpRequest&, Channel&) {
            return dataOf(m_run, command, m_device.session(), words);
        });
    };

    server.route("GET", "/api/device", onChannel([this](const HttpRequest&, Channel&) { return device(); }));
    server.route("GET", "/api/status", onChannel([this](const HttpRequest&, Channel& c) { return status(c); }));
    server.route("GET", "/api/style", onChannel([this](const HttpRequest&, Channel& c) { return style(c); }));
    // The dot is escaped, since a bare one would match any character. This route needs the
    // command's text, where dataOf gives only its data, so it calls runTool and checks the status
    // itself.
    server.route("GET", "/api/style\\.xml", [this](const HttpRequest& req, HttpResponse& res) {
        std::string xml = m_device.exclusive([&] {
            m_device.select(channelOf(req));
            ToolAnswer answer = runTool(m_run, m_device.session(), "style");
            if (answer.status != kOk)
                fail(answer);
            return answer.result.text;
        });
        res.setContent(xml, "application/xml; charset=utf-8");
    });

    server.route("GET", "/api/settings", reading("show"));
    server.route("GET", "/api/settings/([^/]+)", onChannel([this](const HttpRequest& req, Channel& c) {
        // The name is resolved once and the command gets the key in decimal, so a label and a key
        // in the path lead to the same call. get answers a list, here with one entry.
        SettingRef setting = settingOf(c, req.matches[1], false);
        return dataOf(m_run, "get", m_device.session(), {std::to_string(setting.key)})[0];
    }));
    server.route("PUT", "/api/settings", onChannel([this](const HttpRequest& req, Channel& c) {
        return setSettings(c, bodyOf(req), originOf(req));
    }));
    server.route("PUT", "/api/settings/([^/]+)", onChannel([this](const HttpRequest& req, Channel& c) {
        json body = bodyOf(req);
        onlyMembers(body, {"value"});
        // The path's name and the value become a one-member body such as {"34": 60}, so one
        // setting takes the same way through setSettings as many.
        return setSettings(c, {{req.matches[1], required(body, "value")}}, originOf(req));
    }));
    server.route("POST", "/api/settings/([^/]+)/restore", onChannel([this](const HttpRequest& req, Channel& c) {
        onlyMembers(bodyOf(req), {});
        SettingRef setting = settingOf(c, req.matches[1], false);
        // Restored on a line of its own because a braced list is evaluated left to right: written
        // inside the one below, it would run after valuesOf had read the old value.
        json restored = dataOf(m_run, "restore", m_device.session(), {std::to_string(setting.key)});
        return changed(c, "settings", {{"values", valuesOf(c, {setting.key})}, {"restored", restored}},
                       originOf(req));
    }));
    // A button's press reaches the processor every time: the first sets it,
    // any later one sends the value the scheme holds again.
    server.route("POST", "/api/settings/([^/]+)/press", onChannel([this](const HttpRequest& req, Channel& c) {
        onlyMembers(bodyOf(req), {});
        SettingRef setting = settingOf(c, req.matches[1], true);
        if (setting.style->type != "button")
            throw HttpError(400, setting.title() + " is a " + setting.style->type + ", not a button");
        int before = 0;
        // A failed read counts as not pressed, so the button is then set through press.
        bool pressed = c.controller().getParameter(static_cast<int>(setting.key), before) && before == 1;
        std::string key = std::to_string(setting.key);
        // Either way the answer has one shape: what set would answer.
        json entry = pressed ? dataOf(m_run, "restore", m_device.session(), {key}) : press(c, setting)["applied"][0];
        // Both ways are given the same members: requested is the 1 that a press stands for, and
        // corrected is true when another value came back, say 0.
        entry["requested"] = 1;
        entry["corrected"] = entry["value"] != json(1);
        if (pressed)
            entry["note"] = "pressed again";
        // A lens button moved its motor: the position setting follows it.
        followMotors(c, {setting.key});
        // Collected and read after followMotors, so the event carries the positions as they are
        // after the move, next to the button's own value.
        std::vector<u32> keys = {setting.key};
        for (u32 position : positionKeysMovedBy({setting.key}))
            keys.push_back(position);
        return changed(c, "settings", {{"values", valuesOf(c, keys)}, {"pressed", {{"applied", json::array({entry})}}}},
                       originOf(req));
    }));
    server.route("GET", "/api/ranges", onChannel([this](const HttpRequest&, Channel&) {
        json ranges = json::array();
        // One show answers for the whole list, of which five members per setting are kept; the
        // route below asks the ranges command about a single setting.
        json shown = dataOf(m_run, "show", m_device.session());
        for (const json& setting : shown["settings"])
            ranges.push_back({{"key", setting["key"]}, {"name", setting["name"]}, {"label", setting["label"]},
                              {"page", setting["page"]}, {"processor", setting["processor"]}});
        return ranges;
    }));
    server.route("GET", "/api/ranges/([^/]+)", onChannel([this](const HttpRequest& req, Channel& c) {
        return dataOf(m_run, "ranges", m_device.session(), {std::to_string(settingOf(c, req.matches[1], false).key)});
    }));

    server.route("GET", "/api/scheme", reading("scheme"));
    server.route("PUT", "/api/scheme", onChannel([this](const HttpRequest& req, Channel& c) {
        json body = bodyOf(req);
        onlyMembers(body, {"scheme"});
        int scheme = integerOf(required(body, "scheme"), "scheme");
        // dataOf throws when the command fails, so the device and the pages hear of a new scheme
        // only after it was accepted. revert and reset below keep the same order.
        json out = dataOf(m_run, "scheme", m_device.session(), {std::to_string(scheme)});
        m_device.schemeSetByRequest(c);
        return changed(c, "scheme", out, originOf(req));
    }));
    server.route("GET", "/api/mode", reading("mode"));
    server.route("PUT", "/api/mode", onChannel([this](const HttpRequest& req, Channel& c) {
        json body = bodyOf(req);
        onlyMembers(body, {"automatic"});
        const json& automatic = required(body, "automatic");
        // Only a JSON boolean passes: 1 and "on" are refused, although the command itself is given
        // the word on or off.
        if (!automatic.is_boolean())
            throw HttpError(400, "automatic must be true or false");
        return changed(c, "mode", dataOf(m_run, "mode", m_device.session(), {automatic.get<bool>() ? "on" : "off"}),
                       originOf(req));
    }));
    server.route("POST", "/api/flush", onChannel([this](const HttpRequest& req, Channel& c) {
        onlyMembers(bodyOf(req), {});
        return changed(c, "saved", dataOf(m_run, "flush", m_device.session()), originOf(req));
    }));
    server.route("POST", "/api/revert", onChannel([this](const HttpRequest& req, Channel& c) {
        onlyMembers(bodyOf(req), {});
        json out = dataOf(m_run, "revert", m_device.session());
        m_device.schemeSetByRequest(c);
        return changed(c, "reload", out, originOf(req));
    }));
    server.route("POST", "/api/reset", onChannel([this](const HttpRequest& req, Channel& c) {
        json body = bodyOf(req);
        onlyMembers(body, {"confirm"});
        // A missing confirm reads as null, which differs from true, as do 1 and "true", so the
        // reset runs for the literal true alone.
        if (body.value("confirm", json()) != json(true))
            throw HttpError(400, "a factory reset deletes every saved scheme: send {\"confirm\": true}");
        json out;
        {
            // The block ends resetting as soon as the command is done, also when dataOf throws,
            // and before the lines that follow a successful reset. out is declared outside to
            // survive it.
            LiveDevice::Resetting resetting(m_device);
            out = dataOf(m_run, "reset", m_device.session());
        }
        m_device.schemeSetByRequest(c);
        return changed(c, "reload", out, originOf(req));
    }));

    // The lens, lamps and shutter: the tool's lens, lamp and shutter commands.
    server.route("GET", "/api/lens", reading("lens"));
    server.route("POST", "/api/lens", onChannel([this](const HttpRequest& req, Channel& c) {
        json body = bodyOf(req);
        onlyMembers(body, {"zoom", "focus", "iris", "value"});
        std::vector<std::string> words;
        // A later part overwrites an earlier one in words; the size check below catches that.
        // {"zoom": "in", "focus": "out"} has two members and no value, where one is expected, and
        // {"value": 300} leaves words empty.
        for (const char* part : {"zoom", "focus", "iris"})
            if (body.contains(part))
                words = {part, textOf(body[part], part)};
        if (words.empty() || body.size() != (body.contains("value") ? 2u : 1u))
            throw HttpError(400, "the body moves one part: {\"zoom\": \"in\"}, {\"focus\": \"set\", \"value\": 300}");
        // The number goes last: {"focus": "set", "value": 300} becomes focus set 300. Whether the
        // action takes a number is left to the command.
        if (body.contains("value"))
            words.push_back(std::to_string(integerOf(body["value"], "value")));
        // The lens event goes out first and gives the answer; what changed returns for the
        // settings event below is dropped.
        json out = changed(c, "lens", dataOf(m_run, "lens", m_device.session(), words), originOf(req));
        // The zoom and focus settings follow their motor (the lens command
        // records it), on every page too.
        for (const LensMotor& motor : lensMotors())
            if (words[0] == motor.name)
                changed(c, "settings", {{"values", valuesOf(c, {motor.positionKey})}}, originOf(req));
        return out;
    }));
    server.route("GET", "/api/lamp", reading("lamp"));
    server.route("PUT", "/api/lamp", onChannel([this](const HttpRequest& req, Channel& c) {
        json body = bodyOf(req);
        onlyMembers(body, {"ir", "white", "white_mode", "dn_mode"});
        // Exactly one member, so that body.begin() below is valid and is the one meant; {} is
        // refused as well.
        if (body.size() != 1)
            throw HttpError(400, "the body changes one lamp setting: {\"ir\": \"on\"}, {\"dn_mode\": \"auto\"}");
        auto member = body.begin();
        // The JSON names have an underscore where the command's words have a hyphen; ir and white
        // are the same in both.
        std::string word = member.key() == "white_mode" ? "white-mode"
                           : member.key() == "dn_mode"  ? "dn-mode"
                                                        : member.key();
        // true and false become on and off, a number its decimal digits, and a text goes through
        // as it is.
        std::string value = member.value().is_boolean() ? (member.value().get<bool>() ? "on" : "off")
                                                        : valueWord(member.value(), member.key());
        json out = dataOf(m_run, "lamp", m_device.session(), {word, value});
        // Read after the command, and both modes are told whichever member was sent. The client
        // gets the command's own data, not this.
        json told = {{"values", valuesOf(c, {KEY_DN_MODE, KEY_WHITE_MODE})}};
        changed(c, "settings", told, originOf(req));
        return out;
    }));
    server.route("GET", "/api/shutter", reading("shutter", {"get"}));
    server.route("POST", "/api/shutter", onChannel([this](const HttpRequest& req, Channel& c) {
        json body = bodyOf(req);
        onlyMembers(body, {"action", "index"});
        std::string action = textOf(required(body, "action"), "action");
        std::vector<std::string> words = {action};
        // {"action": "set", "index": 5} becomes set 5. Any other action goes to the command as a
        // single word, and an index beside it is refused instead of being ignored.
        if (action == "set")
            words.push_back(std::to_string(integerOf(required(body, "index"), "index")));
        else if (body.contains("index"))
            throw HttpError(400, "index goes with \"action\": \"set\" only");
        json out = dataOf(m_run, "shutter", m_device.session(), words);
        // Told after each successful action, even one that left the value as it was.
        changed(c, "settings", {{"values", valuesOf(c, {KEY_MAX_SHUTTER})}}, originOf(req));
        return out;
    }));

    // The simulated processor: the light the day/night state follows, the
    // clock the schedule follows, and refusals on demand.
    server.route("GET", "/api/sim", onChannel([this](const HttpRequest&, Channel&) { return simulator(); }));
    // The channel is not used, but onChannel still gives the route the device to itself and
    // refuses a bad ?channel.
    server.route("PUT", "/api/sim", onChannel([this](const HttpRequest& req, Channel&) {
        return setSimulator(bodyOf(req), originOf(req));
    }));
    server.route("POST", "/api/sim/fault",
                 onChannel([this](const HttpRequest& req, Channel& c) { return fault(c, bodyOf(req)); }));
    // A DELETE needs a JSON object as its body too, an empty one. simulated() throws the 404 when
    // the loaded library is not the simulator.
    server.route("DELETE", "/api/sim/fault", onChannel([](const HttpRequest& req, Channel&) {
        onlyMembers(bodyOf(req), {});
        simulated().clearFailures();
        return json{{"cleared", true}};
    }));
    server.route("GET", "/api/calls", onChannel([this](const HttpRequest& req, Channel&) { return calls(req); }));

    // The pattern catches nine digits at most, so atoi cannot overflow an int.
    server.route("GET", "/api/languages/([0-9]{1,9})", onChannel([](const HttpRequest& req, Channel& c) {
        return languageTexts(c.controller(), atoi(req.matches[1].c_str()));
    }));
    // Kept out of onChannel: the handler takes no channel and only attaches the stream, which the
    // server reads from later. The X-Accel-Buffering header asks a proxy that honours it to pass
    // events on at once instead of collecting them.
    server.route("GET", "/api/events", [this](const HttpRequest& req, HttpResponse& res) {
        res.setHeader("X-Accel-Buffering", "no");
        res.contentType = "text/event-stream";
        res.stream = eventStream(m_device.events(), req.header("Last-Event-ID"));
    });
}

}  // namespace sensorctl
