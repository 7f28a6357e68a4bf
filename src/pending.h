#ifndef SENSORCONTROLLER_SRC_PENDING_H
#define SENSORCONTROLLER_SRC_PENDING_H

// Transitional: operations whose subsystem is not built yet report so and
// fail. Each pending_*.cpp file disappears when its subsystem lands.
#include "diagnostics.h"

#define SENSOR_NOT_BUILT() SENSOR_CHECK_TEXT(false, "not built yet")

#endif
