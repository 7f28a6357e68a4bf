#include "device/SetSettings.h"

#include <algorithm>

#include "cli/SettingText.h"
#include "device/LensMotors.h"
#include "device/SchemeWindow.h"

namespace sensorctl {
namespace {

// Why the library kept another value than the one asked, where the host
// can tell: a setting the channel does not offer is recorded as 0.
std::string keptBecause(ISensorController& controller, u32 key)
{
    bool offered = true;
    if (key == KEY_WDR_MODE && controller.getShowWDRFalg(offered) && !offered)
        return ": this channel offers no wide dynamic range (a stream runs at 50 or 60 fps)";
    if (key == KEY_BEAWAY && controller.getShowBeawayFalg(offered) && !offered)
        return ": this device offers no corridor mode";
    return "";
}

// The processor's code of a refusal, from the calls the setting's own
// setParameter made; 0 when the processor refused nothing.
int refusalCode(const std::vector<CallEvent>& calls)
{
    int code = 0;
    for (const CallEvent& call : calls)
        if (call.kind == CallEvent::Kind::Processor && call.option == IA_CMD_OPT_SET && call.result != 0)
            code = call.result;
    return code;
}

// A refusal in an operator's words: what the processor allows, where it
// says. The code itself is for the log and the JSON (refused.result).
std::string refusalText(Channel& channel, const Assignment& a, int status, int code)
{
    std::string what = a.setting.title() + " = " + std::to_string(a.value);
    if (code == 0)  // nothing the processor answered failed: the library itself said no
        return "the library refused " + what + " (setParameter result " + std::to_string(status) + ")";
    ProcessorRange range;
    u32 command = a.setting.map ? a.setting.map->nCommand : 0;
    if (command == 0 || !channel.processorRange(command, range))
        return "the processor refused " + what;
    if (!range.allows(a.value))
        return "the processor refused " + what + " (it allows " + processorRangeText(range) + ")";
    return "the processor refused " + what + ", which its range " + processorRangeText(range) +
           " allows: it may be busy, or another setting rules it out now";
}

}  // namespace

Assignment assignmentOf(const Names& names, const std::string& name, const std::string& value)
{
    Assignment a;
    a.typed = name;
    a.setting = names.resolveSettable(name);
    a.value = names.parseValue(a.setting, value);
    names.checkValue(a.setting, a.value);
    return a;
}

Assignment assignmentOf(const Names& names, const std::string& name, s32 value)
{
    Assignment a;
    a.typed = name;
    a.setting = names.resolveSettable(name);
    a.value = value;
    names.checkValue(a.setting, a.value);
    return a;
}

Result setSettings(Session& session, Channel& channel, const std::vector<Assignment>& assignments)
{
    const Names& names = channel.names();
    ISensorController& controller = channel.controller();
    CallLog& log = session.device().calls();

    std::vector<std::pair<u32, s32>> changes;
    for (const Assignment& a : assignments)
        changes.emplace_back(a.setting.key, a.value);
    checkSchemeWindow(controller, changes);
    // A one-shot set lasts only as its file: one that cannot be written is
    // refused before anything is sent.
    if (session.oneShot()) {
        std::string unwritable = session.stateFolder().unwritable();
        if (!unwritable.empty())
            throw LibraryError("not set: " + unwritable + "; the change could not be saved");
    }

    struct Sent {
        int before = 0;
        bool hadBefore = false;
        std::vector<CallEvent> calls;  // what its own setParameter made
    };
    std::vector<Sent> sent(assignments.size());
    for (size_t i = 0; i < assignments.size(); ++i)
        sent[i].hadBefore = controller.getParameter(static_cast<int>(assignments[i].setting.key), sent[i].before);

    // In order; the first refusal stops the rest, as the library's own list does.
    size_t applied = 0;
    int status = 0;
    for (; applied < assignments.size(); ++applied) {
        const Assignment& a = assignments[applied];
        size_t mark = log.mark();
        status = controller.setParameter(static_cast<int>(a.setting.key), a.value, true);
        sent[applied].calls = log.since(mark);
        if (status != 0)
            break;
    }

    Result result;
    result.table.header = {"SETTING", "KEY", "VALUE", "NOTE"};
    result.data = json::object();
    result.data["applied"] = json::array();
    for (size_t i = 0; i < applied; ++i) {
        const Assignment& a = assignments[i];
        // What was kept: a handler may record another value than the one
        // asked (WDR where it is not offered), and the processor may
        // correct what reached it.
        s32 taken = a.value;
        std::string note;
        int recorded = 0;
        if (controller.getParameter(static_cast<int>(a.setting.key), recorded) && recorded != a.value) {
            taken = recorded;
            note = "asked " + std::to_string(a.value) + "; the library kept " + std::to_string(recorded) +
                   keptBecause(controller, a.setting.key);
        }
        u32 command = a.setting.map ? a.setting.map->nCommand : 0;
        const std::vector<CallEvent>& calls = sent[i].calls;
        bool reached = command != 0 && std::any_of(calls.begin(), calls.end(), [&](const CallEvent& call) {
            return call.kind == CallEvent::Kind::Processor && call.option == IA_CMD_OPT_SET &&
                   static_cast<u32>(call.command) == command && call.result == 0;
        });
        int readBack = 0;
        if (reached && controller.doIaCmd(command, IA_CMD_OPT_GET, &readBack) == 0 && readBack != taken) {
            note = "asked " + std::to_string(a.value) + "; the processor took " + std::to_string(readBack);
            taken = readBack;
        } else if (note.empty() && sent[i].hadBefore && sent[i].before == a.value) {
            note = "unchanged";
        }
        result.table.add({a.setting.name(), std::to_string(a.setting.key), valueText(names, a.setting, taken), note});
        json entry = settingJson(names, a.setting, taken);
        entry["requested"] = a.value;
        entry["corrected"] = taken != a.value;
        if (!note.empty())
            entry["note"] = note;
        if (taken != a.value && !keptBecause(controller, a.setting.key).empty())
            entry["not_offered"] = true;
        result.data["applied"].push_back(entry);
    }
    if (applied < assignments.size()) {
        const Assignment& a = assignments[applied];
        result.status = kRefused;
        int code = refusalCode(sent[applied].calls);
        result.error = refusalText(channel, a, status, code) +
                       (applied == 0 ? "" : "; the settings before it were applied");
        result.data["refused"] = settingJson(names, a.setting, a.value);
        result.data["refused"]["result"] = code != 0 ? code : status;
        return result;
    }
    // Only scheme 0's scheme mode decides how schemes switch.
    bool modeSet = std::any_of(assignments.begin(), assignments.end(),
                               [](const Assignment& a) { return a.setting.key == KEY_SCHEME_MODE; });
    if (modeSet && channel.currentScheme() != 0)
        result.footer.push_back(session.out().warn("note:") + " the scheme mode switches schemes as scheme 0's setting " +
                                "only; this is scheme " + std::to_string(channel.currentScheme()) +
                                "'s, kept but of no effect ('scheme 0' first)");
    // A lens button or position moved a motor: its position setting follows.
    std::vector<u32> keys;
    for (const Assignment& a : assignments)
        keys.push_back(a.setting.key);
    for (u32 position : followMotors(channel, keys)) {
        int now = 0;
        controller.getParameter(static_cast<int>(position), now);
        SettingRef follows{position, findSensorKey(position), channel.style().find(position)};
        result.footer.push_back(session.out().dim(follows.title() + " follows the lens: " + std::to_string(now)));
        result.data["follows"].push_back(settingJson(names, follows, now));
    }
    // The factory set has no file: what is set there lasts until the next
    // scheme is chosen or the device starts again.
    if (channel.currentScheme() == static_cast<int>(channel.info().schemeCount)) {
        result.footer.push_back(session.out().warn("note:") + " this is the factory set, which is never saved: " +
                                "the change is applied but not kept (choose a scheme 0.." +
                                std::to_string(channel.info().schemeCount - 1) + " to keep settings)");
        result.data["kept"] = false;
    }
    return result;
}

}  // namespace sensorctl
