#ifndef SENSORCONTROLLER_SRC_PROCESSORRECORDS_H
#define SENSORCONTROLLER_SRC_PROCESSORRECORDS_H

// The processor commands whose value is a record rather than one 32-bit
// word, with the size of that record. Paths that hand the processor a bare
// key and one word (a read by key, a key the map does not know) consult it,
// so that no command ever gets a buffer smaller than its record.

#include "sensorcontroller/platform/PlatformTypes.h"

// Bytes of the record that p_nCmd carries with the set and get options;
// 0 when its value is one word.
u32 processorRecordSize(u32 p_nCmd);

#endif
