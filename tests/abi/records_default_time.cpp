// The public records as a host built with the C library's default time and
// file offsets reads them (CMake compiles this file without the build's
// _TIME_BITS and _FILE_OFFSET_BITS).
#if defined(_TIME_BITS) || defined(_FILE_OFFSET_BITS)
#error "this file must be compiled with the C library's default time"
#endif
#define PUBLIC_RECORDS_FUNCTION recordsWithDefaultTime
#include "PublicRecords.inc"

#include <time.h>

size_t defaultTimeBytes()
{
    return sizeof(time_t);
}
