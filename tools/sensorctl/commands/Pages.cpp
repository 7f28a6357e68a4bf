/*
 * Shows the channel's fitted settings page and the default values that the library draws from it.
 * runStyle refreshes the page and returns both its text and its parsed form; runFactory hands the
 * text to getFctData and joins the keys it gets back with names and labels from the page.
 */
#include "commands/Pages.h"

#include <vector>

#include "cli/SettingText.h"
#include "commands/CommandSupport.h"

namespace sensorctl {

Result runStyle(Session& session, const CommandOptions& options)
{
    expectWords(options, 0, 0, "style");
    Channel& channel = session.channel();
    channel.refreshStyle();
    Result result;
    result.text = channel.styleText();
    result.data = styleJson(channel.style());
    result.data["xml"] = channel.styleText();
    return result;
}

Result runFactory(Session& session, const CommandOptions& options)
{
    expectWords(options, 0, 0, "factory");
    Channel& channel = session.channel();
    // The library derives the factory set from the fitted page, as init does.
    std::vector<char> style(channel.styleText().begin(), channel.styleText().end());
    style.push_back('\0');
    // One slot more than the page has settings, so the buffer is never empty. Its size goes along
    // as the limit, and count tells how many records were filled; the loop reads no further.
    std::vector<KeyVal> records(channel.style().settings().size() + 1);
    u32 count = 0;
    bool showWdr = true;
    channel.controller().getShowWDRFalg(showWdr);  // always answers: it reads a member
    if (getFctData(channel.info().number, style.data(), records.data(), &count, showWdr,
                   static_cast<u32>(records.size())) != 0)
        throw LibraryError("getFctData found no factory set in the fitted page");
    Result result;
    result.table.header = {"KEY", "SETTING", "LABEL", "FACTORY VALUE"};
    result.data = json::array();
    const Names& names = channel.names();
    for (u32 i = 0; i < count; ++i) {
        SettingRef setting{records[i].key, findSensorKey(records[i].key), channel.style().find(records[i].key)};
        result.table.add({std::to_string(records[i].key), setting.name(), setting.label(),
                          valueText(names, setting, records[i].value)});
        result.data.push_back(settingJson(names, setting, records[i].value));
    }
    return result;
}

BoundCommand setupStyle(CLI::App&)
{
    return bindRun(runStyle);
}

BoundCommand setupFactory(CLI::App&)
{
    return bindRun(runFactory);
}

}  // namespace sensorctl
