#ifndef SENSORCONTROLLER_SENSORKEYCATALOGUE_H
#define SENSORCONTROLLER_SENSORKEYCATALOGUE_H

/// \file
/// The key catalogue: every key of the key-command map, as the library
/// declares it, read-only. A host walks it to name keys, to find a key by
/// its name or by the processor command it is sent as, and to learn where a
/// set of the key goes. The entries and their order are the map's rows.
/// The catalogue is constant data, readable from any thread at any time,
/// before init and after uinit too.
/// \nolock

#include "sensorcontroller/SensorGlobals.h"
#include "sensorcontroller/platform/PlatformTypes.h"

/// The thermal sensor's channel: some of its keys take a route of their own.
enum { SENSOR_KEY_THERMAL_CHANNEL = 2 };

/// Where a set of a key goes.
enum SensorKeyRoute {
    /// Through the key's handler to the image processor (some handlers tell
    /// the video side too).
    SENSOR_ROUTE_PROCESSOR = 0,
    /// To the video side only: the processor never hears the key.
    SENSOR_ROUTE_VIDEO_ONLY = 1,
    /// Kept in the parameter store only: neither the processor nor the video
    /// side hears it.
    SENSOR_ROUTE_STORE_ONLY = 2
};

/// One key of the catalogue.
struct SensorKeyInfo {
    u32 nKey;                        ///< the key's number (KEY_BRIGHTNESS: 34)
    const char* szName;              ///< the key's constant, "KEY_BRIGHTNESS"
    u32 nCommand;                    ///< the processor command it is sent as; 0 when stored only
    const char* szHandler;           ///< the controller's handler, "doIaCmd"; "" when stored only
    SensorKeyRoute eRoute;           ///< where a set goes on every channel but the thermal one
    SensorKeyRoute eChannel2Route;   ///< where a set goes on the thermal channel (channel 2)
    bool bChannel2PastMap;           ///< on the thermal channel the key bypasses the map and its
                                     ///< outcome is not examined (the value is recorded anyway)
};

/// The number of keys in the catalogue.
/// \return the count of entries that getSensorKeyAt() answers (138).
SENSOR_API u32 getSensorKeyCount();

/// One key of the catalogue by its place, in the map's order.
/// \param p_nIndex 0 .. getSensorKeyCount() - 1.
/// \return the entry.
/// \retval nullptr when p_nIndex is past the end.
SENSOR_API const SensorKeyInfo* getSensorKeyAt(u32 p_nIndex);

/// A key by its number.
/// \param p_nKey the key, e.g. KEY_BRIGHTNESS.
/// \return the key's entry (of two with one number, the first).
/// \retval nullptr when the catalogue has no such key.
SENSOR_API const SensorKeyInfo* findSensorKey(u32 p_nKey);

/// A key by its name, in any case, with or without the leading "KEY_":
/// "KEY_BRIGHTNESS", "brightness" and "Dn_Mode" are found.
/// \param p_szName the name; may be null.
/// \return the key's entry.
/// \retval nullptr when no key has the name, or p_szName is null.
SENSOR_API const SensorKeyInfo* findSensorKeyByName(const char* p_szName);

/// The key sent to the processor as a command.
/// \param p_nCommand the processor command, e.g. 85.
/// \return the first key sent as p_nCommand (KEY_IRIS_SIZE for 85).
/// \retval nullptr when no key is sent as it, or p_nCommand is 0.
SENSOR_API const SensorKeyInfo* findSensorKeyByCommand(u32 p_nCommand);

/// Where a set of a key goes on a channel.
/// \param p_nKey the key.
/// \param p_nChannel the camera (channel) number the controller drives,
///        1-based; SENSOR_KEY_THERMAL_CHANNEL is the thermal channel.
/// \return the key's route on that channel.
/// \retval SENSOR_ROUTE_PROCESSOR for a key the catalogue does not have: the
///         controller sends such a key as a command equal to itself (and
///         refuses one whose command carries a record).
SENSOR_API SensorKeyRoute getSensorKeyRoute(u32 p_nKey, int p_nChannel);

#endif
