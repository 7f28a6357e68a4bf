#include "CommandTable.h"

#include <map>
#include <memory>
#include <stdexcept>

#include <CLI/CLI.hpp>

#include "commands/Controls.h"
#include "commands/Demo.h"
#include "commands/DeviceInfo.h"
#include "commands/Pages.h"
#include "commands/Schemes.h"
#include "commands/Serve.h"
#include "commands/Settings.h"
#include "commands/Shell.h"
#include "commands/Snapshot.h"
#include "commands/Watch.h"
#include "serve/SocketClient.h"

namespace sensorctl {
namespace {

Result runHelp(Session& session, const CommandOptions& options);
ShellHooks shellHooks();

const std::vector<Command> kCommands = {
    {"get", "NAME...", "read settings by name, label or key", Needs::Channel, false, false, setupGet},
    {"set", "NAME=VALUE...", "change settings (values by number or item label), in order; saved at once outside a shell", Needs::Channel,
     false, false, setupSet},
    {"show", "", "the current scheme: every setting with its value and allowed range", Needs::Channel, false, false,
     setupShow},
    {"ranges", "NAME", "what the page, the processor and the library allow for a setting", Needs::Channel, false,
     false, setupRanges},
    {"scheme", "[N]", "the current scheme, or switch to scheme N", Needs::Channel, false, false, setupScheme},
    {"mode", "[on|off]", "automatic scheme switching by schedule or day/night", Needs::Channel, false, false,
     setupMode},
    {"style", "", "the settings page (UI style XML) fitted to the processor", Needs::Channel, false, false,
     setupStyle},
    {"factory", "", "the factory set derived from the page", Needs::Channel, false, false, setupFactory},
    {"flush", "", "save the current scheme to its parameter file", Needs::Channel, false, false, setupFlush},
    {"restore", "NAME", "send a setting's recorded value to the processor again", Needs::Channel, false, false,
     setupRestore},
    {"revert", "", "back to the current scheme's saved file", Needs::Channel, false, false, setupRevert},
    {"reset", "", "back to factory settings, deleting every saved scheme (asks unless --yes)", Needs::ChannelToReset,
     false, false, setupReset},
    {"lens", "[zoom|focus|iris ACTION [N]]", "drive the lens: zoom in|out|get|set, focus near|far|get|set|mode, iris",
     Needs::Channel, false, false, setupLens},
    {"lamp", "[ir|white on|off] [white-mode|dn-mode VALUE]", "the infrared and white lamps and the day/night mode",
     Needs::Channel, false, false, setupLamp},
    {"shutter", "up|down|get|set INDEX", "the maximum shutter as a place in the processor's list", Needs::Channel,
     false, false, setupShutter},
    {"check", "A B C | style", "the sensor check; style: name each wrong element of the profile's style files",
     Needs::Channel, false, false, setupCheck},
    {"version", "", "library, processor and parameter file versions", Needs::Channel, false, false, setupVersion},
    {"log", "", "the processor calls and video notifications of the session (--last: of the last command)",
     Needs::StateFolder, false, false, setupLog},
    {"watch", "", "print scheme switches and records as they happen (Ctrl-C ends)", Needs::Channel, false, false,
     setupWatch},
    {"profiles", "", "the sample profiles and their state folders", Needs::Nothing, false, false, setupProfiles},
    {"wipe", "", "remove the state folder (asks unless --yes)", Needs::StateFolder, false, true, setupWipe},
    {"shell", "", "an interactive prompt keeping the controller alive", Needs::Channel, false, true,
     [](CLI::App& sub) { return setupShell(sub, shellHooks()); }},
    {"serve", "", "the settings page and its JSON API over HTTP, every channel kept alive (Ctrl-C stops)",
     Needs::StateFolder, false, true, [](CLI::App& sub) { return setupServe(sub, runNamed, runTyped); }},
    {"snapshot", "", "the simulated processor's picture now, as a JPEG file (--out, --width)", Needs::Channel, false,
     false, setupSnapshot},
    {"demo", "", "a short scripted tour on a fresh temporary state", Needs::Nothing, false, true,
     [](CLI::App& sub) { return setupDemo(sub, executeWords); }},
    {"help", "[COMMAND]", "the commands, or one command's options", Needs::Nothing, true, false,
     [](CLI::App&) { return bindRun(runHelp); }},
};

// The commands that a folder's server runs for a command line started on
// the folder: everything that reads or changes the device. The others
// keep away from a served folder: the shell, the server itself, wipe (the
// folder is the server's), watch and snapshot (the page shows both live).
const char* const kThroughServer[] = {"get",     "set",   "show",   "ranges",  "scheme", "mode",
                                      "style",   "factory", "flush", "restore", "revert", "reset",
                                      "lens",    "lamp",  "shutter", "check",  "version"};

bool runsThroughServer(const std::string& name)
{
    for (const char* forwarded : kThroughServer)
        if (name == forwarded)
            return true;
    return false;
}

const Command* findCommand(const std::string& name)
{
    for (const Command& command : kCommands)
        if (name == command.name)
            return &command;
    return nullptr;
}

// What a line may start with, and what help tells about.
std::vector<std::string> commandNames(bool inShell)
{
    std::vector<std::string> names;
    for (const Command& command : kCommands)
        if (!(inShell ? command.oneShotOnly : command.shellOnly))
            names.push_back(command.name);
    if (inShell)
        names.push_back("quit");
    return names;
}

ShellHooks shellHooks()
{
    ShellHooks hooks;
    hooks.execute = executeLine;
    hooks.lineCommands = commandNames(true);
    for (const Command& command : kCommands)
        hooks.helpTopics.push_back(command.name);
    return hooks;
}

Result runHelp(Session&, const CommandOptions& options)
{
    Result result;
    if (!options.words.empty()) {
        if (findCommand(options.words[0])) {
            CLI::App app;
            CommandSet shell(app, true);
            result.text = app.get_subcommand(options.words[0])->help();
            return result;
        }
        throw UsageError("no command '" + options.words[0] + "'");
    }
    result.table.header = {"COMMAND", "ARGUMENTS", "WHAT IT DOES"};
    for (const Command& command : kCommands)
        if (!command.oneShotOnly)
            result.table.add({command.name, command.words, command.summary});
    result.table.add({"quit", "", "leave the shell (or Ctrl-D)"});
    return result;
}

// A parsed app's command, run and printed.
int executeParsed(Session& session, const CommandSet& set, const std::string& line)
{
    if (!set.chosen())
        return kOk;
    Result result = set.run(session, line);
    session.out().print(result);
    return result.status;
}

}  // namespace

const std::vector<Command>& commands()
{
    return kCommands;
}

CommandSet::CommandSet(CLI::App& app, bool inShell) : m_app(app), m_inShell(inShell)
{
    for (const Command& command : kCommands) {
        if ((inShell && command.oneShotOnly) || (!inShell && command.shellOnly))
            continue;
        CLI::App* sub = app.add_subcommand(command.name, command.summary);
        BoundCommand bound = command.setup(*sub);
        if (*command.words)
            sub->add_option("arguments", bound.options->words, command.words)->type_name("");
        m_bound.emplace_back(&command, std::move(bound));
    }
    app.require_subcommand(0, 1);
}

const Command* CommandSet::chosen() const
{
    for (const auto& [command, bound] : m_bound) {
        const CLI::App* sub = m_app.get_subcommand(command->name);
        if (sub && sub->parsed())
            return command;
    }
    return nullptr;
}

Result CommandSet::run(Session& session, const std::string& commandLine) const
{
    const Command* command = chosen();
    if (!command)
        throw std::logic_error("no command was parsed");
    const BoundCommand* bound = nullptr;
    for (const auto& entry : m_bound)
        if (entry.first == command)
            bound = &entry.second;
    // `log` reads the marks the previous command left; it sets none itself.
    bool tracked = std::string(command->name) != "log";
    Result result;
    try {
        // A folder a server holds is worked on through that server.
        if ((command->needs == Needs::Channel || command->needs == Needs::ChannelToReset) && !session.deviceOpen()) {
            FolderHolder holder = session.otherHolder();
            if (holder.held && throughServer(session, *command, holder, result))
                return result;
        }
        if (command->needs == Needs::Channel)
            session.channel();
        else if (command->needs == Needs::ChannelToReset)
            session.channelForReset();
        if (tracked)
            session.beginCommand();
        result = bound->run(session);
    } catch (const UsageError& e) {
        result = Result();
        result.status = kBadInput;
        result.error = e.what();
    } catch (const std::exception& e) {
        // LibraryError, and anything the system throws (no memory, a file).
        result = Result();
        result.status = kRefused;
        result.error = e.what();
    }
    if (tracked && session.deviceOpen())
        session.endCommand(commandLine);
    return result;
}

std::vector<std::string> CommandSet::commandWords(const Command& command) const
{
    const CLI::App* sub = m_app.get_subcommand(command.name);
    std::vector<std::string> words;
    for (const CLI::Option* option : sub->get_options()) {
        if (option->get_positional() || option->count() == 0 || option->get_name() == "--help")
            continue;
        words.push_back(option->get_name());
        if (option->get_expected_min() > 0)
            for (const std::string& value : option->results())
                words.push_back(value);
    }
    // The positional words after "--": one starting with "-" is not taken for an option.
    for (const auto& entry : m_bound)
        if (entry.first == &command && !entry.second.options->words.empty()) {
            words.push_back("--");
            words.insert(words.end(), entry.second.options->words.begin(), entry.second.options->words.end());
        }
    return words;
}

bool CommandSet::throughServer(Session& session, const Command& command, const FolderHolder& holder,
                               Result& result) const
{
    const std::string served = session.stateFolder().path() + " is served by " + holder.describe();
    if (!runsThroughServer(command.name))
        throw UsageError(served + "; " + command.name +
                         " does not run through a server (its files are that server's while it runs): give the"
                         " commands one at a time, which run through it, or use its page");
    if (holder.socket.empty())
        throw UsageError(served + ", which takes no commands; its files are that server's while it runs");
    const GlobalOptions& options = session.options();
    if (!options.trace.empty())
        session.out().error("--trace is not carried to the server: its library writes to its own log");
    json request = {{"command", command.name},
                    {"words", commandWords(command)},
                    {"channel", options.channel},
                    {"color", session.out().color()},
                    {"yes", options.yes}};
    auto fail = [&](const LibraryError& e) {
        return LibraryError(served + ", but its socket " + holder.socket + " does not answer (" + e.what() + ")");
    };
    SocketAnswer answer;
    try {
        answer = postToSocket(holder.socket, "/api/run", request);
    } catch (const SocketUnreachable& e) {
        // A server that ended meanwhile took nothing: the folder is this run's.
        if (!session.otherHolder().held)
            return false;
        throw fail(e);
    } catch (const LibraryError& e) {
        throw fail(e);
    }
    // A question (a reset's) is this user's, asked here as a local run asks it.
    if (answer.status == 200 && answer.body.is_object() && answer.body.contains("question") && !options.yes &&
        answer.body["question"].is_string() && session.confirm(answer.body["question"].get<std::string>())) {
        request["yes"] = true;
        try {
            answer = postToSocket(holder.socket, "/api/run", request);
        } catch (const LibraryError& e) {
            throw fail(e);
        }
    }
    result = commandResultOf(answer);
    return true;
}

std::string CommandSet::parseFailure(const std::exception& error) const
{
    std::string hint = m_inShell ? " (try 'help')" : " (try --help)";
    // A first word that is no command is said so, not as CLI11's extra argument.
    if (dynamic_cast<const CLI::ExtrasError*>(&error) && !chosen()) {
        std::vector<std::string> extras = m_app.remaining();
        if (!extras.empty() && extras[0].compare(0, 1, "-") != 0)
            return "unknown command '" + extras[0] + "'" + didYouMean(extras[0], commandNames(m_inShell)) + hint;
    }
    return error.what() + hint;
}

int executeLine(Session& session, const std::string& line)
{
    CLI::App app("sensorctl shell", "");
    bool lineJson = false;
    app.add_flag("--json", lineJson, "this line's result as JSON");
    app.fallthrough();  // before the commands: they take it over
    CommandSet set(app, true);
    try {
        app.parse(line, false);
    } catch (const CLI::CallForHelp&) {
        CLI::App* sub = nullptr;
        for (CLI::App* candidate : app.get_subcommands())
            sub = candidate;
        session.out().line(sub ? sub->help() : app.help());
        return kOk;
    } catch (const CLI::ParseError& e) {
        session.out().error(set.parseFailure(e));
        return kBadInput;
    }
    bool wasJson = session.out().json();
    session.out().setJson(wasJson || lineJson);
    int status = executeParsed(session, set, line);
    session.out().setJson(wasJson);
    return status;
}

int executeWords(Session& session, const std::vector<std::string>& words)
{
    CLI::App app("sensorctl", "");
    CommandSet set(app, true);
    std::vector<std::string> reversed(words.rbegin(), words.rend());  // CLI11 takes them last first
    std::string line;
    for (const std::string& word : words)
        line += (line.empty() ? "" : " ") + word;
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        session.out().error(set.parseFailure(e));
        return kBadInput;
    }
    return executeParsed(session, set, line);
}

Result runNamed(Session& session, const std::string& name, const std::vector<std::string>& words)
{
    const Command* command = findCommand(name);
    if (!command)
        throw std::logic_error("no command " + name);
    // Declaring a command's options costs more than most runs (the server
    // runs one per request): each is declared once per thread and kept.
    // Only the words change from run to run, and a run never changes its
    // options.
    struct Prepared {
        CLI::App app;
        BoundCommand bound;
        bool running = false;
    };
    auto prepare = [command] {
        std::unique_ptr<Prepared> made(new Prepared);
        made->bound = command->setup(*made->app.add_subcommand(command->name, command->summary));
        return made;
    };
    static thread_local std::map<std::string, std::unique_ptr<Prepared>> prepared;
    std::unique_ptr<Prepared>& kept = prepared[name];
    if (!kept)
        kept = prepare();
    std::unique_ptr<Prepared> own;
    Prepared* use = kept.get();
    if (use->running) {  // a command run inside itself: one of its own
        own = prepare();
        use = own.get();
    }
    struct Running {
        Prepared* use;
        explicit Running(Prepared* p) : use(p) { use->running = true; }
        ~Running() { use->running = false; }
    } running(use);
    const BoundCommand& bound = use->bound;
    bound.options->words = words;
    Result result;
    try {
        result = bound.run(session);
    } catch (const UsageError& e) {
        result = Result();
        result.status = kBadInput;
        result.error = e.what();
    } catch (const LibraryError& e) {
        result = Result();
        result.status = kRefused;
        result.error = e.what();
    }
    return result;
}

Result runTyped(Session& session, const std::string& name, const std::vector<std::string>& words)
{
    Result result;
    const Command* command = findCommand(name);
    if (!command || !runsThroughServer(name)) {
        result.status = kBadInput;
        result.error = "'" + name + "' is not a command the server runs for others";
        return result;
    }
    CLI::App app("sensorctl", "");
    CommandSet set(app, true);
    std::vector<std::string> reversed(words.rbegin(), words.rend());  // CLI11 takes them last first
    reversed.push_back(name);
    // The line as its user typed it, for `log`: without the "--" the words came after.
    std::string line = name;
    bool marked = false;
    for (const std::string& word : words) {
        if (word == "--" && !marked) {
            marked = true;
            continue;
        }
        line += " " + word;
    }
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        result.status = kBadInput;
        result.error = set.parseFailure(e);
        return result;
    }
    return set.run(session, line);
}

}  // namespace sensorctl
