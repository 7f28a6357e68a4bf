#ifndef SENSORCONTROLLER_SRC_SENSORFILE_H
#define SENSORCONTROLLER_SRC_SENSORFILE_H

// The file helpers the system shares beside the exported ones
// (getFileLen, loadFromFile, saveToFile).

#include "sensorcontroller/ISensorController.h"

// Reads a whole text file into a fresh zeroed block of the C allocator, one
// byte longer than the file, so that the text is always terminated. A file
// that cannot be sized, or is too long for one read, gives an empty block.
// p_nResult gets loadFromFile's result (-1 when there is no block). Null only
// when the allocation fails; the caller frees the block.
char* loadTextBlock(const char* p_szFileName, int& p_nResult);

// true when the file holds exactly these records as a parameter file holds
// them (open, one read, close); a save that would write the same bytes need
// not wear the flash. false for a row longer than a row can be.
bool fileHoldsRecords(const char* p_szFileName, const KeyVal* p_pKeyVal, u32 p_nKeyValSum);

#endif
