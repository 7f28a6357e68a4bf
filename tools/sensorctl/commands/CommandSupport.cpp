/*
 * Gives commands their shared checks, wording and saving. Wrong word counts and processor refusals
 * leave as exceptions (expectWords, require), while saveOneShot writes its failure into the Result
 * it is given, since the change has been applied by then. Its wording comes from flushProblem,
 * which asks the state folder first.
 */
#include "commands/CommandSupport.h"

namespace sensorctl {

void expectWords(const CommandOptions& options, size_t least, size_t most, const char* usage)
{
    if (options.words.size() < least || options.words.size() > most)
        throw UsageError(std::string("usage: ") + usage);
}

std::string schemeModeName(int mode)
{
    // Modes other than 1 and 2, 0 among them, read as "normal".
    switch (mode) {
    case 1:
        return "schedule";
    case 2:
        return "day/night";
    default:
        return "normal";
    }
}

std::string whereLine(Session& session, Channel& channel)
{
    // Schemes count from 0, so the number equal to schemeCount is the factory set: with 4 schemes,
    // 3 is the last ordinary one and 4 the factory set.
    int scheme = channel.currentScheme();
    std::string name = scheme == static_cast<int>(channel.info().schemeCount) ? "the factory set"
                                                                              : "scheme " + std::to_string(scheme);
    return session.profile().name + " channel " + std::to_string(channel.info().number) + ", " + name;
}

std::string flushProblem(Session& session, int status)
{
    // Status -1 with a writable folder goes on to the default text below.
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

void saveOneShot(Session& session, Channel& channel, Result& result)
{
    // A result that already failed is left alone, so its own error stays.
    if (!session.oneShot() || result.status != kOk)
        return;
    int scheme = channel.currentScheme();
    int status = channel.controller().flush();
    if (status != 0) {
        result.status = kRefused;
        result.error = "applied but not saved: scheme " + std::to_string(scheme) + ": " + flushProblem(session, status) +
                       " (flush result " + std::to_string(status) + ")";
        return;
    }
    if (scheme == static_cast<int>(channel.info().schemeCount))
        return;  // the factory set has no file
    result.footer.push_back(session.out().dim("saved to scheme " + std::to_string(scheme)));
    if (result.data.is_object())
        result.data["saved_scheme"] = scheme;
}
Result reading(const std::string& what, int value)
{
    Result result;
    result.lines.push_back(what + " = " + std::to_string(value));
    result.data = {{what, value}};
    return result;
}

void require(bool ok, const std::string& what)
{
    if (!ok)
        throw LibraryError(what + " failed: the processor refused it");
}

}  // namespace sensorctl
