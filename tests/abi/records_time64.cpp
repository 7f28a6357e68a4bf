// The public records with the build's 64-bit time and file offsets.
#define PUBLIC_RECORDS_FUNCTION recordsWith64BitTime
#include "PublicRecords.inc"
