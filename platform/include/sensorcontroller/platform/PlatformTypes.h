#ifndef SENSORCONTROLLER_PLATFORM_PLATFORMTYPES_H
#define SENSORCONTROLLER_PLATFORM_PLATFORMTYPES_H

/// \file
/// The platform's integer types and result code.

#include <stdint.h>

typedef uint32_t u32;   ///< unsigned 32-bit word
typedef int32_t s32;    ///< signed 32-bit word
typedef uint16_t u16;   ///< unsigned 16-bit word
typedef int64_t INT64;  ///< signed 64-bit word

#ifndef KTS_SUCCESS
/// The result of an operation that succeeded.
#define KTS_SUCCESS 0
#endif

#if defined(__GNUC__)
/// Marks a name the platform library exports.
#define SENSOR_PLATFORM_API __attribute__((visibility("default")))
#else
#define SENSOR_PLATFORM_API
#endif

#endif
