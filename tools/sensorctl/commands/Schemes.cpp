/*
 * Switches, saves and restores a channel's parameter schemes through its ISensorController, and
 * turns the library's results into messages or errors. With schemeCount n, schemes 0 to n-1 have
 * files and n is the factory set. `flush` writes the current scheme to its file, `revert` goes
 * back to that file and `reset` has the files made anew. Scheme and mode changes are also told to
 * session.device(), after the controller has accepted them.
 */
#include "commands/Schemes.h"

#include "cli/ParseValues.h"
#include "commands/CommandSupport.h"
#include "device/CameraPaths.h"

namespace sensorctl {

// Without a word this only reports; with one it switches first and then reports in the same way.
Result runScheme(Session& session, const CommandOptions& options)
{
    expectWords(options, 0, 1, "scheme [N]");
    Channel& channel = session.channel();
    ISensorController& controller = channel.controller();
    int count = static_cast<int>(channel.info().schemeCount);
    Result result;
    if (!options.words.empty()) {
        int scheme = parseInteger(options.words[0], "the scheme");
        // count itself is allowed: with 4 schemes, 0..3 are the saved ones, 4 is the factory set,
        // and -1 or 5 is refused before the controller is called.
        if (scheme < 0 || scheme > count)
            throw UsageError("scheme " + options.words[0] + " does not exist: schemes are 0.." + std::to_string(count - 1) +
                             ", and " + std::to_string(count) + " is the factory set");
        if (!controller.setParamScheme(scheme))
            throw LibraryError("the library refused scheme " + std::to_string(scheme) + " (setParamScheme failed)");
        // Comes after the check above, so a scheme that the library refused is not remembered.
        session.device().rememberScheme(channel, scheme);
        // paramMode starts at 1, so switching counts as on if getParamMode leaves it untouched.
        // The note appears only when switching is on and the scheme mode is 1 or 2, the case in
        // which the chosen scheme may not last.
        int schemeMode = channel.schemeMode(), paramMode = 1;
        controller.getParamMode(paramMode);
        if (paramMode != 0 && (schemeMode == 1 || schemeMode == 2))
            result.lines.push_back(session.out().warn("note:") + " the scheme mode is " + schemeModeName(schemeMode) +
                                   ": the sensor thread chooses the scheme again within a second ('mode off' stops it)");
    }
    // Read back from the channel rather than taken from the request, because the sensor thread may
    // have moved on already. The line goes in at the front, ahead of the note.
    int current = channel.currentScheme();
    result.lines.insert(result.lines.begin(), whereLine(session, channel) + " (schemes 0.." + std::to_string(count - 1) +
                                                  ", " + std::to_string(count) + " is the factory set)");
    result.data = {{"scheme", current}, {"schemes", count}, {"factory_scheme", count}};
    return result;
}

Result runMode(Session& session, const CommandOptions& options)
{
    expectWords(options, 0, 1, "mode [on|off]");
    Channel& channel = session.channel();
    ISensorController& controller = channel.controller();
    if (!options.words.empty()) {
        const std::string& word = options.words[0];
        // Exact words only: "on" and "1" give 1, "off" and "0" give 0, and anything else, "ON"
        // included, gives -1 and is refused.
        int mode = word == "on" || word == "1" ? 1 : word == "off" || word == "0" ? 0 : -1;
        if (mode < 0)
            throw UsageError("mode is on or off, not '" + word + "'");
        if (!controller.setParamMode(mode))
            throw LibraryError("automatic scheme switching stays as it was: setParamMode(" + std::to_string(mode) +
                               ") failed (a scheme change did not finish)");
        session.device().rememberMode(channel, mode);
    }
    // The answer is what the controller reports now, not an echo of the word given. As in
    // runScheme, 1 stands if it reports nothing.
    int mode = 1, schemeMode = channel.schemeMode();
    controller.getParamMode(mode);
    Result result;
    result.lines.push_back(std::string("automatic scheme switching: ") + (mode ? "on" : "off") + " (scheme mode " +
                           schemeModeName(schemeMode) + ")");
    result.data = {{"mode", mode ? "on" : "off"}, {"scheme_mode", schemeModeName(schemeMode)}};
    return result;
}

Result runFlush(Session& session, const CommandOptions& options)
{
    expectWords(options, 0, 0, "flush");
    Channel& channel = session.channel();
    // Taken before the flush, so that the error and the success message name the scheme that was
    // current when saving began.
    int scheme = channel.currentScheme();
    int status = channel.controller().flush();
    if (status != 0)
        throw LibraryError("scheme " + std::to_string(scheme) + " was not saved: " + flushProblem(session, status) +
                           " (flush result " + std::to_string(status) + ")");
    Result result;
    // A flush result of 0 does not by itself mean that a file was written. With 4 schemes, current
    // scheme 3 gives "saved" true, while 4 is the factory set and gives false.
    bool factory = scheme == static_cast<int>(channel.info().schemeCount);
    result.lines.push_back(factory ? "the factory set is never saved: nothing to do"
                                   : "saved scheme " + std::to_string(scheme));
    result.data = {{"saved", !factory}, {"scheme", scheme}};
    return result;
}

// Asks for no confirmation: changes made since the last flush are dropped at once. A false result
// means that a setting was refused on the way, so the success line is not reached.
Result runRevert(Session& session, const CommandOptions& options)
{
    expectWords(options, 0, 0, "revert");
    Channel& channel = session.channel();
    if (!channel.controller().resetToLastParameters())
        throw LibraryError("the processor refused a setting while going back to the saved file "
                           "(resetToLastParameters failed)");
    Result result;
    result.lines.push_back("scheme " + std::to_string(channel.currentScheme()) + " is back to its saved file");
    result.data = {{"scheme", channel.currentScheme()}};
    return result;
}

Result runReset(Session& session, const CommandOptions& options)
{
    expectWords(options, 0, 0, "reset");
    // The confirmation names the channel's number, so the channel is fetched before the user is
    // asked; a "no" ends here with nothing deleted.
    Channel& channel = session.channelForReset();
    if (!session.confirm("Reset channel " + std::to_string(channel.info().number) +
                         " to factory settings? Every saved scheme is deleted."))
        throw UsageError("not reset");
    // Files that cannot be deleted would be read again: nothing would be reset.
    const StateFolder folder = session.stateFolder();
    std::string unwritable = folder.unwritable();
    if (!unwritable.empty())
        throw LibraryError("not reset: " + unwritable + "; nothing was changed");
    // A failed reset may have got part of the way, so the page is refreshed before the error is
    // thrown and the session does not go on with an old one.
    if (!channel.controller().resetParameters()) {
        channel.refreshStyle();
        throw LibraryError("the reset failed: the parameter files in " +
                           folder.devicePath(camera::kParameterFolder) +
                           " could not be deleted or made again (the error log " +
                           folder.devicePath(camera::kErrorLog) + " says which); the channel holds what they hold");
    }
    channel.refreshStyle();
    // Replaces what was remembered before the reset, so that an earlier scheme or a `mode off`
    // does not outlive it: scheme 0, switching on.
    session.device().rememberScheme(channel, 0);
    session.device().rememberMode(channel, 1);
    Result result;
    result.lines.push_back("channel " + std::to_string(channel.info().number) +
                           " is back to factory settings; every scheme was recreated from them");
    result.data = {{"reset", true}, {"scheme", channel.currentScheme()}};
    return result;
}

BoundCommand setupScheme(CLI::App&)
{
    // None of these five commands has flags of its own, so the sub-command is left alone; N and
    // on|off arrive through options.words.
    return bindRun(runScheme);
}

BoundCommand setupMode(CLI::App&)
{
    return bindRun(runMode);
}

BoundCommand setupFlush(CLI::App&)
{
    return bindRun(runFlush);
}

BoundCommand setupRevert(CLI::App&)
{
    return bindRun(runRevert);
}

BoundCommand setupReset(CLI::App&)
{
    return bindRun(runReset);
}

}  // namespace sensorctl
