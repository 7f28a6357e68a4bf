#ifndef SENSORCTL_APIINPUT_H
#define SENSORCTL_APIINPUT_H

// What an API request carries, checked before the library sees it, and the
// tool's commands as the API runs them: one meaning and one answer for the
// page, `sensorctl --json` and the shell.

#include <stddef.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "cli/Output.h"
#include "device/CommandRunner.h"
#include "device/Processor.h"
#include "device/Session.h"
#include "serve/HttpServer.h"

namespace sensorctl {

// Longest name or text value a request may carry; no setting or item label
// comes near it.
const size_t kMaxText = 80;
// Most settings one request may change.
const size_t kMaxSettings = 256;
// Most calls one /api/calls answer holds.
const size_t kMaxCalls = 500;

// 1 to 9 decimal digits.
bool isDigits(const std::string& text);
// ?channel=N; 0 when absent (the first channel); 400 for anything but a
// channel number from 1.
int channelOf(const HttpRequest& req);
// The body as a JSON object; 400 otherwise.
json bodyOf(const HttpRequest& req);
// 400 naming the first member not allowed.
void onlyMembers(const json& body, std::initializer_list<const char*> allowed);
// A whole number that fits a setting's 32 bits; bool, fractions and
// numbers past the range are refused.
s32 integerOf(const json& value, const std::string& what);
// A short text on one line.
std::string textOf(const json& value, const std::string& what);
const json& required(const json& body, const char* name);
// A value as the tool's set takes it: a text, or a whole number.
std::string valueWord(const json& value, const std::string& what);
// The same for a setting: a number it cannot take (past 32 bits, a fraction,
// true or false) is refused with the setting's own range.
std::string settingValueWord(const SettingRef& setting, const json& value);
// The client's own id (X-Client-Id), which the events it causes carry, so
// that a page can tell its own changes from another's.
std::string originOf(const HttpRequest& req);

// A command's answer, errors included: the status and message that
// runCommand would print, with the data it had.
struct ToolAnswer {
    int status = kOk;
    std::string error;
    Result result;
};
// Through run, which the dispatch table handed down.
ToolAnswer runTool(const CommandRunner& run, Session& session, const char* name,
                   std::vector<std::string> words = {});
// Bad input is the client's (400); anything the library or the processor
// refused or failed is the device's (500).
[[noreturn]] void fail(const ToolAnswer& answer, json detail = json());
// The command's data; its failure thrown as above.
json dataOf(const CommandRunner& run, const char* name, Session& session, std::vector<std::string> words = {});

// The loaded processor library when it is the simulator: its light, clock
// and faults. Another library has none of them: 404.
const Processor& simulated();

// A setting of this channel by name, page label or key; 404 otherwise.
SettingRef settingOf(Channel& channel, const std::string& name, bool settable);
// {"34": 60, ...}: what the current scheme holds for these keys now.
json valuesOf(Channel& channel, const std::vector<u32>& keys);

}  // namespace sensorctl

#endif
