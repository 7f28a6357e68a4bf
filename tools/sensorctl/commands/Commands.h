#ifndef SENSORCTL_COMMANDS_H
#define SENSORCTL_COMMANDS_H

// The commands, as one table that both the command line and the shell
// dispatch. Each command declares its own options on a CLI11 subcommand and
// produces a Result, printed as a table or as JSON.

#include <string>
#include <vector>

#include "cli/Output.h"
#include "device/Session.h"

namespace CLI {
class App;  // CLI11; only the files that parse include it (it is slow to compile)
}

namespace sensorctl {

// What the command line of one command gave.
struct CommandArgs {
    std::vector<std::string> words;  // the positional arguments
    std::string tab;                 // show --tab
    bool last = false;               // log --last
    // watch
    std::string clock;               // HH:MM
    double speed = 1;
    std::string light;               // LEVEL
    std::string lightRamp;           // FROM:TO:SECONDS
    double duration = 0;             // seconds; 0: until Ctrl-C
    // serve
    std::string listen = "127.0.0.1:8080";
    std::string token, tokenFile;
    std::string onvifUsers;          // the ONVIF users file; empty: no ONVIF services
    int eventStreams = 64;           // event streams open at once
    // snapshot
    std::string outFile = "snapshot.jpg";
    int width = 0;                   // 0: the main stream's
};

// What a command needs before it runs.
enum class Needs { Nothing, StateFolder, Channel };

struct Command {
    const char* name;
    const char* words;    // how the positional arguments read, for help
    const char* summary;
    Needs needs;
    bool shellOnly;       // help and quit
    bool oneShotOnly;     // shell, demo, wipe: not inside a shell
    void (*declare)(CLI::App& sub, CommandArgs& args);
    Result (*run)(Session& session, const CommandArgs& args);
};

const std::vector<Command>& commands();

// Registers every command (for a shell or for the command line) as a
// subcommand of the app; the arguments land in args.
void addCommands(CLI::App& app, CommandArgs& args, bool inShell);
// The command the parsed app chose, or null.
const Command* chosenCommand(const CLI::App& app);

// The one error line for a command line that did not parse; an unknown
// command is named with the commands closest to it.
std::string parseFailure(const std::exception& error, const CLI::App& app, bool inShell);

// Runs one command and turns its exceptions into a Result with the exit
// status; the command line is kept with its calls for a later `log`.
Result runCommand(const Command& command, Session& session, const CommandArgs& args,
                  const std::string& commandLine);

// Parses one line (or its words) as a command of the shell and runs it,
// printing the result; the exit status.
int executeLine(Session& session, const std::string& line);
int executeWords(Session& session, const std::vector<std::string>& words);

}  // namespace sensorctl

#endif
