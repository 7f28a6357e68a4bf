#ifndef SENSORCTL_CHECKSTYLE_H
#define SENSORCTL_CHECKSTYLE_H

// `check style`: the channel's style files as the library and the page read
// them, each wrong setting element named.

#include "cli/Output.h"

namespace sensorctl {

class Session;

// Every finding of the library's style check at the channel's init and
// every setting the page leaves out; exit status 1 when there is any.
Result runCheckStyle(Session& session);

}  // namespace sensorctl

#endif
