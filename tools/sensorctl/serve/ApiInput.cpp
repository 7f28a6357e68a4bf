/*
 * Turns the parts of a request (query, header, JSON body) into checked values and runs the tool's
 * commands with their failures turned into an HttpError. A route typically takes its body through
 * bodyOf, refuses stray members with onlyMembers, picks the rest with required and converts them
 * with integerOf, textOf or valueWord. The words for a command then go to dataOf, which calls
 * runTool and hands any status but kOk to fail. Nothing is kept between calls: the session and the
 * channel belong to the caller.
 */
#include "serve/ApiInput.h"

#include <ctype.h>
#include <stdlib.h>

#include <algorithm>


namespace sensorctl {

// --- What a request carries ---------------------------------------------------

bool isDigits(const std::string& text)
{
    // Nine digits keep a later atoi within an int (999999999 is below 2147483647). The empty text
    // is ruled out first because all_of is true for an empty range.
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return isdigit(static_cast<unsigned char>(c)) != 0; });
}

// ?channel=N; 0 when absent (the first channel).
int channelOf(const HttpRequest& req)
{
    if (!req.hasParam("channel"))
        return 0;
    std::string text = req.param("channel");
    // "?channel=" with nothing after it is refused here, not read as absent; "0" passes isDigits
    // and fails the second test.
    if (!isDigits(text) || atoi(text.c_str()) < 1)
        throw HttpError(400, "channel must be a channel number, not '" + text.substr(0, kMaxText) + "'");
    return atoi(text.c_str());
}

json bodyOf(const HttpRequest& req)
{
    // With exceptions off, a parse error comes back as a discarded value. An empty body is such an
    // error too, so a route without members still needs {}.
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
        // Unsigned values are compared as unsigned: read as int64_t, 18446744073709551615 would
        // become -1 and pass.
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
    // The cast keeps UTF-8 bytes from 0x80 up from counting as negative, and so as control
    // characters. The length limit below counts bytes, not letters.
    auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; };
    if (text.size() > kMaxText || std::any_of(text.begin(), text.end(), control))
        throw HttpError(400, what + " must be a short text on one line");
    return text;
}

const json& required(const json& body, const char* name)
{
    // The result refers into body, so body must outlive it. A member holding null counts as
    // present; its type is checked by the caller.
    auto it = body.find(name);
    if (it == body.end())
        throw HttpError(400, std::string("the body needs '") + name + "'");
    return *it;
}

// The client's own id (X-Client-Id), which the events it causes carry, so
// that a page can tell its own changes from another's.
std::string originOf(const HttpRequest& req)
{
    std::string id = req.header("X-Client-Id");
    auto plainChar = [](char c) { return isalnum(static_cast<unsigned char>(c)) || c == '-'; };
    // An unsuitable id does not fail the request: the change goes ahead with an empty origin.
    bool plain = id.size() <= 64 && std::all_of(id.begin(), id.end(), plainChar);
    return plain ? id : "";
}

// --- The tool's commands ----------------------------------------------------

ToolAnswer runTool(const CommandRunner& run, Session& session, const char* name, std::vector<std::string> words)
{
    ToolAnswer answer;
    answer.result = run(session, name, words);
    answer.status = answer.result.status;
    answer.error = answer.result.error;
    return answer;
}

void fail(const ToolAnswer& answer, json detail)
{
    throw HttpError(answer.status == kBadInput ? 400 : 500, answer.error, std::move(detail));
}

json dataOf(const CommandRunner& run, const char* name, Session& session, std::vector<std::string> words)
{
    ToolAnswer answer = runTool(run, session, name, std::move(words));
    // fail does not return, so the data below is that of a successful command.
    if (answer.status != kOk)
        fail(answer, answer.result.data.is_object() ? answer.result.data : json());
    return answer.result.data;
}

const Processor& simulated()
{
    const Processor& processor = Processor::current();
    if (!processor.simulated())
        throw HttpError(404, "no simulated processor here: " + processor.absentBecause());
    return processor;
}

// A setting of this channel by name, page label or key; 404 otherwise.
SettingRef settingOf(Channel& channel, const std::string& name, bool settable)
{
    // A name that is too long or holds control characters is a 400 from textOf; the 404 is for a
    // well-formed name that does not resolve.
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
        // A key that cannot be read stays in the answer as null, so the caller finds each key it
        // asked for.
        values[std::to_string(key)] = channel.controller().getParameter(static_cast<int>(key), value) ? json(value)
                                                                                                        : json(nullptr);
    }
    return values;
}

std::string valueWord(const json& value, const std::string& what)
{
    return value.is_string() ? textOf(value, what) : std::to_string(integerOf(value, what));
}

std::string settingValueWord(const SettingRef& setting, const json& value)
{
    try {
        return valueWord(value, setting.title());
    } catch (const HttpError&) {
        std::string allowed = setting.style ? Names::styleRange(*setting.style) : "";
        // A refused text, or a setting without a known range, keeps the first error. For a number
        // such as 2.5 the message is rebuilt with the range; a non-empty range also means that
        // style is set.
        if (value.is_string() || allowed.empty())
            throw;
        bool choice = setting.style->hasItems();
        throw HttpError(400, setting.title() + " must be " + (choice ? "one of " : "a whole number in ") + allowed +
                                 ", not " + jsonText(value).substr(0, kMaxText));
    }
}

}  // namespace sensorctl
