/*
 * Reports on the program, its profiles and its recorded calls, and removes a state folder on
 * request. The run functions fill a Result with a table or lines to read and the same facts as
 * JSON data; the setup functions at the end bind them to their sub-commands. runVersion needs the
 * session's channel, runProfiles and runWipe look at state folders, and runLog picks between the
 * live calls and those saved by an earlier run.
 */
#include "commands/DeviceInfo.h"

#include <map>

#include <CLI/CLI.hpp>

#include "commands/CommandSupport.h"
#include "device/Processor.h"

namespace sensorctl {

Result runVersion(Session& session, const CommandOptions& options)
{
    expectWords(options, 0, 0, "version");
    Channel& channel = session.channel();
    std::string processor;
    // The two queries fail independently and neither failure ends the command: the table shows a
    // text in brackets and the JSON a null. format is used only when getVersion returned 0.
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

Result runProfiles(Session& session, const CommandOptions& options)
{
    expectWords(options, 0, 0, "profiles");
    Result result;
    result.table.header = {"PROFILE", "DEVICE", "STATE FOLDER"};
    result.data = json::array();
    for (const Profile& profile : session.catalogue().profiles()) {
        // Only the default path is looked at, so a state folder kept elsewhere does not show up.
        // The folder must also name this same profile; one made for another profile counts as not
        // made. The JSON gives the path either way, with "made" to tell them apart.
        StateFolder folder(StateFolder::defaultPath(profile.name));
        bool made = folder.exists() && folder.profileName() == profile.name;
        result.table.add({profile.name, profile.description, made ? folder.path() : "(not made yet)"});
        result.data.push_back({{"name", profile.name},
                               {"description", profile.description},
                               {"state_folder", folder.path()},
                               {"made", made}});
    }
    return result;
}

Result runWipe(Session& session, const CommandOptions& options)
{
    expectWords(options, 0, 0, "wipe");
    // The checks run from cheapest to final: held, absent, not ours, not confirmed. Nothing is
    // closed or deleted until all four have passed.
    session.refuseIfHeld();
    StateFolder folder = session.stateFolder();
    Result result;
    result.data = {{"state_folder", folder.path()}};
    // An absent folder is a normal result with "removed" false, not an error, and the user is not
    // asked.
    if (!folder.exists()) {
        result.lines.push_back("nothing to remove: " + folder.path() + " does not exist");
        result.data["removed"] = false;
        return result;
    }
    // A folder without a profile name is taken as foreign, which keeps a mistaken root from
    // deleting an unrelated directory.
    if (folder.profileName().empty())
        throw UsageError(folder.path() + " was not made by sensorctl; not removing it");
    if (!session.confirm("Remove " + folder.path() + " with every saved setting?"))
        throw UsageError("not removed");
    // Closed first, so that the session does not keep a device open on files that are gone.
    session.closeDevice();
    folder.wipe();
    result.lines.push_back("removed " + folder.path());
    result.data["removed"] = true;
    return result;
}

Result runLog(Session& session, const LogOptions& options)
{
    expectWords(options, 0, 0, "log [--last]");
    Result result;
    result.table.header = {"#", "CALL"};
    result.data = json::array();
    // The row number comes from the size of data before the push: the first call gets 0 + 1 = 1.
    // Pushing first would start the table at 2.
    auto add = [&](const json& call, const std::string& text) {
        result.table.add({std::to_string(result.data.size() + 1), text});
        result.data.push_back(call);
    };
    if (session.deviceOpen()) {
        for (const CallEvent& event : options.last ? session.lastCommandCalls() : session.sessionCalls())
            add(callJson(event), describeCall(event));
    } else {
        // No live controller: the calls of the last run, kept in the state folder.
        json saved = session.savedCalls();
        // An absent list becomes an empty array, which ends in the "no calls" line below.
        const json& calls = saved.value(options.last ? "last" : "session", json::array());
        for (const json& call : calls) {
            // The event is rebuilt from JSON so that describeCall words saved and live calls
            // alike; the JSON itself is passed on unchanged.
            CallEvent event;
            event.kind = call.value("kind", "") == "notify" ? CallEvent::Kind::Video : CallEvent::Kind::Processor;
            // Hides the parameter of the same name for the rest of the loop body. A kind that is
            // not in the map, "notify" among them, gets option 0.
            static const std::map<std::string, int> options = {
                {"set", 0}, {"get", 1}, {"range", 2}, {"correct", 3}, {"status", 4}};
            auto option = options.find(call.value("kind", ""));
            event.option = option == options.end() ? 0 : option->second;
            // A processor call's saved channel counts from 1 and the event's from 0, so a saved 1
            // becomes 0, as does a missing one. A video channel is taken as it stands.
            event.channel = event.kind == CallEvent::Kind::Video ? call.value("video_channel", 0)
                                                                  : call.value("channel", 1) - 1;
            event.command = event.kind == CallEvent::Kind::Video ? call.value("key", 0) : call.value("command", 0);
            // Kept apart from the value, since a missing value and a real 0 both read as 0 on the
            // next line.
            event.hasValue = call.contains("value");
            event.value = call.value("value", 0);
            event.result = call.value("result", 0);
            event.words = call.value("words", std::vector<s32>());
            add(call, describeCall(event));
        }
        if (saved.contains("command"))
            result.lines.push_back(session.out().dim("calls of: sensorctl " + saved["command"].get<std::string>()));
    }
    if (!Processor::current().simulated())
        result.lines.push_back(session.out().dim("only the video notifications: the processor's calls are logged by "
                                                 "the simulator alone (" + Processor::current().absentBecause() + ")"));
    if (result.data.empty())
        result.lines.push_back("no calls");
    return result;
}

BoundCommand setupVersion(CLI::App&)
{
    return bindRun(runVersion);
}

BoundCommand setupProfiles(CLI::App&)
{
    return bindRun(runProfiles);
}

BoundCommand setupWipe(CLI::App&)
{
    return bindRun(runWipe);
}


BoundCommand setupLog(CLI::App& sub)
{
    // CLI11 writes the flag into this object while parsing, after this function has returned; the
    // shared pointer given to bindRun keeps it alive until the run.
    auto options = std::make_shared<LogOptions>();
    sub.add_flag("--last", options->last, "only the calls of the last command");
    return bindRun(options, runLog);
}

}  // namespace sensorctl
