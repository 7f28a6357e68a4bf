#ifndef SENSORCONTROLLER_SRC_SCHEMEWINDOW_H
#define SENSORCONTROLLER_SRC_SCHEMEWINDOW_H

// A scheme's daily time window: records 1 to 4 of every row, read by
// position. flush checks it and the sensor thread's pass chooses by it; both
// read it through these helpers, so they can never disagree on a time.

#include "sensorcontroller/ISensorController.h"

enum {
    SCHEME_POS_START_HOUR = 1,
    SCHEME_POS_START_MIN = 2,
    SCHEME_POS_END_HOUR = 3,
    SCHEME_POS_END_MIN = 4,
    SCHEME_WINDOW_RECORDS = 5  // a row must reach the last window position
};

// hour x 100 + minute of the window's start or end, each read as unsigned,
// in 64 bits: no hour, however large, wraps round into a time of day.
unsigned long long schemeWindowStart(const KeyVal* p_pRow);
unsigned long long schemeWindowEnd(const KeyVal* p_pRow);

#endif
