#ifndef SENSORCONTROLLER_SRC_DYNAMICCOMMANDS_H
#define SENSORCONTROLLER_SRC_DYNAMICCOMMANDS_H

// The processor's list of commands whose ranges it decides at run time
// (command 4112, a dnaCmdList), and the counts of its records, which a
// processor may claim larger than the records hold.

#include "diagnostics.h"
#include "sensorcontroller/ia_ioctrl.h"
#include "sensorcontroller/platform/PlatformTypes.h"

// Zeroes p_stList and fills it from the processor on p_nChannel. A refusal is
// reported for p_op as a failed check whose expression is p_szCallText (the
// call as the operation writes it); the list then holds what the processor
// left in it.
void fetchDynamicCmdList(const SensorOperation& p_op, int p_nChannel, const char* p_szCallText,
                         dnaCmdList& p_stList);

// The entries of the list to read: cmd_cnt, or the record's room when the
// processor claims more, which is reported for p_op.
u32 dynamicCmdCount(const SensorOperation& p_op, const dnaCmdList& p_stList);

// The items of a range to read: items_cnt, at most the record's room.
u32 rangeItemCount(const ia_dynamic_params_attr_st& p_stRange);

#endif
