/*
 * Turns the words typed after the lens, lamp, shutter and check commands into calls on the
 * channel's sensor controller, and its answers into a Result with text for people and data for
 * JSON. The lens, lamp and shutter commands share one path: count the words, validate and send the
 * change if there is one, then read the value back, so that the output shows what the controller
 * answers and not what was typed. With no words they only read and show a status table. Bad input
 * ends in a UsageError before the setter is called. The functions at the end bind each runner to
 * its command.
 */
#include "commands/Controls.h"

#include "cli/ParseValues.h"
#include "cli/SettingText.h"
#include "commands/CheckStyle.h"
#include "commands/CommandSupport.h"
#include "device/LensMotors.h"

namespace sensorctl {

// Without words this shows all the lens readings; otherwise the first word picks the part and the
// second the action. Every in, out, near, far, up, down or set falls through to the same read that
// get uses, so the printed value is read after the command was sent.
Result runLens(Session& session, const CommandOptions& options)
{
    const char* usage = "lens [zoom in|out|get|set N] [focus near|far|get|set N|mode [N]] [iris up|down|get|set N]";
    expectWords(options, 0, 3, usage);
    Channel& channel = session.channel();
    ISensorController& c = channel.controller();
    const std::vector<std::string>& w = options.words;
    // Calls for exactly three words before touching w[2], so "lens zoom set" without a number ends
    // in the usage text and not in a read past the end of the words.
    auto number = [&](const char* what) {
        if (w.size() != 3)
            throw UsageError(std::string("usage: ") + usage);
        return parseInteger(w[2], what);
    };
    // A position the motor cannot reach is refused with its range before
    // anything is sent.
    auto position = [&](const LensMotor& motor) {
        int value = number(motor.positionKey == KEY_MZ_POSITION ? "the zoom position" : "the focus position");
        // The range is only a check when the processor gives one: if processorRange returns false,
        // the value goes on to the controller as typed.
        ProcessorRange range;
        if (channel.processorRange(motor.positionKey, range) && !range.allows(value))
            throw UsageError(std::string("the ") + motor.name + " position is " + processorRangeText(range) + ", not " +
                             std::to_string(value));
        return value;
    };
    // After a move the motor's position setting follows it, and a one-shot
    // run saves it, as set does.
    auto moved = [&](const LensMotor& motor, Result result) {
        // Nothing is saved when followMotors comes back empty.
        if (!followMotors(channel, {motor.positionKey}).empty())
            saveOneShot(session, channel, result);
        return result;
    };
    // The order of lensMotors() matters: entry 0 must be the zoom and entry 1 the focus, because
    // their keys choose the range that is checked and the setting that follows the move.
    const LensMotor& zoom = lensMotors()[0];
    const LensMotor& focusMotor = lensMotors()[1];
    if (w.empty()) {
        // The values start at 0 because their texts are built before shown decides whether to use
        // them, also for a reading that failed.
        int position = 0, ratio = 0, focus = 0, focusMode = 0, iris = 0;
        // Each reading keeps its own success flag, so one that fails shows "(no answer)" in its
        // row and the others still appear.
        bool zoomOk = c.getZoomValue(position, ratio), focusOk = c.getFocusValue(focus);
        bool modeOk = c.getFocusMode(focusMode), irisOk = c.getIrisValue(iris);
        Result result;
        result.table.header = {"LENS", "VALUE"};
        auto shown = [](bool ok, const std::string& text) { return ok ? text : std::string("(no answer)"); };
        // The ratio comes in thousandths and is cut, not rounded, to one decimal: 2560 gives 2560
        // / 1000 = 2 and 2560 % 1000 / 100 = 5, shown as "2.5x".
        result.table.add({"zoom position", shown(zoomOk, std::to_string(position))});
        result.table.add({"zoom ratio", shown(zoomOk, std::to_string(ratio / 1000) + "." +
                                                          std::to_string(ratio % 1000 / 100) + "x")});
        result.table.add({"focus position", shown(focusOk, std::to_string(focus))});
        result.table.add({"focus mode", shown(modeOk, std::to_string(focusMode))});
        result.table.add({"iris position", shown(irisOk, std::to_string(iris))});
        result.data = {{"zoom_position", position}, {"zoom_ratio", ratio / 1000.0}, {"focus", focus},
                       {"focus_mode", focusMode}, {"iris", iris}};
        return result;
    }
    // A part without an action, such as "lens zoom", stops here, since w[1] is read next.
    if (w.size() < 2)
        throw UsageError(std::string("usage: ") + usage);
    const std::string &part = w[0], &action = w[1];
    if (part == "zoom") {
        if (action == "in" || action == "out") {
            require(action == "in" ? c.zoomIn() : c.zoomOut(), "zoom " + action);
        } else if (action == "set") {
            require(c.setZoomValue(position(zoom)), "zoom set");
        } else if (action != "get") {
            throw UsageError(std::string("usage: ") + usage);
        }
        int position = 0, ratio = 0;
        require(c.getZoomValue(position, ratio), "reading the zoom");
        Result result = reading("zoom_position", position);
        // Five characters of the decimal text are kept, again cut and not rounded: 2560 becomes
        // "2.560000" and prints as 2.560, while 12345 prints as 12.34. The JSON value keeps the
        // full quotient.
        result.lines.push_back("zoom_ratio = " + std::to_string(ratio / 1000.0).substr(0, 5));
        result.data["zoom_ratio"] = ratio / 1000.0;
        // A plain get skips moved, so reading never changes or saves a setting.
        return action == "get" ? result : moved(zoom, result);
    }
    if (part == "focus") {
        if (action == "near" || action == "far") {
            require(action == "near" ? c.focusNear() : c.focusFar(), "focus " + action);
        } else if (action == "set") {
            require(c.setFocusValue(position(focusMotor)), "focus set");
        } else if (action == "mode") {
            // The number is optional: "focus mode" only reads, "focus mode 1" sets first and then
            // reads back. Both return here, without the position read and the save that follow a
            // focus move.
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
        return action == "get" ? reading("focus_position", focus) : moved(focusMotor, reading("focus_position", focus));
    }
    if (part == "iris") {
        if (action == "up" || action == "down") {
            require(action == "up" ? c.irisUp() : c.irisDown(), "iris " + action);
        } else if (action == "set") {
            // The iris has no LensMotor entry here, so its number gets no range check before it is
            // sent, and the result does not go through moved.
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

// Takes either no words or a lamp and its value; a single word is refused. After a change the
// whole table is read again, so the effect on the other rows shows as well.
Result runLamp(Session& session, const CommandOptions& options)
{
    const char* usage = "lamp [ir on|off] [white on|off] [white-mode VALUE] [dn-mode VALUE]";
    expectWords(options, 0, 2, usage);
    Channel& channel = session.channel();
    ISensorController& c = channel.controller();
    const std::vector<std::string>& w = options.words;
    if (w.size() == 1)
        throw UsageError(std::string("usage: ") + usage);
    if (w.size() == 2) {
        auto onOff = [&]() {
            if (w[1] == "on" || w[1] == "1")
                return 1;
            if (w[1] == "off" || w[1] == "0")
                return 0;
            throw UsageError(w[0] + " is on or off, not '" + w[1] + "'");
        };
        // Modes take a number or an item label of their setting on the page.
        auto modeValue = [&](u32 key) {
            // The key's number is resolved as text to get the same kind of SettingRef that typed
            // setting names give, so labels and numbers are parsed by the shared code. checkValue
            // comes before the return, ahead of the setter call.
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
    bool dnModeOk = c.getDNMode(dnMode);
    // The state is read apart from the mode: the mode is what was set, the state tells whether it
    // is night or day now.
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
    result.table.add({"day/night mode", shown(dnModeOk, labelled(KEY_DN_MODE, dnMode))});
    result.table.add({"day/night state", shown(stateOk, state ? "night" : "day")});
    // A day/night mode or state that could not be read is null in the JSON, which keeps it apart
    // from a real 0 or "day".
    result.data = {{"ir", ir}, {"white", white}, {"white_mode", whiteMode}, {"dn_mode", dnModeOk ? json(dnMode) : json(nullptr)},
                   {"dn_state", stateOk ? json(state ? "night" : "day") : json(nullptr)}};
    // Words are present only when something was switched, so showing the status saves nothing.
    if (!w.empty())
        saveOneShot(session, channel, result);
    return result;
}

// Steps or sets the maximum shutter by its index in the processor's list, then reports both the
// index and the setting's value. Without an action it gives a table with the value in its display
// form; with one it gives plain lines with the raw number.
Result runShutter(Session& session, const CommandOptions& options)
{
    const char* usage = "shutter [up|down|get|set INDEX]";
    expectWords(options, 0, 2, usage);
    ISensorController& c = session.channel().controller();
    // No action: the shutter's status, as lens and lamp show theirs.
    const std::string action = options.words.empty() ? "" : options.words[0];
    if (action == "up" || action == "down") {
        // The first count allows up to two words for any action; this narrower one refuses
        // "shutter up 3", and the one under set makes sure that words[1] exists.
        expectWords(options, 1, 1, usage);
        require(action == "up" ? c.shutterUp() : c.shutterDown(), "shutter " + action);
    } else if (action == "set") {
        expectWords(options, 2, 2, usage);
        int index = parseInteger(options.words[1], "the shutter index");
        if (!c.setShutterValue(index))
            throw LibraryError("shutter index " + options.words[1] + " is not in the processor's list of maximum shutters");
    } else if (action != "get" && !action.empty()) {
        throw UsageError(std::string("usage: ") + usage);
    }
    // The index is required, so failing to read it is an error even after a successful step. The
    // raw value below is optional and shows as "(no answer)".
    int index = 0;
    if (!c.getShutterValue(index))
        throw LibraryError("the maximum shutter is not one of the processor's allowed values");
    int value = 0;
    bool valueOk = c.getParameter(KEY_MAX_SHUTTER, value);
    if (action.empty()) {
        Channel& channel = session.channel();
        SettingRef setting{KEY_MAX_SHUTTER, findSensorKey(KEY_MAX_SHUTTER), channel.style().find(KEY_MAX_SHUTTER)};
        Result result;
        result.table.header = {"SHUTTER", "VALUE"};
        result.table.add({"shutter index", std::to_string(index)});
        result.table.add({"max shutter", valueOk ? valueText(channel.names(), setting, value) : "(no answer)"});
        result.data = {{"shutter_index", index}, {"max_shutter", valueOk ? json(value) : json(nullptr)}};
        return result;
    }
    Result result = reading("shutter_index", index);
    result.lines.push_back("max_shutter = " + (valueOk ? std::to_string(value) : std::string("(no answer)")));
    result.data["max_shutter"] = valueOk ? json(value) : json(nullptr);
    // Only up, down and set save.
    if (action != "get" && !action.empty())
        saveOneShot(session, session.channel(), result);
    return result;
}

// Sends three numbers to the controller as one text, for example "(12,2,0)" for the words 12 2 0.
// The word style alone goes to the style check instead, which is why it is tested before the count
// of three.
Result runCheck(Session& session, const CommandOptions& options)
{
    if (options.words.size() == 1 && options.words[0] == "style")
        return runCheckStyle(session);
    expectWords(options, 3, 3, "check A B C | check style   (B = 2 reads register A; otherwise stores C in it)");
    // The parsed numbers are dropped; the call is there to refuse a word that is not an integer
    // before it becomes part of the text.
    for (const std::string& word : options.words)
        parseInteger(word, "each number of the check");
    std::string text = "(" + options.words[0] + "," + options.words[1] + "," + options.words[2] + ")";
    // The same string carries the request in and the answer out: after a read, text holds the
    // register's value, which is why it is printed and parsed below. Any status other than 0
    // counts as a refusal.
    int status = session.channel().controller().SensorCheck(text);
    if (status != 0)
        throw LibraryError("the sensor check was refused (SensorCheck result " + std::to_string(status) + ")");
    Result result;
    bool read = options.words[1] == "2";
    result.lines.push_back(read ? "sensor check " + options.words[0] + " = " + text : "sensor check sent");
    result.data = {{"result", status}, {"answer", read ? json(parseInteger(text, "the answer")) : json(nullptr)}};
    return result;
}

// The app parameter is unnamed because no options are declared on it: the lens command works from
// its positional words alone, as do the three below.
BoundCommand setupLens(CLI::App&)
{
    return bindRun(runLens);
}

BoundCommand setupLamp(CLI::App&)
{
    return bindRun(runLamp);
}

BoundCommand setupShutter(CLI::App&)
{
    return bindRun(runShutter);
}

BoundCommand setupCheck(CLI::App&)
{
    return bindRun(runCheck);
}

}  // namespace sensorctl
