/*
 * Turns the channel's style findings into an answer: one line per finding for people, the same
 * list as data for scripts.
 */
#include "commands/CheckStyle.h"

#include "device/Session.h"

namespace sensorctl {

Result runCheckStyle(Session& session)
{
    Channel& channel = session.channel();
    const std::string where = session.profile().name + " channel " + std::to_string(channel.info().number);
    const std::vector<std::string> findings = channel.styleFindings();
    Result result;
    result.data = {{"channel", channel.info().number}, {"findings", findings}};
    if (findings.empty()) {
        result.lines.push_back("the style of " + where + " reads as it says: no findings");
        return result;
    }
    for (const std::string& finding : findings)
        result.lines.push_back(finding);
    // Set although the check itself ran, so that a script can see findings without reading the
    // text; data was filled before the branch and is there either way.
    result.status = kRefused;
    result.error = "the style of " + where + " has " + std::to_string(findings.size()) +
                   (findings.size() == 1 ? " finding" : " findings") + " (above; also in the error log)";
    return result;
}

}  // namespace sensorctl
