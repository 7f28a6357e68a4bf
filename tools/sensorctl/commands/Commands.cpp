/*
 * Runs the tool's command lines. kCommands ties a command's name, help and needs to its run
 * function; addCommands declares the rows on a CLI11 App, and a parse fills one CommandArgs.
 * chosenCommand finds the row that was parsed, runCommand opens its channel if needed, calls it
 * and turns exceptions into a Result, and executeParsed prints that and returns its status. Run
 * functions throw UsageError for wrong input and LibraryError for a refusal; otherwise they return
 * text or a table for people and data for scripts. In a one-shot session saveOneShot writes
 * changed settings before the controller goes away.
 */
#include "commands/Commands.h"
#include "commands/Snapshot.h"

#include <errno.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <sstream>

#include <CLI/CLI.hpp>

#include "commands/CheckStyle.h"
#include "commands/Demo.h"
#include "commands/Serve.h"
#include "commands/Shell.h"
#include "commands/Watch.h"
#include "cli/SettingText.h"
#include "device/CameraPaths.h"
#include "device/SetSettings.h"

namespace sensorctl {
namespace {

// --- Small helpers shared by the commands ----------------------------------

int parseInteger(const std::string& text, const std::string& what)
{
    // strtoll reports overflow through errno and does not clear it on success, so an ERANGE left
    // from earlier would spoil a good number.
    errno = 0;
    char* end = nullptr;
    long long value = strtoll(text.c_str(), &end, 10);
    // Empty text leaves end at the terminator just as a full parse does, hence its own test. "12x"
    // stops at the x, and 3000000000 fits a long long but is over INT32_MAX, so both are refused
    // before the cast narrows the value.
    if (text.empty() || *end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        throw UsageError(what + " must be a whole number, not '" + text + "'");
    return static_cast<int>(value);
}

// Both bounds are inclusive, so 0 and 0 means no words and 1 and 1 exactly one. runCommand turns
// the throw into a kBadInput result that carries the usage text.
void expectWords(const CommandArgs& args, size_t least, size_t most, const char* usage)
{
    if (args.words.size() < least || args.words.size() > most)
        throw UsageError(std::string("usage: ") + usage);
}

// The processor's allowed values, short: "0..100" for a range or a list
// without gaps, else the first few and a count.
std::string processorRangeText(const ProcessorRange& range)
{
    // With minMax set, values must hold the minimum and then the maximum; a plain list may be
    // empty.
    const std::vector<s32>& v = range.values;
    if (range.minMax)
        return std::to_string(v[0]) + ".." + std::to_string(v[1]);
    if (v.empty())
        return "none";
    // Two neighbours are not folded: 3 and 4 print as "3 4", while 0, 1, 2, 3 print as "0..3". The
    // loop stops at the first step that is not exactly one up, so a falling or repeated value also
    // makes it a plain list.
    bool contiguous = v.size() > 2;
    for (size_t i = 1; i < v.size() && contiguous; ++i)
        contiguous = v[i] == v[i - 1] + 1;
    if (contiguous)
        return std::to_string(v.front()) + ".." + std::to_string(v.back());
    std::string out;
    // Ten scattered values show the first eight and then "... (10 values)"; with eight or fewer
    // the list is complete and carries no count.
    for (size_t i = 0; i < v.size() && i < 8; ++i)
        out += (i ? " " : "") + std::to_string(v[i]);
    if (v.size() > 8)
        out += " ... (" + std::to_string(v.size()) + " values)";
    return out;
}

// A long list of items in a table: the first few and how many there are.
std::string compactRange(const StyleSetting& style)
{
    // styleRange words the items, so the shortening works on a copy and the caller's style stays
    // whole. Six items are shown in full; seven become the first four and "... (7 items)", the
    // count coming from the uncut list.
    if (style.items.size() <= 6)
        return Names::styleRange(style);
    StyleSetting shortened = style;
    shortened.items.resize(4);
    return Names::styleRange(shortened) + " ... (" + std::to_string(style.items.size()) + " items)";
}

// A script tells the two shapes apart by their keys: min and max for a range, values for a list,
// not both.
json processorRangeJson(const ProcessorRange& range)
{
    json out = {{"default", range.defaultValue}};
    if (range.minMax) {
        out["min"] = range.values[0];
        out["max"] = range.values[1];
    } else {
        out["values"] = range.values;
    }
    return out;
}

std::string schemeModeName(int mode)
{
    // Modes other than 1 and 2, 0 among them, read as "normal"; runScheme tests the same two
    // numbers to decide whether its note is due.
    switch (mode) {
    case 1:
        return "schedule";
    case 2:
        return "day/night";
    default:
        return "normal";
    }
}

// "box channel 1, scheme 0 (of 0..3; 4 is the factory set)"
std::string whereLine(Session& session, Channel& channel)
{
    // The number equal to schemeCount stands for the factory set: with 4 schemes, 3 gives "scheme
    // 3" and 4 gives "the factory set".
    int scheme = channel.currentScheme();
    std::string name = scheme == static_cast<int>(channel.info().schemeCount) ? "the factory set"
                                                                              : "scheme " + std::to_string(scheme);
    return session.profile().name + " channel " + std::to_string(channel.info().number) + ", " + name;
}

// flush's result in words; empty for success. A file that could not be
// written names the folder that cannot be, where that is why.
std::string flushProblem(Session& session, int status)
{
    // The state folder is asked for a reason on -1 alone. If it can be written, the text is empty
    // and -1 goes on to the switch, where default words it.
    std::string unwritable = status == -1 ? session.stateFolder().unwritable() : "";
    if (!unwritable.empty())
        return unwritable;
    switch (status) {
    case 0:
        return "";
    case 505:
        return "its start time is not a time of day";
    case 506:
        return "its end time is not a time of day";
    case 507:
        return "its time window must start before it ends";
    default:
        return "the parameter file could not be written";
    }
}

// A one-shot run ends with the controller: what it changed is saved now, or
// the next run would start from the file as it was.
void saveOneShot(Session& session, Channel& channel, Result& result)
{
    // Outside a one-shot session nothing is saved here; the flush command does that. A result that
    // already failed is not saved either, and keeps its own error.
    if (!session.oneShot() || result.status != kOk)
        return;
    // Read before the flush, so that the refusal and the footer name the scheme the save was meant
    // for.
    int scheme = channel.currentScheme();
    int status = channel.controller().flush();
    if (status != 0) {
        // The change itself has gone through by now, hence "applied but not saved". Status and
        // error are replaced, while the lines, table and data of the result stay.
        result.status = kRefused;
        result.error = "applied but not saved: scheme " + std::to_string(scheme) + ": " +
                       flushProblem(session, status) + " (result " + std::to_string(status) + ")";
        return;
    }
    // flush gave 0 for the factory set too, so leaving here keeps the footer from claiming a save.
    if (scheme == static_cast<int>(channel.info().schemeCount))
        return;  // the factory set has no file
    result.footer.push_back(session.out().dim("saved to scheme " + std::to_string(scheme)));
    // Indexing a JSON array with a string key throws, so data that is no object goes without the
    // field.
    if (result.data.is_object())
        result.data["saved_scheme"] = scheme;
}

// --- Settings ----------------------------------------------------------------

Result runGet(Session& session, const CommandArgs& args)
{
    expectWords(args, 1, 1000, "get NAME...");
    Channel& channel = session.channel();
    const Names& names = channel.names();
    std::vector<SettingRef> settings;
    // All words are resolved before the first read, so a name that makes resolve throw is reported
    // before the controller is asked for a value.
    for (const std::string& word : args.words)
        settings.push_back(names.resolve(word));

    Result result;
    result.table.header = {"SETTING", "KEY", "VALUE", "LABEL"};
    result.data = json::array();
    for (const SettingRef& setting : settings) {
        int value = 0;
        // One setting without an answer fails the whole command: the rows added so far are in the
        // local result and go with it when the exception leaves.
        if (!channel.controller().getParameter(static_cast<int>(setting.key), value))
            throw LibraryError("cannot read " + setting.title() + ": the processor does not answer for it");
        result.table.add({setting.name(), std::to_string(setting.key), valueText(names, setting, value),
                          setting.label()});
        result.data.push_back(settingJson(names, setting, value));
    }
    return result;
}

Result runSet(Session& session, const CommandArgs& args)
{
    expectWords(args, 1, 1000, "set NAME=VALUE...");
    Channel& channel = session.channel();
    // Everything is checked before the first value is sent.
    std::vector<Assignment> assignments;
    for (const std::string& word : args.words) {
        // The first "=" splits the word, so a value may contain more of them: "a=b=c" is name "a"
        // and value "b=c". "=5" and "a=" are refused for their empty side.
        size_t equals = word.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == word.size())
            throw UsageError("'" + word + "' is not NAME=VALUE");
        assignments.push_back(assignmentOf(channel.names(), word.substr(0, equals), word.substr(equals + 1)));
    }
    // saveOneShot looks at the status setSettings returned, so a set that did not end in kOk is
    // not saved here.
    Result result = setSettings(session, channel, assignments);
    saveOneShot(session, channel, result);
    return result;
}

// Walks the scheme's current row and not the page, so a setting the page lacks is listed too, with
// nothing under PAGE ALLOWS. The tab is looked up first, so an unknown name ends the command
// before the row is read.
Result runShow(Session& session, const CommandArgs& args)
{
    expectWords(args, 0, 0, "show [--tab TAB]");
    Channel& channel = session.channel();
    const StyleModel& style = channel.style();
    const Names& names = channel.names();
    const StyleTab* tab = nullptr;
    if (!args.tab.empty()) {
        tab = style.findTab(args.tab);
        if (!tab) {
            std::string known;
            for (const StyleTab& t : style.tabs())
                known += (known.empty() ? "" : ", ") + t.key;
            throw UsageError("no tab '" + args.tab + "' on this channel's page (tabs: " + known + ")");
        }
    }
    std::vector<KeyVal> row = channel.currentRow();

    Result result;
    result.lines.push_back(session.out().bold(whereLine(session, channel)) +
                           (tab ? ", tab " + tab->label : std::string()));
    result.table.header = {"KEY", "SETTING", "LABEL", "VALUE", "PAGE ALLOWS", "PROCESSOR ALLOWS"};
    json settings = json::array();
    for (const KeyVal& record : row) {
        // Built straight from the record's key, without resolve. The key table's entry and the
        // page's entry may each be null for a key they do not know, so both are tested below
        // before use.
        SettingRef setting{record.key, findSensorKey(record.key), style.find(record.key)};
        std::string tabKey = setting.style ? setting.style->tab : "";
        // A record that is not on the page has an empty tab key and so drops out as soon as a
        // named tab is asked for.
        if (tab && tabKey != tab->key)
            continue;
        ProcessorRange range;
        // range means something only when this is true: the setting needs an entry in the key
        // table, and the processor a range for that entry's command.
        bool hasRange = setting.map && channel.processorRange(setting.map->nCommand, range);
        result.table.add({std::to_string(record.key), setting.name(), setting.label(),
                          valueText(names, setting, record.value),
                          setting.style ? compactRange(*setting.style) : "",
                          hasRange ? processorRangeText(range) : ""});
        json entry = settingJson(names, setting, record.value);
        // A record off the page has an empty string as tab, while page and processor are null
        // where there is nothing to describe.
        entry["tab"] = tabKey;
        entry["page"] = setting.style ? settingStyleJson(*setting.style) : json(nullptr);
        entry["processor"] = hasRange ? processorRangeJson(range) : json(nullptr);
        settings.push_back(entry);
    }
    result.data = {{"profile", session.profile().name},
                   {"channel", channel.info().number},
                   {"scheme", channel.currentScheme()},
                   {"factory_scheme", channel.info().schemeCount},
                   {"tab", tab ? json(tab->key) : json(nullptr)},
                   {"settings", settings}};
    return result;
}

// Puts three sources side by side: the page's range from the fitted style, the processor's range
// for the setting's command, and the library's own. A source with nothing to say does not fail the
// command; page and processor are then null, while library is left out of the data.
Result runRanges(Session& session, const CommandArgs& args)
{
    expectWords(args, 1, 1, "ranges NAME");
    Channel& channel = session.channel();
    SettingRef setting = channel.names().resolve(args.words[0]);

    Result result;
    result.lines.push_back(session.out().bold(setting.title()) +
                           (setting.label().empty() ? "" : "  " + setting.label()));
    result.data = {{"key", setting.key}, {"name", setting.map ? json(setting.name()) : json(nullptr)},
                   {"label", setting.label()}};
    if (setting.style) {
        std::string allowed = Names::styleRange(*setting.style);
        result.lines.push_back("  page:       " + (allowed.empty() ? "any value (" + setting.style->type + ")" : allowed) +
                               ", default " + std::to_string(setting.style->defaultValue));
        result.data["page"] = settingStyleJson(*setting.style);
    } else {
        result.lines.push_back("  page:       not on this channel's page");
        result.data["page"] = nullptr;
    }
    // A key missing from the key table is tried as a command number itself. An entry with command
    // 0 belongs to a setting that lives in the scheme alone, so neither the processor nor the
    // library is asked about it.
    u32 command = setting.map ? setting.map->nCommand : setting.key;
    ProcessorRange range;
    if (command != 0 && channel.processorRange(command, range)) {
        result.lines.push_back("  processor:  " + processorRangeText(range) + ", default " +
                               std::to_string(range.defaultValue) + " (command " + std::to_string(command) + ")");
        result.data["processor"] = processorRangeJson(range);
    } else {
        result.lines.push_back(command ? "  processor:  no range for command " + std::to_string(command)
                                       : "  processor:  not sent to the processor (kept in the scheme only)");
        result.data["processor"] = nullptr;
    }
    // The library's own run-time range, for the few commands it offers one for.
    int libraryDefault = 0;
    std::string libraryRange;
    if (command != 0 && channel.controller().getSensorParamRange(static_cast<int>(command), libraryDefault, libraryRange)) {
        result.lines.push_back("  library:    " + (libraryRange.empty() ? std::string("none") : libraryRange) +
                               ", default " + std::to_string(libraryDefault));
        result.data["library"] = {{"default", libraryDefault}, {"values", libraryRange}};
    }
    return result;
}

// Sends the recorded value again and then reads the setting, so the answer shows what getParameter
// reports afterwards. -1 has its own message because it means the scheme has no such record, while
// other nonzero results are refusals by the processor.
Result runRestore(Session& session, const CommandArgs& args)
{
    expectWords(args, 1, 1, "restore NAME");
    Channel& channel = session.channel();
    SettingRef setting = channel.names().resolve(args.words[0]);
    int status = channel.controller().restore(static_cast<int>(setting.key));
    if (status == -1)
        throw LibraryError(setting.title() + " is not in the current scheme; nothing to restore");
    if (status != 0)
        throw LibraryError("the processor refused " + setting.title() + " (result " + std::to_string(status) + ")");
    int value = 0;
    channel.controller().getParameter(static_cast<int>(setting.key), value);
    Result result;
    result.lines.push_back("restored " + setting.title() + " = " + valueText(channel.names(), setting, value));
    result.data = settingJson(channel.names(), setting, value);
    return result;
}

// --- Schemes -----------------------------------------------------------------

Result runScheme(Session& session, const CommandArgs& args)
{
    expectWords(args, 0, 1, "scheme [N]");
    Channel& channel = session.channel();
    ISensorController& controller = channel.controller();
    int count = static_cast<int>(channel.info().schemeCount);
    Result result;
    if (!args.words.empty()) {
        int scheme = parseInteger(args.words[0], "the scheme");
        // count itself is accepted, one past the last ordinary scheme: with 4 schemes, 0..3 and
        // the factory set 4 are valid, while -1 and 5 are refused.
        if (scheme < 0 || scheme > count)
            throw UsageError("scheme " + args.words[0] + " does not exist: schemes are 0.." + std::to_string(count - 1) +
                             ", and " + std::to_string(count) + " is the factory set");
        if (!controller.setParamScheme(scheme))
            throw LibraryError("the library refused scheme " + std::to_string(scheme));
        // Remembered after the library has accepted the switch, so a refused number is not
        // recorded as the channel's scheme.
        session.device().rememberScheme(channel, scheme);
        // paramMode starts at 1, so if getParamMode leaves it untouched, switching counts as on
        // and the note is still given.
        int schemeMode = channel.schemeMode(), paramMode = 1;
        controller.getParamMode(paramMode);
        if (paramMode != 0 && (schemeMode == 1 || schemeMode == 2))
            result.lines.push_back(session.out().warn("note:") + " the scheme mode is " + schemeModeName(schemeMode) +
                                   ": the sensor thread chooses the scheme again within a second ('mode off' stops it)");
    }
    int current = channel.currentScheme();
    // A note may already be in lines, so the scheme line goes in at the front. current was read
    // from the channel after the switch and therefore shows the scheme in force, not the number
    // typed.
    result.lines.insert(result.lines.begin(), whereLine(session, channel) + " (schemes 0.." + std::to_string(count - 1) +
                                                  ", " + std::to_string(count) + " is the factory set)");
    result.data = {{"scheme", current}, {"schemes", count}, {"factory_scheme", count}};
    return result;
}

// Without a word the command just reports. With one it sets the mode, has the device remember it,
// and then goes through the same report, so the answer is the mode read from the controller and
// not the word typed.
Result runMode(Session& session, const CommandArgs& args)
{
    expectWords(args, 0, 1, "mode [on|off]");
    Channel& channel = session.channel();
    ISensorController& controller = channel.controller();
    if (!args.words.empty()) {
        const std::string& word = args.words[0];
        // -1 stands for a word that is none of the four accepted ones. The comparison is
        // case-sensitive, so "ON" is refused.
        int mode = word == "on" || word == "1" ? 1 : word == "off" || word == "0" ? 0 : -1;
        if (mode < 0)
            throw UsageError("mode is on or off, not '" + word + "'");
        controller.setParamMode(mode);
        session.device().rememberMode(channel, mode);
    }
    int mode = 1, schemeMode = channel.schemeMode();
    controller.getParamMode(mode);
    Result result;
    result.lines.push_back(std::string("automatic scheme switching: ") + (mode ? "on" : "off") + " (scheme mode " +
                           schemeModeName(schemeMode) + ")");
    result.data = {{"mode", mode ? "on" : "off"}, {"scheme_mode", schemeModeName(schemeMode)}};
    return result;
}

// flush is called for the factory set as well; success there means there was nothing to write, so
// the answer says that and saved is false. Unlike saveOneShot, a failure here throws, since saving
// was all the command had to do.
Result runFlush(Session& session, const CommandArgs& args)
{
    expectWords(args, 0, 0, "flush");
    Channel& channel = session.channel();
    int scheme = channel.currentScheme();
    int status = channel.controller().flush();
    if (status != 0)
        throw LibraryError("scheme " + std::to_string(scheme) + " was not saved: " + flushProblem(session, status) +
                           " (result " + std::to_string(status) + ")");
    Result result;
    bool factory = scheme == static_cast<int>(channel.info().schemeCount);
    result.lines.push_back(factory ? "the factory set is never saved: nothing to do"
                                   : "saved scheme " + std::to_string(scheme));
    result.data = {{"saved", !factory}, {"scheme", scheme}};
    return result;
}

// Changes made since the last save are given up without a question, unlike in runReset, which asks
// first.
Result runRevert(Session& session, const CommandArgs& args)
{
    expectWords(args, 0, 0, "revert");
    Channel& channel = session.channel();
    if (!channel.controller().resetToLastParameters())
        throw LibraryError("the processor refused a setting while going back to the saved file");
    Result result;
    result.lines.push_back("scheme " + std::to_string(channel.currentScheme()) + " is back to its saved file");
    result.data = {{"scheme", channel.currentScheme()}};
    return result;
}

// The order matters: the question comes first, then the check of the folder, and after both
// resetParameters, the call that deletes the scheme files. A throw before that call leaves the
// saved schemes in place.
Result runReset(Session& session, const CommandArgs& args)
{
    expectWords(args, 0, 0, "reset");
    Channel& channel = session.channelForReset();
    if (!session.confirm("Reset channel " + std::to_string(channel.info().number) +
                         " to factory settings? Every saved scheme is deleted."))
        throw UsageError("not reset");
    // Files that cannot be deleted would be read again: nothing would be reset.
    const StateFolder folder = session.stateFolder();
    std::string unwritable = folder.unwritable();
    if (!unwritable.empty())
        throw LibraryError("not reset: " + unwritable + "; nothing was changed");
    if (!channel.controller().resetParameters()) {
        // A failed reset may already have replaced some of the files, so the page is refreshed
        // before the throw as well; otherwise later commands in a shell would go on with the page
        // from before.
        channel.refreshStyle();
        throw LibraryError("the reset failed: the parameter files in " +
                           folder.devicePath(camera::kParameterFolder) +
                           " could not be deleted or made again (the error log " +
                           folder.devicePath(camera::kErrorLog) + " says which); the channel holds what they hold");
    }
    channel.refreshStyle();
    // What the device remembers is put back along with the files, to scheme 0 and switching on. A
    // choice remembered from before would otherwise outlive the reset.
    session.device().rememberScheme(channel, 0);
    session.device().rememberMode(channel, 1);
    Result result;
    result.lines.push_back("channel " + std::to_string(channel.info().number) +
                           " is back to factory settings; every scheme was recreated from them");
    result.data = {{"reset", true}, {"scheme", channel.currentScheme()}};
    return result;
}

// --- Pages and sets ----------------------------------------------------------

Result runStyle(Session& session, const CommandArgs& args)
{
    expectWords(args, 0, 0, "style");
    Channel& channel = session.channel();
    // Refreshed first, so that the text, the parsed model and the xml field describe the same
    // fitting. People get the raw XML; scripts get the model with the XML beside it.
    channel.refreshStyle();
    Result result;
    result.text = channel.styleText();
    result.data = styleJson(channel.style());
    result.data["xml"] = channel.styleText();
    return result;
}

Result runFactory(Session& session, const CommandArgs& args)
{
    expectWords(args, 0, 0, "factory");
    Channel& channel = session.channel();
    // The library derives the factory set from the fitted page, as init does.
    std::vector<char> style(channel.styleText().begin(), channel.styleText().end());
    // getFctData gets a plain pointer and no length for the text, so the copy needs its own
    // terminator. The copy also gives it characters it may write to without touching the channel's
    // text.
    style.push_back('\0');
    // One record more than the page has settings, so there is storage to point at even when the
    // page is empty. The size is passed along as the last argument.
    std::vector<KeyVal> records(channel.style().settings().size() + 1);
    u32 count = 0;
    bool showWdr = true;
    // showWdr keeps its starting value, true, if the controller does not fill it in.
    channel.controller().getShowWDRFalg(showWdr);
    getFctData(channel.info().number, style.data(), records.data(), &count, showWdr, static_cast<u32>(records.size()));
    Result result;
    result.table.header = {"KEY", "SETTING", "LABEL", "FACTORY VALUE"};
    result.data = json::array();
    const Names& names = channel.names();
    // count, filled by getFctData, ends the loop, not the size of records: entries past it are
    // spare room and no settings.
    for (u32 i = 0; i < count; ++i) {
        SettingRef setting{records[i].key, findSensorKey(records[i].key), channel.style().find(records[i].key)};
        result.table.add({std::to_string(records[i].key), setting.name(), setting.label(),
                          valueText(names, setting, records[i].value)});
        result.data.push_back(settingJson(names, setting, records[i].value));
    }
    return result;
}

// --- Direct controls ---------------------------------------------------------

Result reading(const std::string& what, int value)
{
    // what serves both as the label in the text and as the JSON key, so changing a caller's
    // "focus_position" also changes what scripts have to read.
    Result result;
    result.lines.push_back(what + " = " + std::to_string(value));
    result.data = {{what, value}};
    return result;
}

// The controller call is written as the argument, so it has already run when ok is tested. A false
// answer becomes a LibraryError, which runCommand reports as kRefused.
void require(bool ok, const std::string& what)
{
    if (!ok)
        throw LibraryError(what + " failed: the processor refused it");
}

// Without words it reports the whole lens, and a part that does not answer shows as "(no answer)".
// With words it handles one part: the action is sent first, "get" sends nothing, and then the
// value is read back, where a missing answer is an error.
Result runLens(Session& session, const CommandArgs& args)
{
    const char* usage = "lens [zoom in|out|get|set N] [focus near|far|get|set N|mode [N]] [iris up|down|get|set N]";
    expectWords(args, 0, 3, usage);
    ISensorController& c = session.channel().controller();
    const std::vector<std::string>& w = args.words;
    // Asks for exactly three words before parsing the third. It runs as the argument of a setter,
    // so a missing or malformed number throws before the setter is called.
    auto number = [&](const char* what) {
        if (w.size() != 3)
            throw UsageError(std::string("usage: ") + usage);
        return parseInteger(w[2], what);
    };
    if (w.empty()) {
        int position = 0, ratio = 0, focus = 0, focusMode = 0, iris = 0;
        bool zoomOk = c.getZoomValue(position, ratio), focusOk = c.getFocusValue(focus);
        bool modeOk = c.getFocusMode(focusMode), irisOk = c.getIrisValue(iris);
        Result result;
        result.table.header = {"LENS", "VALUE"};
        auto shown = [](bool ok, const std::string& text) { return ok ? text : std::string("(no answer)"); };
        result.table.add({"zoom position", shown(zoomOk, std::to_string(position))});
        // The ratio comes in thousandths. Integer division cuts out the whole part and the first
        // decimal without rounding: 12380 gives 12, and 380 / 100 gives 3, shown as "12.3x".
        result.table.add({"zoom ratio", shown(zoomOk, std::to_string(ratio / 1000) + "." +
                                                          std::to_string(ratio % 1000 / 100) + "x")});
        result.table.add({"focus position", shown(focusOk, std::to_string(focus))});
        result.table.add({"focus mode", shown(modeOk, std::to_string(focusMode))});
        result.table.add({"iris position", shown(irisOk, std::to_string(iris))});
        result.data = {{"zoom_position", position}, {"zoom_ratio", ratio / 1000.0}, {"focus", focus},
                       {"focus_mode", focusMode}, {"iris", iris}};
        return result;
    }
    if (w.size() < 2)
        throw UsageError(std::string("usage: ") + usage);
    const std::string &part = w[0], &action = w[1];
    if (part == "zoom") {
        if (action == "in" || action == "out") {
            require(action == "in" ? c.zoomIn() : c.zoomOut(), "zoom " + action);
        } else if (action == "set") {
            require(c.setZoomValue(number("the zoom position")), "zoom set");
        } else if (action != "get") {
            throw UsageError(std::string("usage: ") + usage);
        }
        int position = 0, ratio = 0;
        require(c.getZoomValue(position, ratio), "reading the zoom");
        Result result = reading("zoom_position", position);
        // to_string writes six decimals and five characters are kept: 12380 becomes "12.380000"
        // and then "12.38", 1500 becomes "1.500". The data field below holds the uncut number.
        result.lines.push_back("zoom_ratio = " + std::to_string(ratio / 1000.0).substr(0, 5));
        result.data["zoom_ratio"] = ratio / 1000.0;
        return result;
    }
    if (part == "focus") {
        if (action == "near" || action == "far") {
            require(action == "near" ? c.focusNear() : c.focusFar(), "focus " + action);
        } else if (action == "set") {
            require(c.setFocusValue(number("the focus position")), "focus set");
        } else if (action == "mode") {
            // This branch returns by itself because it reads the mode, not the position the other
            // focus actions end with. Without a number it changes nothing and just reads.
            if (w.size() == 3)
                require(c.setFocusMode(number("the focus mode")), "focus mode");
            int mode = 0;
            require(c.getFocusMode(mode), "reading the focus mode");
            return reading("focus_mode", mode);
        } else if (action != "get") {
            throw UsageError(std::string("usage: ") + usage);
        }
        int focus = 0;
        require(c.getFocusValue(focus), "reading the focus");
        return reading("focus_position", focus);
    }
    if (part == "iris") {
        if (action == "up" || action == "down") {
            require(action == "up" ? c.irisUp() : c.irisDown(), "iris " + action);
        } else if (action == "set") {
            require(c.setIrisValue(number("the iris position")), "iris set");
        } else if (action != "get") {
            throw UsageError(std::string("usage: ") + usage);
        }
        int iris = 0;
        require(c.getIrisValue(iris), "reading the iris");
        return reading("iris_position", iris);
    }
    throw UsageError(std::string("usage: ") + usage);
}

// Takes either no words, or a lamp or mode together with its value; a lone word does not say what
// to do and is refused. After a change the whole lamp state is read again, so the answer is the
// same table with or without words.
Result runLamp(Session& session, const CommandArgs& args)
{
    const char* usage = "lamp [ir on|off] [white on|off] [white-mode VALUE] [dn-mode VALUE]";
    expectWords(args, 0, 2, usage);
    Channel& channel = session.channel();
    ISensorController& c = channel.controller();
    const std::vector<std::string>& w = args.words;
    if (w.size() == 1)
        throw UsageError(std::string("usage: ") + usage);
    if (w.size() == 2) {
        // Runs as the argument of the switch call, so a word that is neither on nor off throws
        // before the lamp is touched.
        auto onOff = [&]() {
            if (w[1] == "on" || w[1] == "1")
                return 1;
            if (w[1] == "off" || w[1] == "0")
                return 0;
            throw UsageError(w[0] + " is on or off, not '" + w[1] + "'");
        };
        // Modes take a number or an item label of their setting on the page.
        auto modeValue = [&](u32 key) {
            // The key goes in as decimal text, so the lookup, parsing and check meant for typed
            // names serve here too. checkValue stands before the return, so a value it rejects
            // does not reach the setter.
            SettingRef setting = channel.names().resolve(std::to_string(key));
            s32 value = channel.names().parseValue(setting, w[1]);
            channel.names().checkValue(setting, value);
            return value;
        };
        if (w[0] == "ir")
            require(c.setIRSwitch(onOff()), "switching the infrared lamp");
        else if (w[0] == "white")
            require(c.setWhiteSwitch(onOff()), "switching the white light");
        else if (w[0] == "white-mode")
            require(c.setWhiteMode(modeValue(KEY_WHITE_MODE)), "setting the white light mode");
        else if (w[0] == "dn-mode")
            require(c.setDNMode(modeValue(KEY_DN_MODE)), "setting the day/night mode");
        else
            throw UsageError(std::string("usage: ") + usage);
    }
    int ir = 0, white = 0, whiteMode = 0, dnMode = 0, state = 0;
    bool irOk = c.getIRSwitch(ir), whiteOk = c.getWhiteSwitch(white), modeOk = c.getWhiteMode(whiteMode);
    c.getDNMode(dnMode);
    bool stateOk = c.getDNState(state);
    Result result;
    result.table.header = {"LAMP", "VALUE"};
    auto shown = [](bool ok, const std::string& text) { return ok ? text : std::string("(no answer)"); };
    auto labelled = [&](u32 key, int value) {
        SettingRef setting{key, findSensorKey(key), channel.style().find(key)};
        return valueText(channel.names(), setting, value);
    };
    result.table.add({"infrared lamp", shown(irOk, ir ? "on" : "off")});
    result.table.add({"white light", shown(whiteOk, white ? "on" : "off")});
    result.table.add({"white light mode", shown(modeOk, labelled(KEY_WHITE_MODE, whiteMode))});
    result.table.add({"day/night mode", labelled(KEY_DN_MODE, dnMode)});
    // A nonzero state is "night" and zero "day", in the table and in data alike. Without an answer
    // the table says so and data holds null.
    result.table.add({"day/night state", shown(stateOk, state ? "night" : "day")});
    result.data = {{"ir", ir}, {"white", white}, {"white_mode", whiteMode}, {"dn_mode", dnMode},
                   {"dn_state", stateOk ? json(state ? "night" : "day") : json(nullptr)}};
    // A bare report changes nothing and must not write the scheme's file. At this point there are
    // either no words or two, since one was refused above.
    if (!w.empty())
        saveOneShot(session, channel, result);
    return result;
}

// Works with a place in the processor's list, not with the shutter value itself. The value behind
// it is read separately through KEY_MAX_SHUTTER and added as max_shutter, so the answer carries
// both.
Result runShutter(Session& session, const CommandArgs& args)
{
    const char* usage = "shutter up|down|get|set INDEX";
    expectWords(args, 1, 2, usage);
    ISensorController& c = session.channel().controller();
    const std::string& action = args.words[0];
    if (action == "up" || action == "down") {
        // The first count lets one or two words through because the action is not known yet. Here
        // it is narrowed to what this action takes, before the shutter is changed.
        expectWords(args, 1, 1, usage);
        require(action == "up" ? c.shutterUp() : c.shutterDown(), "shutter " + action);
    } else if (action == "set") {
        expectWords(args, 2, 2, usage);
        int index = parseInteger(args.words[1], "the shutter index");
        if (!c.setShutterValue(index))
            throw LibraryError("shutter index " + args.words[1] + " is not in the processor's list of maximum shutters");
    } else if (action != "get") {
        throw UsageError(std::string("usage: ") + usage);
    }
    // Read after a change as well as for "get", so the answer shows the resulting place. A current
    // shutter that is not in the list has no index, and the command then fails.
    int index = 0;
    if (!c.getShutterValue(index))
        throw LibraryError("the maximum shutter is not one of the processor's allowed values");
    int value = 0;
    c.getParameter(KEY_MAX_SHUTTER, value);
    Result result = reading("shutter_index", index);
    result.lines.push_back("max_shutter = " + std::to_string(value));
    result.data["max_shutter"] = value;
    // up, down and set changed the maximum shutter, so a one-shot run has to save it; "get" must
    // leave the file alone.
    if (action != "get")
        saveOneShot(session, session.channel(), result);
    return result;
}

Result runCheck(Session& session, const CommandArgs& args)
{
    // Has to be taken before the word count below, which accepts exactly three words and would
    // refuse "check style".
    if (args.words.size() == 1 && args.words[0] == "style")
        return runCheckStyle(session);
    expectWords(args, 3, 3, "check A B C | check style   (B = 2 reads register A; otherwise stores C in it)");
    // Called for its throw alone; the numbers are dropped and the words joined as typed, so 12, 2
    // and 0 become "(12,2,0)".
    for (const std::string& word : args.words)
        parseInteger(word, "each number of the check");
    std::string text = "(" + args.words[0] + "," + args.words[1] + "," + args.words[2] + ")";
    // text goes in as the request and, for a read, holds the answer afterwards, which is why it is
    // printed and parsed as a number below.
    int status = session.channel().controller().SensorCheck(text);
    if (status != 0)
        throw LibraryError("the sensor check was refused (result " + std::to_string(status) + ")");
    Result result;
    bool read = args.words[1] == "2";
    result.lines.push_back(read ? "sensor check " + args.words[0] + " = " + text : "sensor check sent");
    result.data = {{"result", status}, {"answer", read ? json(parseInteger(text, "the answer")) : json(nullptr)}};
    return result;
}

// A part that does not answer leaves the command successful: the table says so in brackets and
// data holds null. getVersion signals success with 0, while getCameraVerInf returns true.
Result runVersion(Session& session, const CommandArgs& args)
{
    expectWords(args, 0, 0, "version");
    Channel& channel = session.channel();
    std::string processor;
    bool processorOk = channel.controller().getCameraVerInf(processor);
    u32 format = 0;
    bool formatOk = getVersion(&format) == 0;
    Result result;
    result.table.header = {"PART", "VERSION"};
    result.table.add({"library", SENSORCTL_VERSION});
    result.table.add({"processor", processorOk ? processor : "(no answer)"});
    result.table.add({"parameter files", formatOk ? "layout " + std::to_string(format) : "(no stamp)"});
    result.data = {{"library", SENSORCTL_VERSION},
                   {"processor", processorOk ? json(processor) : json(nullptr)},
                   {"file_format", formatOk ? json(format) : json(nullptr)}};
    return result;
}

// --- Device ------------------------------------------------------------------

Result runProfiles(Session& session, const CommandArgs& args)
{
    expectWords(args, 0, 0, "profiles");
    Result result;
    result.table.header = {"PROFILE", "DEVICE", "STATE FOLDER"};
    result.data = json::array();
    for (const Profile& profile : session.catalogue().profiles()) {
        StateFolder folder(StateFolder::defaultPath(profile.name));
        // Existing is not enough: the name recorded in the folder must match too, so a folder of
        // other origin at the default path is listed as not made yet. Data gives the path in both
        // cases, so a script learns where the folder would be.
        bool made = folder.exists() && folder.profileName() == profile.name;
        result.table.add({profile.name, profile.description, made ? folder.path() : "(not made yet)"});
        result.data.push_back({{"name", profile.name},
                               {"description", profile.description},
                               {"state_folder", folder.path()},
                               {"made", made}});
    }
    return result;
}

// A folder that does not exist is an ordinary result with removed false, not an error, so wiping
// twice does no harm to a script. The origin of the folder is checked before the question, and the
// question comes before anything is removed.
Result runWipe(Session& session, const CommandArgs& args)
{
    expectWords(args, 0, 0, "wipe");
    StateFolder folder = session.stateFolder();
    Result result;
    result.data = {{"state_folder", folder.path()}};
    if (!folder.exists()) {
        result.lines.push_back("nothing to remove: " + folder.path() + " does not exist");
        result.data["removed"] = false;
        return result;
    }
    // An empty profile name means the folder does not carry the tool's own record, so wiping it
    // could delete files that belong to something else.
    if (folder.profileName().empty())
        throw UsageError(folder.path() + " was not made by sensorctl; not removing it");
    if (!session.confirm("Remove " + folder.path() + " with every saved setting?"))
        throw UsageError("not removed");
    // The device is closed before its folder goes, so no controller is left working on files that
    // are being removed. With the device closed, runCommand also skips endCommand for this
    // command.
    session.closeDevice();
    folder.wipe();
    result.lines.push_back("removed " + folder.path());
    result.data["removed"] = true;
    return result;
}

// Lists calls from one of two sources. With an open device it takes the session's live events;
// otherwise it turns the saved JSON back into events, so that describeCall words both alike. In
// that second case the data for scripts is the saved JSON itself, not a copy rebuilt from the
// event.
Result runLog(Session& session, const CommandArgs& args)
{
    expectWords(args, 0, 0, "log [--last]");
    Result result;
    result.table.header = {"#", "CALL"};
    result.data = json::array();
    auto add = [&](const json& call, const std::string& text) {
        // The number is taken before the push: with data still empty the first row is 1, and row n
        // stays beside entry n - 1 of the array.
        result.table.add({std::to_string(result.data.size() + 1), text});
        result.data.push_back(call);
    };
    if (session.deviceOpen()) {
        for (const CallEvent& event : args.last ? session.lastCommandCalls() : session.sessionCalls())
            add(callJson(event), describeCall(event));
    } else {
        // No live controller: the calls of the last run, kept in the state folder.
        json saved = session.savedCalls();
        // value returns a new object, and binding it to a const reference keeps it alive for the
        // loop. A missing "last" or "session" gives an empty array, which ends in "no calls".
        const json& calls = saved.value(args.last ? "last" : "session", json::array());
        for (const json& call : calls) {
            CallEvent event;
            event.kind = call.value("kind", "") == "notify" ? CallEvent::Kind::Video : CallEvent::Kind::Processor;
            static const std::map<std::string, int> options = {
                {"set", 0}, {"get", 1}, {"range", 2}, {"correct", 3}, {"status", 4}};
            auto option = options.find(call.value("kind", ""));
            // A kind that is not in the map, "notify" among them, gets option 0.
            event.option = option == options.end() ? 0 : option->second;
            // Saved processor calls number channels from 1 and events from 0, so a saved 1 becomes
            // 0, as does a missing channel. A notification keeps its video_channel unchanged.
            event.channel = event.kind == CallEvent::Kind::Video ? call.value("video_channel", 0)
                                                                  : call.value("channel", 1) - 1;
            event.command = event.kind == CallEvent::Kind::Video ? call.value("key", 0) : call.value("command", 0);
            // The value below falls back to 0, so this flag is what tells a recorded 0 from a call
            // without a value.
            event.hasValue = call.contains("value");
            event.value = call.value("value", 0);
            event.result = call.value("result", 0);
            event.words = call.value("words", std::vector<s32>());
            add(call, describeCall(event));
        }
        if (saved.contains("command"))
            result.lines.push_back(session.out().dim("calls of: sensorctl " + saved["command"].get<std::string>()));
    }
    if (result.data.empty())
        result.lines.push_back("no calls");
    return result;
}

// --- The table ---------------------------------------------------------------

void noOptions(CLI::App&, CommandArgs&) {}

// The option writes straight into args, so args has to live on through the parse. runShow takes an
// empty tab to mean the whole page.
void showOptions(CLI::App& sub, CommandArgs& args)
{
    sub.add_option("--tab", args.tab, "only the settings of one tab (its key or label)");
}

// The flag picks one of two lists in runLog: the last command's calls, or those of the whole
// session.
void logOptions(CLI::App& sub, CommandArgs& args)
{
    sub.add_flag("--last", args.last, "only the calls of the last command");
}

void watchOptions(CLI::App& sub, CommandArgs& args)
{
    // CLI11 checks the bounds on speed and duration during the parse, so a value outside them is a
    // parse error and runWatch does not start.
    sub.add_option("--clock", args.clock, "start the simulated clock at HH:MM");
    sub.add_option("--speed", args.speed, "the simulated clock runs N times faster (from --clock, or from now)")
        ->check(CLI::Range(0.0, 100000.0));
    sub.add_option("--light", args.light, "the simulated light level");
    sub.add_option("--light-ramp", args.lightRamp,
                   "FROM:TO:SECONDS[:TO:SECONDS...]: move the light level, leg by leg (100:5:20:100:20: dusk and dawn)");
    sub.add_option("--duration", args.duration, "stop after SECONDS (default: at Ctrl-C)")
        ->check(CLI::Range(0.0, 1e7));
}

void serveOptions(CLI::App& sub, CommandArgs& args)
{
    sub.add_option("--listen", args.listen, "HOST:PORT to listen on (default 127.0.0.1:8080; port 0: any free one)");
    sub.add_option("--token", args.token, "the token every API request must bring (needed off loopback)");
    sub.add_option("--token-file", args.tokenFile, "read the token from the first line of this file (chmod 600)");
    sub.add_option("--onvif-users", args.onvifUsers,
                   "serve ONVIF (device, media, imaging) for the users of this file: name:password lines, chmod 600");
    // Values from 1 to 1024 pass the parse, so serving zero streams cannot be asked for.
    sub.add_option("--event-streams", args.eventStreams,
                   "event streams (open pages) served at once; more are told to come back later (default 64)")
        ->check(CLI::Range(1, 1024));
}

// Declared ahead because the table names runHelp and runHelp itself walks the table.
Result runHelp(Session& session, const CommandArgs& args);

// The order of the rows is the order of the help list, of the subcommands and of the search in
// chosenCommand. The two flags in a row are shellOnly and then oneShotOnly, and addCommands reads
// them to decide which rows exist in a shell and which on the command line. A row that needs a
// channel has it opened by runCommand before its function is called.
const std::vector<Command> kCommands = {
    {"get", "NAME...", "read settings by name, label or key", Needs::Channel, false, false, noOptions, runGet},
    {"set", "NAME=VALUE...", "change settings (values by number or item label), in order; saved at once outside a shell", Needs::Channel,
     false, false, noOptions, runSet},
    {"show", "", "the current scheme: every setting with its value and allowed range", Needs::Channel, false, false,
     showOptions, runShow},
    {"ranges", "NAME", "what the page, the processor and the library allow for a setting", Needs::Channel, false,
     false, noOptions, runRanges},
    {"scheme", "[N]", "the current scheme, or switch to scheme N", Needs::Channel, false, false, noOptions, runScheme},
    {"mode", "[on|off]", "automatic scheme switching by schedule or day/night", Needs::Channel, false, false,
     noOptions, runMode},
    {"style", "", "the settings page (UI style XML) fitted to the processor", Needs::Channel, false, false, noOptions,
     runStyle},
    {"factory", "", "the factory set derived from the page", Needs::Channel, false, false, noOptions, runFactory},
    {"flush", "", "save the current scheme to its parameter file", Needs::Channel, false, false, noOptions, runFlush},
    {"restore", "NAME", "send a setting's recorded value to the processor again", Needs::Channel, false, false,
     noOptions, runRestore},
    {"revert", "", "back to the current scheme's saved file", Needs::Channel, false, false, noOptions, runRevert},
    {"reset", "", "back to factory settings, deleting every saved scheme (asks unless --yes)", Needs::Channel, false,
     false, noOptions, runReset},
    {"lens", "[zoom|focus|iris ACTION [N]]", "drive the lens: zoom in|out|get|set, focus near|far|get|set|mode, iris",
     Needs::Channel, false, false, noOptions, runLens},
    {"lamp", "[ir|white on|off] [white-mode|dn-mode VALUE]", "the infrared and white lamps and the day/night mode",
     Needs::Channel, false, false, noOptions, runLamp},
    {"shutter", "up|down|get|set INDEX", "the maximum shutter as a place in the processor's list", Needs::Channel,
     false, false, noOptions, runShutter},
    {"check", "A B C | style", "the sensor check; style: name each wrong element of the profile's style files",
     Needs::Channel, false, false, noOptions, runCheck},
    {"version", "", "library, processor and parameter file versions", Needs::Channel, false, false, noOptions,
     runVersion},
    {"log", "", "the processor calls and video notifications of the session (--last: of the last command)",
     Needs::StateFolder, false, false, logOptions, runLog},
    {"watch", "", "print scheme switches and records as they happen (Ctrl-C ends)", Needs::Channel, false, false,
     watchOptions, runWatch},
    {"profiles", "", "the sample profiles and their state folders", Needs::Nothing, false, false, noOptions,
     runProfiles},
    {"wipe", "", "remove the state folder (asks unless --yes)", Needs::StateFolder, false, true, noOptions, runWipe},
    {"shell", "", "an interactive prompt keeping the controller alive", Needs::Channel, false, true, noOptions,
     runShell},
    {"serve", "", "the settings page and its JSON API over HTTP, every channel kept alive (Ctrl-C stops)",
     Needs::Channel, false, true, serveOptions, runServe},
    {"snapshot", "", "the simulated processor's picture now, as a JPEG file (--out, --width)", Needs::Channel, false,
     false, snapshotOptions, runSnapshot},
    {"demo", "", "a short scripted tour on a fresh temporary state", Needs::Nothing, false, true, noOptions, runDemo},
    {"help", "[COMMAND]", "the commands, or one command's options", Needs::Nothing, true, false, noOptions, runHelp},
};

Result runHelp(Session&, const CommandArgs& args)
{
    Result result;
    if (!args.words.empty()) {
        for (const Command& command : kCommands) {
            if (args.words[0] != command.name)
                continue;
            // CLI11 writes the help for a single command, so a throwaway App is filled with the
            // commands just for that. scratch takes the option bindings, which keeps the args of
            // the running line out of it.
            CLI::App app;
            CommandArgs scratch;
            addCommands(app, scratch, true);
            result.text = app.get_subcommand(command.name)->help();
            return result;
        }
        throw UsageError("no command '" + args.words[0] + "'");
    }
    result.table.header = {"COMMAND", "ARGUMENTS", "WHAT IT DOES"};
    // Lists what a shell accepts. quit is added by hand because it has no row in the table.
    for (const Command& command : kCommands)
        if (!command.oneShotOnly)
            result.table.add({command.name, command.words, command.summary});
    result.table.add({"quit", "", "leave the shell (or Ctrl-D)"});
    return result;
}

}  // namespace

const std::vector<Command>& commands()
{
    return kCommands;
}

// Binds the subcommands to one args object, which must stay alive through the parse and the run. A
// shell leaves out the oneShotOnly rows and the command line the shellOnly ones, so an App can
// lack rows of kCommands, and chosenCommand has to allow for that.
void addCommands(CLI::App& app, CommandArgs& args, bool inShell)
{
    for (const Command& command : kCommands) {
        if ((inShell && command.oneShotOnly) || (!inShell && command.shellOnly))
            continue;
        CLI::App* sub = app.add_subcommand(command.name, command.summary);
        // A command whose words text is empty gets no positional argument, so surplus words on its
        // line already fail in the parse.
        if (*command.words)
            sub->add_option("arguments", args.words, command.words)->type_name("");
        command.declare(*sub, args);
    }
    // One command at most, since all of them fill the same args.words. None is allowed too: an
    // empty line then parses, and chosenCommand gives null.
    app.require_subcommand(0, 1);
}

// The pointer aims into kCommands, so it stays valid for the life of the program. get_subcommand
// throws for a name this App was not given; that is expected here and just skips the row.
const Command* chosenCommand(const CLI::App& app)
{
    for (const Command& command : kCommands) {
        const CLI::App* sub = nullptr;
        try {
            sub = app.get_subcommand(command.name);
        } catch (const CLI::OptionNotFound&) {
            continue;
        }
        if (sub && sub->parsed())
            return &command;
    }
    return nullptr;
}

// Turns what a run function does into a Result, so that callers print it without handling standard
// exceptions themselves. The channel is opened before beginCommand, so calls made while opening
// fall before this command's mark. Reset is recognised by its function and opened through
// channelForReset, because channel() could stop at the very files it is meant to replace.
Result runCommand(const Command& command, Session& session, const CommandArgs& args, const std::string& commandLine)
{
    // `log` reads the marks the previous command left; it sets none itself.
    bool tracked = std::string(command.name) != "log";
    Result result;
    try {
        // A reset is the fix for damaged parameter files: it may open them.
        if (command.needs == Needs::Channel && command.run == runReset)
            session.channelForReset();
        else if (command.needs == Needs::Channel)
            session.channel();
        if (tracked)
            session.beginCommand();
        result = command.run(session, args);
    } catch (const UsageError& e) {
        // Wrong input gets a status of its own, so a caller can tell a mistyped line from a
        // refusal by the device or the system.
        result = Result();
        result.status = kBadInput;
        result.error = e.what();
    } catch (const std::exception& e) {
        // LibraryError, and anything the system throws (no memory, a file).
        result = Result();
        result.status = kRefused;
        result.error = e.what();
    }
    // Reached after a failure too, so the calls of a refused command are closed off as well. The
    // second test covers commands that ran without a device, and runWipe, which closes it.
    if (tracked && session.deviceOpen())
        session.endCommand(commandLine);
    return result;
}

namespace {

int executeParsed(Session& session, CLI::App& app, CommandArgs& args, const std::string& line)
{
    // An empty shell line, or one with nothing but --json, names no command: nothing is printed
    // and the status is kOk.
    const Command* command = chosenCommand(app);
    if (!command)
        return kOk;
    Result result = runCommand(*command, session, args, line);
    session.out().print(result);
    return result.status;
}

}  // namespace

// Needs the App whose parse has just failed, because it asks that App for the words left over.
// CLI11 reports a mistyped command as surplus words; when no command was recognised and the first
// such word is not an option, the message calls it unknown and adds what didYouMean makes of the
// names valid in this mode. Other errors keep CLI11's own text.
std::string parseFailure(const std::exception& error, const CLI::App& app, bool inShell)
{
    std::string hint = inShell ? " (try 'help')" : " (try --help)";
    // A first word that is no command is said so, not as CLI11's extra argument.
    if (dynamic_cast<const CLI::ExtrasError*>(&error) && !chosenCommand(app)) {
        std::vector<std::string> extras = app.remaining();
        if (!extras.empty() && extras[0].compare(0, 1, "-") != 0) {
            std::vector<std::string> names;
            for (const Command& command : kCommands)
                if (!(inShell ? command.oneShotOnly : command.shellOnly))
                    names.push_back(command.name);
            // quit has no row in kCommands, so it is added by hand for the suggestion to find it.
            if (inShell)
                names.push_back("quit");
            return "unknown command '" + extras[0] + "'" + didYouMean(extras[0], names) + hint;
        }
    }
    return error.what() + hint;
}

int executeLine(Session& session, const std::string& line)
{
    // App and args are made anew for each line, so no option or word carries over from the line
    // before.
    CLI::App app("sensorctl shell", "");
    CommandArgs args;
    bool lineJson = false;
    app.add_flag("--json", lineJson, "this line's result as JSON");
    app.fallthrough();  // before the commands: they take it over
    addCommands(app, args, true);
    try {
        // The false says that the line does not begin with a program name. CallForHelp derives
        // from ParseError, so its handler has to stand first, or a request for help would end as
        // bad input.
        app.parse(line, false);
    } catch (const CLI::CallForHelp&) {
        CLI::App* sub = nullptr;
        // get_subcommands gives those parsed on this line, so "get --help" prints the help of get,
        // and "--help" alone that of the whole App.
        for (CLI::App* candidate : app.get_subcommands())
            sub = candidate;
        session.out().line(sub ? sub->help() : app.help());
        return kOk;
    } catch (const CLI::ParseError& e) {
        session.out().error(parseFailure(e, app, true));
        return kBadInput;
    }
    // --json on a line holds for that line: a session already in JSON stays in it, and the earlier
    // setting is put back once the result has been printed.
    bool wasJson = session.out().json();
    session.out().setJson(wasJson || lineJson);
    int status = executeParsed(session, app, args, line);
    session.out().setJson(wasJson);
    return status;
}

// Takes words that are already split, so one with spaces in it stays a single argument. The joined
// line is not parsed again; it is the text that runCommand hands to endCommand.
int executeWords(Session& session, const std::vector<std::string>& words)
{
    CLI::App app("sensorctl", "");
    CommandArgs args;
    addCommands(app, args, true);
    std::vector<std::string> reversed(words.rbegin(), words.rend());  // CLI11 takes them last first
    std::string line;
    for (const std::string& word : words)
        line += (line.empty() ? "" : " ") + word;
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        session.out().error(parseFailure(e, app, true));
        return kBadInput;
    }
    return executeParsed(session, app, args, line);
}

}  // namespace sensorctl
