#ifndef SENSOR_TESTS_ABI_PUBLICRECORDS_H
#define SENSOR_TESTS_ABI_PUBLICRECORDS_H

#include <stddef.h>

#include <vector>

// The size and alignment of one record of the public headers, as one
// translation unit sees it.
struct RecordLayout {
    const char* name;
    size_t size;
    size_t align;
};

// Every record of the public headers, read with 64-bit time and file offsets
// (the build's own setting)...
std::vector<RecordLayout> recordsWith64BitTime();
// ...and as a host built without them reads them (the C library's default:
// a 32-bit time_t and off_t on 32-bit targets).
std::vector<RecordLayout> recordsWithDefaultTime();
// sizeof(time_t) there.
size_t defaultTimeBytes();

#endif
