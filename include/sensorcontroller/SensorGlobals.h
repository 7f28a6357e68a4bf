#ifndef SENSORCONTROLLER_SENSORGLOBALS_H
#define SENSORCONTROLLER_SENSORGLOBALS_H

/// \file
/// The library's process-wide state, shared by every controller and every
/// thread, and the visibility marks of its exported names. Included by
/// ISensorController.h; the library's lowest layer includes this alone.

#include <atomic>

#if defined(__GNUC__)
/// Marks a name the library exports.
#define SENSOR_API __attribute__((visibility("default")))
/// Marks a name that stays inside the library.
#define SENSOR_LOCAL __attribute__((visibility("hidden")))
#else
#define SENSOR_API
#define SENSOR_LOCAL
#endif

/// The diagnostics' verbosity level, re-read from the debug sign file before
/// every statement. A host may read it.
extern SENSOR_API std::atomic<int> g_nDebugLevel;
/// The diagnostics' assertion switch, re-read from the debug sign file
/// before every statement. A host may read it.
extern SENSOR_API std::atomic<bool> g_bEnAssert;

/// Re-reads the debug sign file into g_nDebugLevel and g_bEnAssert. Any thread.
SENSOR_API void updateDebugLevel();

/// Whether the device offers Beaway: set by every controller's init, read by
/// its handlers and its UI style.
extern SENSOR_API std::atomic<bool> g_bShoWBeawayFalg;

#endif
