#ifndef SENSORCTL_SCHEMEWINDOW_H
#define SENSORCTL_SCHEMEWINDOW_H

// A scheme's daily time window as a set would leave it, checked before the
// set is sent: flush refuses a window that is not one (505 to 507), and the
// one that set it should hear so, not a later save.

#include <utility>
#include <vector>

#include "sensorcontroller/ISensorController.h"

namespace sensorctl {

// UsageError naming the window's fields when the current scheme's window,
// with these (key, value) changes made, starts or ends past 24:00 or does
// not start before it ends. Nothing when no change touches the window.
void checkSchemeWindow(ISensorController& controller, const std::vector<std::pair<u32, s32>>& changes);

}  // namespace sensorctl

#endif
