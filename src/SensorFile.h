#ifndef SENSORCONTROLLER_SRC_SENSORFILE_H
#define SENSORCONTROLLER_SRC_SENSORFILE_H

// The file helpers the system shares beside the exported ones
// (getFileLen, loadFromFile, saveToFile).

#include <tinyxml.h>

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

// Empties the version stamp, so that it vouches for no parameter file: the
// next init deletes them all and makes them again. 0 once the empty stamp is
// on the device (synced and renamed into place, its folder synced), else -1.
// A reset empties it before it deletes any file: a power cut between the
// deletions, whose order the flash keeps only once the folder is synced,
// would otherwise leave a stamp vouching for a mix of old and new files.
int discardVersion();

// ---------------------------------------------------------------------------
// The style from the merge to the factory set. init parses the style once:
// the merged document is fitted in place for the factory set instead of
// being printed and parsed back. Each step below is the exported function's
// work, with that function's statements (name, checks, lines), whichever
// way it is reached.

// The merged style as init keeps it from the merge to the factory set.
struct MergedStyle {
    TiXmlDocument objDoc;
    // The merged text (SysConfig::szUIStyle) is exactly objDoc's print, so
    // fitting objDoc gives what parsing the text would. Not so when the
    // merge file could not be read back whole.
    bool bIsTheText = false;
};

// initSysConf, keeping the merged style in p_pMerged when given.
int initSysConfKeeping(int p_nCameraID, const ModuleConfigure& p_objModuleConfigure, SysConfig* p_stSysConf,
                       MergedStyle* p_pMerged);

// mergeStyle, keeping the merged document in p_pMerged when given.
int mergeStyleKeeping(ModuleConfig* moduleConfig, char** ui_style, char* ui_styleDiversity, MergedStyle* p_pMerged);

// Names in the error log, one failed check each, every setting element of
// the style that is read otherwise than it says: an element with an id but
// no value (no setting), an id, value, min, max,
// step or item index that is no whole number, min above max, a value
// outside its range, a step not above 0, an id or item index given twice.
// Changes nothing; the number of findings.
struct SensorOperation;
u32 checkStyleSettings(const SensorOperation& p_op, const TiXmlElement* p_pRoot);

// getDnaStyle without the print: the document fitted in place. With a text
// the document is parsed from it first; with null the document is the style
// already parsed (empty when its text did not parse).
void fitStyleDocument(int p_channelID, const char* szStyle, TiXmlDocument& objStyleXmlDoc, bool p_bShowWDRFalg);

// getFctData; with p_pMerged holding the merged text's document, that
// document is fitted in place rather than the text parsed again.
int getFctDataFrom(int p_channelID, char* p_szStyle, MergedStyle* p_pMerged, KeyVal* p_pKeyVal, u32* p_pnKeyValNum,
                   bool p_bShowWDRFalg, u32 p_nCapacity);

#endif
