/*
 * Runs a command shell on one session, taking lines from an editor with history and completion at
 * a terminal, or plainly from piped input. Both loops trim a line, skip empty ones, stop at quit
 * or exit and pass the rest to hooks.execute; the status of the last command becomes the shell's
 * own. The libedit callbacks get at the session through a ShellState registered as client data,
 * which must be in place before the first line is read. When input ends, open channels with
 * unsaved changes are named in a warning.
 */
#include "commands/Shell.h"

#include <histedit.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "cli/LibraryOutput.h"

namespace sensorctl {
namespace {

const char kHistoryFile[] = "history";
const int kHistorySize = 1000;

bool isQuit(const std::string& line)
{
    return line == "quit" || line == "exit";
}

// Removes the newline el_gets leaves on a line and the '\r' of piped CRLF text. A line of blanks
// comes back empty, which both loops skip.
std::string trimmed(const std::string& line)
{
    size_t first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    size_t last = line.find_last_not_of(" \t\r\n");
    return line.substr(first, last - first + 1);
}

// What the shell keeps for libedit's callbacks.
struct ShellState {
    Session* session;
    const ShellHooks* hooks;
    // Kept here because promptOf hands libedit a pointer into it; it must stay unchanged while a
    // line is being edited.
    std::string prompt;
};

ShellState* stateOf(EditLine* el)
{
    void* data = nullptr;
    el_get(el, EL_CLIENTDATA, &data);
    return static_cast<ShellState*>(data);
}

char* promptOf(EditLine* el)
{
    return const_cast<char*>(stateOf(el)->prompt.c_str());
}

// The candidates for the word under the cursor: commands first, then
// setting names (and after "NAME=" the setting's item labels), tabs after --tab.
std::vector<std::string> candidatesFor(Session& session, const ShellHooks& hooks, const std::string& before,
                                       std::string& word)
{
    // The word is what follows the last blank: "get ab" gives "ab" after "get". After "get " it is
    // empty, so every candidate matches.
    size_t start = before.find_last_of(" \t");
    word = start == std::string::npos ? before : before.substr(start + 1);
    std::string head = start == std::string::npos ? "" : before.substr(0, start);
    std::vector<std::string> words;
    size_t pos = 0;
    while ((pos = head.find_first_not_of(" \t", pos)) != std::string::npos) {
        size_t end = head.find_first_of(" \t", pos);
        words.push_back(head.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        // After the last word end is npos, and a search from there finds nothing, which ends the
        // loop.
        pos = end;
    }

    std::vector<std::string> all;
    if (words.empty()) {
        all = hooks.lineCommands;
    } else if (!words.empty() && words.back() == "--tab") {
        for (const StyleTab& tab : session.channel().style().tabs())
            all.push_back(tab.key);
    } else if (words[0] == "set" && word.find('=') != std::string::npos) {
        // Candidates repeat the name as typed, since matching is done on the whole word: "mode=a"
        // can only match something beginning "mode=a". A name that does not resolve simply gives
        // no candidates.
        std::string name = word.substr(0, word.find('='));
        try {
            SettingRef setting = session.channel().names().resolve(name);
            if (setting.style)
                for (const StyleItem& item : setting.style->items)
                    all.push_back(name + "=" + Names::normalise(item.label));
        } catch (const UsageError&) {
        }
    } else if (words[0] == "get" || words[0] == "set" || words[0] == "ranges" || words[0] == "restore") {
        const Names& names = session.channel().names();
        for (const std::string& name : names.completions()) {
            if (words[0] != "set") {
                all.push_back(name);
                continue;
            }
            // Only what this channel's page has can be set.
            try {
                names.resolveSettable(name);
                all.push_back(name + "=");
            } catch (const UsageError&) {
            }
        }
    } else if (words[0] == "help") {
        all = hooks.helpTopics;
    }
    std::vector<std::string> matching;
    for (const std::string& candidate : all)
        if (candidate.compare(0, word.size(), word) == 0)
            matching.push_back(candidate);
    return matching;
}

unsigned char complete(EditLine* el, int)
{
    ShellState* state = stateOf(el);
    const LineInfo* info = el_line(el);
    std::string before(info->buffer, static_cast<size_t>(info->cursor - info->buffer));
    std::string word;
    std::vector<std::string> matching;
    // An exception must not pass through libedit's C code, so a failed lookup becomes an error key
    // code.
    try {
        matching = candidatesFor(*state->session, *state->hooks, before, word);
    } catch (const std::exception&) {
        return CC_ERROR;
    }
    if (matching.empty())
        return CC_ERROR;
    // Shrinks to the longest prefix the matches share: "gain-red" and "gain-blue" leave "gain-",
    // so a typed "ga" grows by "in-".
    std::string common = matching[0];
    for (const std::string& candidate : matching) {
        size_t n = 0;
        while (n < common.size() && n < candidate.size() && common[n] == candidate[n])
            ++n;
        common.resize(n);
    }
    if (common.size() > word.size()) {
        std::string insert = common.substr(word.size());
        // A space closes a single match, but not after "NAME=", where the value must follow
        // directly.
        if (matching.size() == 1 && insert.back() != '=')
            insert += " ";
        el_insertstr(el, insert.c_str());
        return CC_REFRESH;
    }
    if (matching.size() == 1) {
        el_insertstr(el, " ");
        return CC_REFRESH;
    }
    // Several matches and nothing more in common: they are listed four to a row, so ten take rows
    // of 4, 4 and 2, and the line is drawn again beneath.
    FILE* out = LibraryOutput::toolStream();
    fputc('\n', out);
    Table table;
    for (size_t i = 0; i < matching.size(); i += 4) {
        std::vector<std::string> row;
        for (size_t j = i; j < i + 4 && j < matching.size(); ++j)
            row.push_back(matching[j]);
        table.add(row);
    }
    fputs(formatTable(table).c_str(), out);
    fflush(out);
    return CC_REDISPLAY;
}

std::string promptText(Session& session)
{
    std::string text = shellPrompt(session);
    // \1 brackets what takes no room on the screen (EL_PROMPT_ESC).
    return session.out().color() ? "\1\033[1;32m\1" + text + "\1\033[0m\1" : text;
}

int readPiped(Session& session, const ShellHooks& hooks)
{
    int status = kOk;
    std::string line;
    // An interrupt ends piped input before the next line, whereas at a terminal it only drops the
    // line being typed.
    while (!interrupted() && std::getline(std::cin, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (isQuit(line))
            break;
        // A failing command does not stop the ones after it, and a later success replaces its
        // status.
        status = hooks.execute(session, line);
    }
    return status;
}

int readInteractive(Session& session, const ShellHooks& hooks)
{
    ShellState state{&session, &hooks, ""};
    FILE* out = LibraryOutput::toolStream();
    EditLine* el = el_init("sensorctl", stdin, out, stderr);
    History* entries = history_init();
    HistEvent event;
    // The limit is set before loading so that it holds for the saved entries too. With
    // H_SETUNIQUE, a line repeated directly is stored once.
    history(entries, &event, H_SETSIZE, kHistorySize);
    history(entries, &event, H_SETUNIQUE, 1);
    std::string historyFile = session.device().folder().toolFile(kHistoryFile);
    history(entries, &event, H_LOAD, historyFile.c_str());

    el_set(el, EL_CLIENTDATA, &state);
    el_set(el, EL_PROMPT_ESC, promptOf, '\1');
    el_set(el, EL_EDITOR, "emacs");
    el_set(el, EL_HIST, history, entries);
    // The function must be registered under its name before Tab can be bound to it. The user's own
    // file is read last, so its bindings win over these.
    el_set(el, EL_ADDFN, "sensorctl-complete", "complete a command or setting name", complete);
    el_set(el, EL_BIND, "^I", "sensorctl-complete", nullptr);
    el_source(el, nullptr);  // the user's ~/.editrc

    session.out().line("sensorctl shell on " + session.profile().name + " channel " +
                       std::to_string(session.channel().info().number) +
                       ": 'help' lists the commands, Tab completes, Ctrl-D leaves");
    int status = kOk;
    for (;;) {
        // Built anew for each line, as the last command may have changed the channel or the
        // scheme.
        state.prompt = promptText(session);
        int count = 0;
        const char* raw = el_gets(el, &count);
        // No line means either Ctrl-C or the end of input; the interrupt flag tells them apart.
        if (!raw || count <= 0) {
            if (interrupted()) {
                // Ctrl-C drops the line being typed, as in other shells.
                clearInterrupt();
                fputc('\n', out);
                el_reset(el);
                continue;
            }
            fputc('\n', out);
            break;
        }
        std::string line = trimmed(raw);
        if (line.empty())
            continue;
        history(entries, &event, H_ENTER, line.c_str());
        if (isQuit(line))
            break;
        status = hooks.execute(session, line);
        // A Ctrl-C meant for the command must not linger, or a following Ctrl-D would be taken for
        // an interrupt and the shell would stay open.
        clearInterrupt();
    }
    history(entries, &event, H_SAVE, historyFile.c_str());
    history_end(entries);
    el_end(el);
    return status;
}

// Changes in the shell live in memory until flush, as on the camera; the
// controllers are released when the shell ends, and such changes with them.
void warnOfUnsaved(Session& session)
{
    Device& device = session.device();
    for (const ChannelInfo& info : device.channels()) {
        // Skipped before device.channel is called, so the check concerns only channels already in
        // use.
        if (!device.isOpen(info.number))
            continue;
        Channel& channel = device.channel(info.number);
        if (device.unsaved(channel))
            session.out().error("channel " + std::to_string(info.number) + ", scheme " +
                                std::to_string(channel.currentScheme()) +
                                ": changes not saved are lost now ('flush' keeps them)");
    }
}

}  // namespace

// For a profile named "indoor", channel 2 and scheme 1, this gives "indoor/2 scheme 1> ".
std::string shellPrompt(Session& session)
{
    Channel& channel = session.channel();
    return session.profile().name + "/" + std::to_string(channel.info().number) + " scheme " +
           std::to_string(channel.currentScheme()) + "> ";
}

Result runShell(Session& session, const CommandOptions& options, const ShellHooks& hooks)
{
    if (!options.words.empty())
        throw UsageError("usage: shell");
    // One controller for every line: changes stay in memory until flush.
    session.setOneShot(false);
    Result result;
    result.status = isatty(STDIN_FILENO) ? readInteractive(session, hooks) : readPiped(session, hooks);
    warnOfUnsaved(session);
    // Each command printed its own result and errors already.
    return result;
}

BoundCommand setupShell(CLI::App&, ShellHooks hooks)
{
    // The returned function holds the options and its own copy of the hooks, since it runs after
    // this one has returned.
    auto options = std::make_shared<CommandOptions>();
    return {options, [options, hooks](Session& session) { return runShell(session, *options, hooks); }};
}

}  // namespace sensorctl
