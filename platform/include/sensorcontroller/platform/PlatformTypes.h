#ifndef SENSORCONTROLLER_PLATFORM_PLATFORMTYPES_H
#define SENSORCONTROLLER_PLATFORM_PLATFORMTYPES_H

#include <stdint.h>

typedef uint32_t u32;
typedef int32_t s32;
typedef uint16_t u16;
typedef int64_t INT64;

#ifndef KTS_SUCCESS
#define KTS_SUCCESS 0
#endif

#if defined(__GNUC__)
#define SENSOR_PLATFORM_API __attribute__((visibility("default")))
#else
#define SENSOR_PLATFORM_API
#endif

#endif
