#ifndef SENSORCTL_KEYTABLE_H
#define SENSORCTL_KEYTABLE_H

// The keys of the controller's key-command map, by name, and the processor
// command each one is sent as. The names are the header's own constants,
// so a key that the header renames or drops stops the build here.

#include <string>
#include <vector>

#include "sensorcontroller/ISensorController.h"

namespace sensorctl {

struct MapKey {
    u32 key;
    const char* constant;  // "KEY_BRIGHTNESS"
    u32 command;           // 0: kept in the scheme rows only, never sent
};

// Every key of the map, in the map's order.
const std::vector<MapKey>& mapKeys();

// The key, or null when the map has no such key.
const MapKey* findMapKey(u32 key);

// The key sent as this processor command, or null.
const MapKey* findMapKeyByCommand(u32 command);

// The name people type: the constant in lower case without "KEY_"
// ("brightness", "dn_mode"; "ia_cmd_ui_shutter_reset").
std::string shortName(const MapKey& key);

}  // namespace sensorctl

#endif
