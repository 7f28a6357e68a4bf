#ifndef SENSORCTL_COMMANDSUPPORT_H
#define SENSORCTL_COMMANDSUPPORT_H

// What several command groups share: the count of positional words, the
// line that says where a command works, a one-shot run's save, and the
// answers of the direct controls.

#include <string>

#include "commands/Command.h"

namespace sensorctl {

// UsageError "usage: ..." unless the words number least to most.
void expectWords(const CommandOptions& options, size_t least, size_t most, const char* usage);

// "normal", "schedule" or "day/night".
std::string schemeModeName(int mode);
// "box channel 1, scheme 0", or "..., the factory set".
std::string whereLine(Session& session, Channel& channel);
// flush's result in words; empty for success. A file that could not be
// written names the folder that cannot be, where that is why.
std::string flushProblem(Session& session, int status);
// A one-shot run ends with the controller: what it changed is saved now, or
// the next run would start from the file as it was. A failed save turns the
// result into a refusal.
void saveOneShot(Session& session, Channel& channel, Result& result);

// "what = value", and {what: value}.
Result reading(const std::string& what, int value);
// LibraryError "<what> failed: the processor refused it" unless ok.
void require(bool ok, const std::string& what);

}  // namespace sensorctl

#endif
