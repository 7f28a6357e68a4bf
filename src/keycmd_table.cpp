#include "keycmd_table.h"

#include <string.h>

#include "KeyCatalogue.h"
#include "diagnostics.h"

// The key-command map, expanded from the key catalogue (KeyCatalogue.h):
// which processor command and which handler carry out each key, one row per
// key in the catalogue's order.

#define KEYCMD_TO_PROCESSOR(name, cmd, handler, ch2) \
    {name, cmd, &ISensorController::handler, #name, "&ISensorController::" #handler},
#define KEYCMD_TO_VIDEO(name, cmd, handler) \
    {name, cmd, &ISensorController::handler, #name, "&ISensorController::" #handler},
// Keys kept only in the parameter store: no command, no handler.
#define KEYCMD_IN_STORE(name) {name, 0, nullptr, #name, "NULL"},

namespace {

constexpr keycmd s_keyCmdTable[] = {SENSOR_KEY_CATALOGUE(KEYCMD_TO_PROCESSOR, KEYCMD_TO_VIDEO, KEYCMD_IN_STORE)};

#undef KEYCMD_TO_PROCESSOR
#undef KEYCMD_TO_VIDEO
#undef KEYCMD_IN_STORE

constexpr u32 KEY_CMD_ROWS = sizeof(s_keyCmdTable) / sizeof(s_keyCmdTable[0]);

}  // namespace

const u32 KEY_CMD_ROW_COUNT = KEY_CMD_ROWS;

IaCmdFunc catalogueHandlerOfKey(u32 p_nKey)
{
    const int nRow = catalogueRowOfKey(p_nKey);
    return nRow < 0 ? nullptr : s_keyCmdTable[nRow].func;
}

u32 buildKeyCmdMap(keycmd* p_pKeyCmdMap, u32 p_nCapacity)
{
    memset(p_pKeyCmdMap, 0, sizeof(keycmd) * p_nCapacity);
    u32 nRows = KEY_CMD_ROW_COUNT < p_nCapacity ? KEY_CMD_ROW_COUNT : p_nCapacity;
    memcpy(p_pKeyCmdMap, s_keyCmdTable, sizeof(keycmd) * nRows);
    return nRows;
}

int ISensorController::findFromKeyCmdMap(const keycmd* p_pKeyCmdMap, u32 p_nKey, keycmd& p_stKeyCmd)
{
    int nFound = -1;
    if (p_pKeyCmdMap && p_pKeyCmdMap == m_pKeyCmdMap && KEY_CMD_ROWS == m_nKeyCmdNum) {
        // The controller's own map is the catalogue's copy, row for row.
        nFound = catalogueRowOfKey(p_nKey);
    } else {
        for (u32 i = 0; p_pKeyCmdMap && i < m_nKeyCmdNum && nFound < 0; ++i)
            if (p_pKeyCmdMap[i].key == p_nKey)
                nFound = static_cast<int>(i);
    }
    if (nFound < 0) {
        SENSOR_TRACE("cand not find key-cmd while key=%d\n", p_nKey);
        return -1;
    }
    p_stKeyCmd = p_pKeyCmdMap[nFound];
    p_stKeyCmd.key = p_nKey;
    return nFound;
}
