#ifndef SENSORCTL_COMMANDTABLE_H
#define SENSORCTL_COMMANDTABLE_H

// The dispatch table: every command of the tool, as the command line and
// the shell offer them. It sits above every folder: the commands that run
// lines of commands (shell, demo, serve) are handed what they execute from
// here, so none of them includes this.

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "commands/Command.h"

namespace sensorctl {

const std::vector<Command>& commands();

// The commands registered on one app (for a shell line or for the command
// line) as its subcommands, each bound to the options it parses into.
class CommandSet {
public:
    CommandSet(CLI::App& app, bool inShell);

    // The command the parsed app chose, or null.
    const Command* chosen() const;
    // Runs the chosen command and turns its exceptions into a Result with
    // the exit status; the command line is kept with its calls for a later `log`.
    Result run(Session& session, const std::string& commandLine) const;
    // The one error line for a command line that did not parse; an unknown
    // command is named with the commands closest to it.
    std::string parseFailure(const std::exception& error) const;

private:
    // The chosen command run by the server that holds the folder, through
    // its socket; refused (naming the server) when the command does not
    // run through one or the server takes no commands. false (nothing was
    // run) when the server ended before it took the command.
    bool throughServer(Session& session, const Command& command, const FolderHolder& holder, Result& result) const;
    // The chosen command's own options and words, as a command line gives them.
    std::vector<std::string> commandWords(const Command& command) const;

    CLI::App& m_app;
    bool m_inShell;
    std::vector<std::pair<const Command*, BoundCommand>> m_bound;
};

// Parses one line (or its words) as a command of the shell and runs it,
// printing the result; the exit status.
int executeLine(Session& session, const std::string& line);
int executeWords(Session& session, const std::vector<std::string>& words);

// A command by name with these words, unprinted and untracked: what the
// API answers with (a CommandRunner).
Result runNamed(Session& session, const std::string& name, const std::vector<std::string>& words);
// A command by name with its own words as its command line gives them
// (options too), parsed and run as a shell line is, unprinted: what the
// server's socket answers with. Only the commands that run through a server.
Result runTyped(Session& session, const std::string& name, const std::vector<std::string>& words);

}  // namespace sensorctl

#endif
