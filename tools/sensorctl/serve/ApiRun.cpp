// The server's socket: commands of the tool run on the live device for a
// command line started on the folder the server holds (docs/http-api.md,
// "Commands through the server").

#include <optional>

#include "serve/Api.h"
#include "serve/ApiInput.h"

namespace sensorctl {
namespace {

// A command line of a few thousand settings; only the folder's owner can send one.
const size_t kMaxCommandBody = 256 * 1024;

// The origin of the events a command through the socket causes: no page's.
const char kCommandOrigin[] = "sensorctl";

// What a command tells the open pages beyond the settings whose values it
// changed, as the API's route for the same change does: the event, whether
// only with words (a switch, not a reading), and whether it chose the
// scheme (not an automatic switch), or reset the channel.
struct Telling {
    const char* command;
    const char* event;
    bool withWordsOnly;
    bool setsScheme;
};
const Telling kTold[] = {
    {"scheme", "scheme", true, true}, {"mode", "mode", true, false},     {"flush", "saved", false, false},
    {"revert", "reload", false, true}, {"reset", "reload", false, true}, {"lens", "lens", true, false},
};

const Telling* tellingOf(const std::string& command)
{
    for (const Telling& telling : kTold)
        if (command == telling.command)
            return &telling;
    return nullptr;
}

// The session as a client's command needs it for one run: saved at once
// as a one-shot command is, coloured as the client's terminal is, its
// questions the client's; as the server has it again afterwards, however
// the command ends.
class ClientRun {
public:
    ClientRun(Session& session, bool color, bool yes)
        : m_session(session), m_color(session.out().color()), m_oneShot(session.oneShot())
    {
        m_session.out().setColor(color ? ColorMode::Always : ColorMode::Never);
        m_session.setOneShot(true);
        m_session.askForClient(yes);
    }
    ~ClientRun() { end(); }
    ClientRun(const ClientRun&) = delete;
    ClientRun& operator=(const ClientRun&) = delete;

    // The question the client is to ask ("" none).
    std::string end()
    {
        if (m_ended)
            return "";
        m_ended = true;
        m_session.setOneShot(m_oneShot);
        m_session.out().setColor(m_color ? ColorMode::Always : ColorMode::Never);
        return m_session.endAskingForClient();
    }

private:
    Session& m_session;
    bool m_color, m_oneShot;
    bool m_ended = false;
};

bool flagOf(const json& body, const char* name)
{
    if (!body.contains(name))
        return false;
    if (!body[name].is_boolean())
        throw HttpError(400, std::string(name) + " must be true or false");
    return body[name].get<bool>();
}

}  // namespace

json Api::runCommand(const json& body, const CommandRunner& typed)
{
    onlyMembers(body, {"command", "words", "channel", "color", "yes"});
    const std::string name = textOf(required(body, "command"), "command");
    std::vector<std::string> words;
    if (body.contains("words")) {
        if (!body["words"].is_array())
            throw HttpError(400, "words is a list of texts: the command's own words as on its command line");
        for (const json& word : body["words"]) {
            if (!word.is_string())
                throw HttpError(400, "words is a list of texts: the command's own words as on its command line");
            words.push_back(word.get<std::string>());
        }
    }
    const int channel = body.contains("channel") ? integerOf(body["channel"], "channel") : 0;
    if (channel < 0 || channel > 64)
        throw HttpError(400, "channel is 1 to 64 (or 0: the profile's first)");
    const bool color = flagOf(body, "color"), yes = flagOf(body, "yes");
    const Telling* telling = tellingOf(name);

    return m_device.exclusive([&] {
        Result result;
        Channel* chosen = nullptr;
        try {
            chosen = &m_device.select(channel);
        } catch (const HttpError& e) {
            // In the device's own words, as a command line alone hears them.
            result.status = kBadInput;
            result.error = e.what();
            try {
                m_device.session().device().channel(channel);
            } catch (const UsageError& own) {
                result.error = own.what();
            }
            return resultJson(result);
        }
        Channel& c = *chosen;
        const std::map<u32, s32> before = c.currentValues();
        std::string question;
        {
            ClientRun run(m_device.session(), color, yes);
            std::optional<LiveDevice::Resetting> resetting;
            if (name == "reset")
                resetting.emplace(m_device);
            result = typed(m_device.session(), name, words);
            resetting.reset();
            question = run.end();
        }
        const bool told = result.status == kOk && telling && (!telling->withWordsOnly || !words.empty());
        if (told && telling->setsScheme)
            m_device.schemeSetByRequest(c);
        // Every value the command changed, on every page; a scheme chosen
        // or reloaded is read again whole by the pages instead.
        if (!(told && telling->setsScheme)) {
            std::vector<u32> keys;
            for (const auto& now : c.currentValues()) {
                auto was = before.find(now.first);
                if (was == before.end() || was->second != now.second)
                    keys.push_back(now.first);
            }
            if (!keys.empty())
                changed(c, "settings", {{"values", valuesOf(c, keys)}}, kCommandOrigin);
        }
        if (told)
            changed(c, telling->event, result.data.is_null() ? json::object() : result.data, kCommandOrigin);
        json answer = resultJson(result);
        if (!question.empty())
            answer["question"] = question;
        return answer;
    });
}

void Api::registerCommandRoute(HttpServer& socket, CommandRunner typed)
{
    socket.route("POST", "/api/run", [this, typed](const HttpRequest& req, HttpResponse& res) {
        HttpServer::sendJson(res, 200, runCommand(bodyOf(req), typed));
    }, kMaxCommandBody);
}

}  // namespace sensorctl
