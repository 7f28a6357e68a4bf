/*
 * Reads, changes, lists, describes and restores the settings of the session's current channel.
 * Each run function checks its word count first, then looks names up in the channel's Names, which
 * yields a SettingRef whose map and style parts may be missing. Values and ranges come from the
 * controller or the channel, and go into the Result twice: as lines or a table for people, and as
 * data for JSON output. Failures are thrown, UsageError for bad input and LibraryError when the
 * library or processor refuses, so a half-filled Result is not returned. The setup functions bind
 * the run functions to the command line.
 */
#include "commands/Settings.h"

#include <CLI/CLI.hpp>

#include "cli/SettingText.h"
#include "commands/CommandSupport.h"
#include "device/SetSettings.h"

namespace sensorctl {
namespace {

// A long list of items in a table: the first few and how many there are.
std::string compactRange(const StyleSetting& style)
{
    // Up to six items are shown whole; with seven, the first four are shown, followed by "... (7
    // items)".
    if (style.items.size() <= 6)
        return Names::styleRange(style);
    // The cut is made on a copy, because the style belongs to the channel's page. The count in the
    // text still comes from the uncut original.
    StyleSetting shortened = style;
    shortened.items.resize(4);
    return Names::styleRange(shortened) + " ... (" + std::to_string(style.items.size()) + " items)";
}

json processorRangeJson(const ProcessorRange& range)
{
    json out = {{"default", range.defaultValue}};
    // With minMax set, values holds the lower bound and then the upper one; otherwise it lists the
    // allowed values. The JSON therefore has either "min" and "max" or "values", not both.
    if (range.minMax) {
        out["min"] = range.values[0];
        out["max"] = range.values[1];
    } else {
        out["values"] = range.values;
    }
    return out;
}

}  // namespace

Result runGet(Session& session, const CommandOptions& options)
{
    expectWords(options, 1, 1000, "get NAME...");
    Channel& channel = session.channel();
    const Names& names = channel.names();
    // Names are resolved before the first read, so a mistyped one is reported without asking the
    // processor for anything.
    std::vector<SettingRef> settings;
    for (const std::string& word : options.words)
        settings.push_back(names.resolve(word));

    Result result;
    result.table.header = {"SETTING", "KEY", "VALUE", "LABEL"};
    result.data = json::array();
    for (const SettingRef& setting : settings) {
        int value = 0;
        // One unreadable setting fails the whole command: values already read for earlier names
        // are dropped with the Result.
        if (!channel.controller().getParameter(static_cast<int>(setting.key), value))
            throw LibraryError("cannot read " + setting.title() + ": getParameter failed (the processor does not answer " +
                               "for it, or its command carries a record)");
        result.table.add({setting.name(), std::to_string(setting.key), valueText(names, setting, value),
                          setting.label()});
        result.data.push_back(settingJson(names, setting, value));
    }
    return result;
}

Result runSet(Session& session, const CommandOptions& options)
{
    expectWords(options, 1, 1000, "set NAME=VALUE...");
    Channel& channel = session.channel();
    // Everything is checked before the first value is sent.
    std::vector<Assignment> assignments;
    for (const std::string& word : options.words) {
        // The split is at the first '=', so "a=b=c" gives name "a" and value "b=c". Both sides
        // must be non-empty: "=5" and "a=" are refused.
        size_t equals = word.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == word.size())
            throw UsageError("'" + word + "' is not NAME=VALUE");
        assignments.push_back(assignmentOf(channel.names(), word.substr(0, equals), word.substr(equals + 1)));
    }
    Result result = setSettings(session, channel, assignments);
    // Saving follows the sending of the values. The shell and the server turn one-shot mode off,
    // and there changes stay in memory until flush.
    saveOneShot(session, channel, result);
    return result;
}

Result runShow(Session& session, const ShowOptions& options)
{
    expectWords(options, 0, 0, "show [--tab TAB]");
    Channel& channel = session.channel();
    const StyleModel& style = channel.style();
    const Names& names = channel.names();
    const StyleTab* tab = nullptr;
    if (!options.tab.empty()) {
        tab = style.findTab(options.tab);
        if (!tab) {
            std::string known;
            for (const StyleTab& t : style.tabs())
                known += (known.empty() ? "" : ", ") + t.key;
            throw UsageError("no tab '" + options.tab + "' on this channel's page (tabs: " + known + ")");
        }
    }
    // The rows come from the current scheme's records and not from the page, so a setting the page
    // lacks is still listed when no tab is chosen.
    std::vector<KeyVal> row = channel.currentRow();

    Result result;
    result.lines.push_back(session.out().bold(whereLine(session, channel)) +
                           (tab ? ", tab " + tab->label : std::string()));
    result.table.header = {"KEY", "SETTING", "LABEL", "VALUE", "PAGE ALLOWS", "PROCESSOR ALLOWS"};
    json settings = json::array();
    for (const KeyVal& record : row) {
        // Built straight from the key, as a record may have no known name or no place on the page.
        // Either pointer can be null, hence the checks below.
        SettingRef setting{record.key, findSensorKey(record.key), style.find(record.key)};
        std::string tabKey = setting.style ? setting.style->tab : "";
        if (tab && tabKey != tab->key)
            continue;
        ProcessorRange range;
        // The range is asked for only when the key has a map entry, and is read further down only
        // if hasRange is true.
        bool hasRange = setting.map && channel.processorRange(setting.map->nCommand, range);
        result.table.add({std::to_string(record.key), setting.name(), setting.label(),
                          valueText(names, setting, record.value),
                          setting.style ? compactRange(*setting.style) : "",
                          hasRange ? processorRangeText(range) : ""});
        json entry = settingJson(names, setting, record.value);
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

Result runRanges(Session& session, const CommandOptions& options)
{
    expectWords(options, 1, 1, "ranges NAME");
    Channel& channel = session.channel();
    SettingRef setting = channel.names().resolve(options.words[0]);

    Result result;
    result.lines.push_back(session.out().bold(setting.title()) +
                           (setting.label().empty() ? "" : "  " + setting.label()));
    result.data = {{"key", setting.key}, {"name", setting.map ? json(setting.name()) : json(nullptr)},
                   {"label", setting.label()}};
    if (setting.style) {
        // An empty range text means the page sets no limit it can spell out, so the style's type
        // is shown instead.
        std::string allowed = Names::styleRange(*setting.style);
        result.lines.push_back("  page:       " + (allowed.empty() ? "any value (" + setting.style->type + ")" : allowed) +
                               ", default " + std::to_string(setting.style->defaultValue));
        result.data["page"] = settingStyleJson(*setting.style);
    } else {
        result.lines.push_back("  page:       not on this channel's page");
        result.data["page"] = nullptr;
    }
    // A key without a map entry is itself tried as the command number, which `show` does not do.
    // Command 0 marks a setting that stays in the scheme, so neither range query below is made for
    // it.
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
    // Unlike "page" and "processor", which become null, "library" is left out of the JSON when the
    // library offers no range.
    if (command != 0 && channel.controller().getSensorParamRange(static_cast<int>(command), libraryDefault, libraryRange)) {
        result.lines.push_back("  library:    " + (libraryRange.empty() ? std::string("none") : libraryRange) +
                               ", default " + std::to_string(libraryDefault));
        result.data["library"] = {{"default", libraryDefault}, {"values", libraryRange}};
    }
    return result;
}

Result runRestore(Session& session, const CommandOptions& options)
{
    expectWords(options, 1, 1, "restore NAME");
    Channel& channel = session.channel();
    SettingRef setting = channel.names().resolve(options.words[0]);
    // Three outcomes: 0 is success, -1 means the current scheme has no record of the key, and
    // anything else is reported as the processor's refusal.
    int status = channel.controller().restore(static_cast<int>(setting.key));
    if (status == -1)
        throw LibraryError(setting.title() + " is not in the current scheme; nothing to restore");
    if (status != 0)
        throw LibraryError("the processor refused " + setting.title() + " (restore result " + std::to_string(status) + ")");
    int value = 0;
    // The restore has already happened here, so a failed read does not turn it into an error; only
    // the value shown is affected.
    bool readBack = channel.controller().getParameter(static_cast<int>(setting.key), value);
    Result result;
    result.lines.push_back("restored " + setting.title() + " = " +
                           (readBack ? valueText(channel.names(), setting, value)
                                     : std::string("(getParameter cannot read it back)")));
    result.data = settingJson(channel.names(), setting, value);
    // Without this, the JSON would pass off the contents of an unread variable as the restored
    // value.
    if (!readBack)
        result.data["value"] = nullptr;
    return result;
}

BoundCommand setupGet(CLI::App&)
{
    return bindRun(runGet);
}

BoundCommand setupSet(CLI::App&)
{
    return bindRun(runSet);
}

BoundCommand setupShow(CLI::App& sub)
{
    // The parser writes into tab after this function has returned, so the options are shared with
    // the bound command instead of living on the stack.
    auto options = std::make_shared<ShowOptions>();
    sub.add_option("--tab", options->tab, "only the settings of one tab (its key or label)");
    return bindRun(options, runShow);
}

BoundCommand setupRanges(CLI::App&)
{
    return bindRun(runRanges);
}

BoundCommand setupRestore(CLI::App&)
{
    return bindRun(runRestore);
}

}  // namespace sensorctl
