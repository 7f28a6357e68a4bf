#ifndef SENSORCONTROLLER_SENSORGLOBALS_H
#define SENSORCONTROLLER_SENSORGLOBALS_H

// The library's process-wide state, shared by every controller and every
// thread, and the visibility marks of its exported names. Included by
// ISensorController.h; the library's lowest layer includes this alone.

#include <atomic>

#if defined(__GNUC__)
#define SENSOR_API __attribute__((visibility("default")))
#define SENSOR_LOCAL __attribute__((visibility("hidden")))
#else
#define SENSOR_API
#define SENSOR_LOCAL
#endif

// The diagnostics' verbosity level and assertion switch, re-read from the
// debug sign file before every statement. A host may read them.
extern SENSOR_API std::atomic<int> g_nDebugLevel;
extern SENSOR_API std::atomic<bool> g_bEnAssert;

// Re-reads the debug sign file into g_nDebugLevel and g_bEnAssert. Any thread.
SENSOR_API void updateDebugLevel();

// Whether the device offers Beaway: set by every controller's init, read by
// its handlers and its UI style.
extern SENSOR_API std::atomic<bool> g_bShoWBeawayFalg;

#endif
