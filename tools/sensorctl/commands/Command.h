#ifndef SENSORCTL_COMMAND_H
#define SENSORCTL_COMMAND_H

// The shape every command has, in CLI11's subcommand form: its own options
// struct, a setup function that declares those options on the command's
// subcommand, and a run that works on the session with what was parsed.
// The list of commands is the dispatch table above this folder
// (CommandTable.h); a command that runs command lines itself (the shell,
// the demo, the server) is handed what it executes.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/Output.h"
#include "device/Session.h"

namespace CLI {
class App;  // CLI11; only the files that parse include it (it is slow to compile)
}

namespace sensorctl {

// What every command's line may carry: its positional words. A command's
// own options struct adds its options to these.
struct CommandOptions {
    virtual ~CommandOptions() = default;
    std::vector<std::string> words;
};

// A command's run bound to the options its subcommand parses into.
struct BoundCommand {
    std::shared_ptr<CommandOptions> options;
    std::function<Result(Session&)> run;
};

template <typename Options>
BoundCommand bindRun(std::shared_ptr<Options> options, Result (*run)(Session&, const Options&))
{
    return {options, [options, run](Session& session) { return run(session, *options); }};
}

// A command without options of its own.
inline BoundCommand bindRun(Result (*run)(Session&, const CommandOptions&))
{
    return bindRun(std::make_shared<CommandOptions>(), run);
}

// What a command needs before it runs. A reset is the fix for damaged
// parameter files: it may open a channel on them (Session::channelForReset).
enum class Needs { Nothing, StateFolder, Channel, ChannelToReset };

// One row of the dispatch table.
struct Command {
    const char* name;
    const char* words;    // how the positional words read, for help
    const char* summary;
    Needs needs;
    bool shellOnly;       // help and quit
    bool oneShotOnly;     // shell, demo, serve, wipe: not inside a shell
    // Declares the command's options on its subcommand; the run reads them.
    BoundCommand (*setup)(CLI::App& sub);
};

// Runs one line of the shell (or its words) on a session, printing the
// result; the exit status. The dispatch table hands these to the commands
// that run lines.
using LineExecutor = std::function<int(Session&, const std::string& line)>;
using WordsExecutor = std::function<int(Session&, const std::vector<std::string>& words)>;

}  // namespace sensorctl

#endif
