#ifndef SENSORCONTROLLER_SRC_KEYCMD_TABLE_H
#define SENSORCONTROLLER_SRC_KEYCMD_TABLE_H

#include "sensorcontroller/ISensorController.h"

// Rows of the first key-command map allocation; also the room init gives the
// factory set, at every init alike, so that a row never changes its length
// (and so its files' layout) between two inits of one controller.
enum { KEY_CMD_MAP_CAPACITY = 150 };

// Number of rows of the key-command map (138).
extern const u32 KEY_CMD_ROW_COUNT;

// Zeroes p_nCapacity rows and fills the map from the top; returns the number
// of rows filled (never more than p_nCapacity).
u32 buildKeyCmdMap(keycmd* p_pKeyCmdMap, u32 p_nCapacity);

// The handler of the key's row in the catalogue, null for a key kept only
// in the store or one the catalogue does not have.
IaCmdFunc catalogueHandlerOfKey(u32 p_nKey);

#endif
