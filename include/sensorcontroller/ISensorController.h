#ifndef SENSORCONTROLLER_ISENSORCONTROLLER_H
#define SENSORCONTROLLER_ISENSORCONTROLLER_H

// The image-sensor parameter controller of one sensor channel, and the free
// functions and globals the library exports (the globals in
// SensorGlobals.h, included here). This header alone is enough for a host.

#include <atomic>
#include <string>
#include <vector>

#include "sensorcontroller/SensorGlobals.h"
#include "sensorcontroller/ia_ioctrl.h"
#include "sensorcontroller/platform/KTMutex.h"
#include "sensorcontroller/platform/MachineInfo.h"
#include "sensorcontroller/platform/ModuleConfigure.h"
#include "sensorcontroller/platform/PlatformTypes.h"
#include "sensorcontroller/platform/SensorZoomFocusParam.h"
#include "sensorcontroller/platform/VideoStreamModule.h"

class GThread;
class TiXmlDocument;
class TiXmlElement;
class ISensorController;
struct SensorOperation;

// Passed as a capacity where the caller vouches for the room itself; the
// controller always passes the real size of its buffers.
#define SENSOR_CAPACITY_UNBOUNDED 0xFFFFFFFFu

// ---------------------------------------------------------------------------
// Keys: every setting is a numbered key with a 32-bit value.
enum {
    KEY_EMPTY1 = 10,
    KEY_EMPTY2 = 11,
    KEY_EXPOSE_MODE = 16,
    KEY_IRIS_UP = 17,
    KEY_IRIS_DOWN = 18,
    KEY_BRIGHTNESS = 34,
    KEY_MAX_SHUTTER = 49,
    KEY_FIX_SHUTTER = 50,
    KEY_MAX_GAIN = 65,
    KEY_FIX_GAIN = 66,
    KEY_IRIS_SWITCH = 80,
    KEY_IRIS_SPEED = 81,
    KEY_IRIS_POSITION = 82,
    KEY_IRIS_SIZE = 83,
    KEY_METER_AREA = 96,
    KEY_HLC_SWITCH = 112,
    KEY_HLC_STRG = 113,
    KEY_BLC_SWITCH = 128,
    KEY_BLC_MODE = 129,
    KEY_BLC_STRG = 130,
    KEY_DN_MODE = 144,
    KEY_DTN_THR = 145,
    KEY_NTD_THR = 146,
    KEY_DELAY = 147,
    KEY_DTN_H = 149,
    KEY_DTN_M = 150,
    KEY_NTD_H = 151,
    KEY_NTD_M = 152,
    KEY_DN_SENSITIVITY = 154,
    KEY_IR_SWITCH = 160,
    KEY_IR_MODE = 161,
    KEY_IR_AUTO_STRG_NEAR = 162,
    KEY_IR_MANUAL_STRG_NEAR = 163,
    KEY_IR_AUTO_STRG_MEDIUM = 164,
    KEY_IR_MANUAL_STRG_MEDIUM = 165,
    KEY_IR_AUTO_STRG_FAR = 166,
    KEY_IR_MANUAL_STRG_FAR = 167,
    KEY_WHITE_SWITCH = 170,
    KEY_WHITE_MODE = 171,
    KEY_WHITE_MANUAL_STRG = 172,
    KEY_WHITE_MANUAL_STRG_MEDIUM = 173,
    KEY_WHITE_MANUAL_STRG_FAR = 174,
    KEY_IN_OUT_SIDE = 176,
    KEY_WB_MODE = 768,
    KEY_R_GAIN = 770,
    KEY_B_GAIN = 771,
    KEY_AUTO_FOCUS_MODE = 1536,
    KEY_AUTO_FOCUS_NEAR_LIMIT = 1537,
    KEY_AUTO_FOCUS_SENSITIVITY = 1538,
    KEY_AUTO_FOCUS_ONCE = 1539,
    KEY_MF_POSITION = 1552,
    KEY_FOCUS_NEAR = 1553,
    KEY_FOCUS_FAR = 1554,
    KEY_MZ_POSITION = 1568,
    KEY_ZOOM_IN = 1569,
    KEY_ZOOM_OUT = 1570,
    KEY_MZOOM_SPEED = 1571,
    KEY_DIGITAL_ZOOM = 1584,
    KEY_LENS_RESET = 1616,
    KEY_2D_NR_SWITCH = 2304,
    KEY_2D_NR_MODE = 2305,
    KEY_2D_NR_STRG_A = 2306,
    KEY_2D_NR_STRG_M = 2307,
    KEY_3D_NR_SWITCH = 2308,
    KEY_3D_NR_MODE = 2309,
    KEY_3D_NR_STRG_A = 2312,
    KEY_3D_NR_STRG_M = 2313,
    KEY_SHARPNESS = 2321,
    KEY_SATURATION = 2337,
    KEY_CONTRAST = 2353,
    KEY_WDR_MODE = 2368,
    KEY_WDR_STRG = 2369,
    KEY_WDR_SWITCH_STATE = 2370,  // not a map key: brackets a WDR mode change for the video side
    KEY_MIRROR = 2384,
    KEY_BEAWAY = 2385,
    KEY_DEFLG_SWITCH = 2400,
    KEY_DEFLG_STRG = 2401,
    KEY_ANTI_SHAKE_SWITCH = 2416,
    KEY_ANTI_SHAKE_STRG = 2417,
    KEY_CAP_OFF_ADJ_DIRECTION = 2432,
    KEY_CAP_OFF_ADJ_STEP = 2433,
    KEY_CAP_OFF_ADJ_H_MIN = 2434,
    KEY_CAP_OFF_ADJ_H_MAX = 2435,
    KEY_CAP_OFF_ADJ_H_CUR = 2436,
    KEY_CAP_OFF_ADJ_V_MIN = 2437,
    KEY_CAP_OFF_ADJ_V_MAX = 2438,
    KEY_CAP_OFF_ADJ_V_CUR = 2439,
    KEY_SENSOR_FPS = 2497,
    KEY_FREEZE = 2512,
    KEY_GAMMA = 2528,
    KEY_DN_AF_MODE = 2560,
    KEY_SCHEME_MODE = 8000,
    KEY_SCHEME_START_HOUR = 8001,
    KEY_SCHEME_START_MIN = 8002,
    KEY_SCHEME_END_HOUR = 8003,
    KEY_SCHEME_END_MIN = 8004,
    KEY_NONE_COLOR_MODE = 8201,
    KEY_DVE_MODE = 8202,
    KEY_AUTO_TIME = 8203,
    KEY_CONTROL_FFC_MODE = 8204,
    KEY_IMAGES_ADJUST = 8205,
    KEY_IMAGES_REGULATE = 8206,
    KEY_FOCUS_SPEED_LEVEL = 8207,
    KEY_DVE_TYPE = 8208,
    KEY_AUTO_TEMPR = 8209,
    KEY_SHUTTER_ADJUST = 8211,
    KEY_BACKGROUND_ADJUST = 8212,
    KEY_TEMPERATURE_STRIP_SWITCH = 8217,
    // 8231 is IA_CMD_UI_SHUTTER_RESET (ia_ioctrl.h): a key named after its command.
    KEY_PANO_STITCH_DIST = 9000,
    KEY_PANO_SAVE = 9001,
    KEY_PANO_RESET = 9002,
    KEY_PANO_PREVIEW = 9003,
    KEY_PANO_ADJUST_EN = 9004,
    KEY_PANO_ID = 9005,
    KEY_PANO_ADJUST_EN_1 = 9101,
    KEY_PANO_YAW_1 = 9102,
    KEY_PANO_PITCH_1 = 9103,
    KEY_PANO_ROLL_1 = 9104,
    KEY_PANO_OFFSETX_1 = 9105,
    KEY_PANO_OFFSETY_1 = 9106,
    KEY_PANO_ADJUST_EN_2 = 9201,
    KEY_PANO_YAW_2 = 9202,
    KEY_PANO_PITCH_2 = 9203,
    KEY_PANO_ROLL_2 = 9204,
    KEY_PANO_OFFSETX_2 = 9205,
    KEY_PANO_OFFSETY_2 = 9206,
    KEY_PANO_ADJUST_EN_3 = 9301,
    KEY_PANO_YAW_3 = 9302,
    KEY_PANO_PITCH_3 = 9303,
    KEY_PANO_ROLL_3 = 9304,
    KEY_PANO_OFFSETX_3 = 9305,
    KEY_PANO_OFFSETY_3 = 9306,
    KEY_PANO_ADJUST_EN_4 = 9401,
    KEY_PANO_YAW_4 = 9402,
    KEY_PANO_PITCH_4 = 9403,
    KEY_PANO_ROLL_4 = 9404,
    KEY_PANO_OFFSETX_4 = 9405,
    KEY_PANO_OFFSETY_4 = 9406
};

// ---------------------------------------------------------------------------
// Records that cross the interface.

// One setting. Exactly two words: parameter files store arrays of it as they are.
struct KeyVal {
    u32 key;
    s32 value;
};
static_assert(sizeof(KeyVal) == 8, "KeyVal is exactly two 32-bit words");

// A handler: (processor command, option, pointer to the value) -> 0 on success.
typedef int (ISensorController::*IaCmdFunc)(u32 p_nKey, u32 p_nDir, void* p_pVal);

enum { KEYCMD_KEY_NAME_SIZE = 32, KEYCMD_FUNC_NAME_SIZE = 64 };

// One row of the key-command map.
struct keycmd {
    u32 key;
    u32 ia_cmd;  // 0 in rows without a handler
    IaCmdFunc func;  // null in rows without a handler
    char key_name[KEYCMD_KEY_NAME_SIZE];
    char func_name[KEYCMD_FUNC_NAME_SIZE];  // "&ISensorController::doIaCmd", or "NULL"
};

enum {
    MODULE_RESERVED1_SIZE = 32,
    MODULE_RESERVED2_SIZE = 10,
    MODULE_PARAMETERS_SIZE = 256,
    MODULE_DETAIL_SIZE = 512
};

// The library's copy of the host's module configuration.
struct ModuleConfig {
    s32 nModuleId;
    char szReserved1[MODULE_RESERVED1_SIZE];
    char szReserved2[MODULE_RESERVED2_SIZE];
    char szParameters[MODULE_PARAMETERS_SIZE];
    char szDetail[MODULE_DETAIL_SIZE];
};

// One entry of the UI language table.
struct LanguageConf {
    s32 nLanguageId;
    char* szLanguageFile;  // owned (C allocator) or null
    char* szCommonFile;    // owned (C allocator) or null
};

// The system configuration of one channel.
struct SysConfig {
    ModuleConfig moduleConfig;
    u32 nSchemeSum;  // user schemes 0 .. nSchemeSum-1; the factory row is nSchemeSum
    u32 nLanguageSum;
    LanguageConf* pstLanguage;
    char* szUIStyle;  // owned merged style text (C allocator)
    s32 nDeviceType;
};

// Bits of ISensorController::m_nFlags.
enum {
    initialising_flag = 0x01,
    uninitialising_flag = 0x02,
    initialised_flag = 0x04,
    resetting_flag = 0x08,
    restoring_flag = 0x10,
    switching_flag = 0x20
};

// ---------------------------------------------------------------------------
// The controller of one sensor channel.
class SENSOR_API ISensorController {
public:
    ISensorController();
    ~ISensorController();
    ISensorController(const ISensorController&) = delete;
    ISensorController& operator=(const ISensorController&) = delete;

    // Object and status
    void setChannelID(int p_nChannelID);
    int getSensorType();
    int getSensorStatus();
    void printDebugMsg();

    // Lifecycle
    bool init(const ModuleConfigure& p_objModuleConfigure);
    void uinit();
    bool resetParameters();

    // Key-command map
    int findFromKeyCmdMap(const keycmd* p_pKeyCmdMap, u32 p_nKey, keycmd& p_stKeyCmd);

    // Parameter store
    int setKeyValToCache(u32 p_nScheme, u32 p_nKey, u32 p_nValue, bool p_bForce);
    int getKeyValFromCache(u32 p_nScheme, u32 p_nKey, u32& p_nValue);
    bool isKeyValSame(const KeyVal& p_stKeyVal);
    int paramCheck();
    int flush();

    // Applying settings. The result is 0 when every record was handled;
    // otherwise the list stops at the first record that failed or was
    // refused, and the result is minus its key as the host wrote it (-34 for
    // key 34, 5 for key -5), or INT_MIN for the keys 0 and -2147483648,
    // whose negation is no nonzero int: a failure is never 0. A key that
    // the map does not know is sent as its own command, unless that command
    // carries one of the records of ia_ioctrl.h (the version text, the
    // sensor check, the dynamic command list): one value cannot stand for a
    // record, so such a key is refused.
    int setParameters(KeyVal* p_pKeyval, u32 p_nKeyValNum, bool p_bSave);
    int setParameters(const std::string& p_Parameters, bool p_bSave);
    int setParameter(int p_nKey, int p_nVal, bool p_bSave);

    // Reading settings. A key the current row lacks is read from the
    // processor as one word, unless its command carries one of the records
    // of ia_ioctrl.h (day/night thresholds and times, version text, sensor
    // check, dynamic command list): then the read is refused (false) and
    // getParameters leaves the key out.
    bool getParameter(int p_nKey, int& p_nVal);
    bool getParameters(const std::string& p_strIds, std::string& out);
    bool parseSensorParameter(const std::string& p_strIds, std::vector<std::string>& ids);
    bool getAllParameters(std::string& out);
    bool getSensorParamRange(int p_nCmd, int& p_nDefault, std::string& p_strParamRange);
    bool getCmdExecStatus(int p_nCmd, int& p_nStatus);
    int SensorCheck(std::string& p_strIds);

    // Schemes and the sensor thread
    int switch_to(int p_nScheme, bool p_bApplyAll = false);
    bool setParamScheme(int p_nScheme);
    bool getParamScheme(int& p_nScheme);
    bool setParamMode(int p_nMode);
    bool getParamMode(int& p_nMode);
    int judgeCurScheme(int& nScheme, int& nSchedule);
    int LPR_switch_to(int p_nScheme);
    int sensorThread();
    bool getDNState(int& p_nState);

    // Restore
    int restore(int p_nKey);
    bool restoreAeMode();
    bool resetToLastParameters();

    // Handlers
    int doIaCmd(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doIaCmd_User(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doIaCmd_PanoTuning(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doImageAdjust(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doHwdr(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doDIS(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doDNThr(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doDNTime(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doMirror(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doBeaway(u32 p_nKey, u32 p_nDir, void* p_pVal);

    // Video side
    int notifyToVideo(int key, int value);
    void setVideoStreamModule(const VideoStreamModule* p_pVideoStreamModule);

    // Show flags
    void setShowWDRFalg(bool p_bShow);
    bool getShowWDRFalg(bool& p_bShow);
    void setShowBeawayFalg(bool p_bShow);
    bool getShowBeawayFalg(bool& p_bShow);

    // Lens, iris and light controls
    bool focusFar();
    bool focusNear();
    bool irisUp();
    bool irisDown();
    bool zoomIn();
    bool zoomOut();
    bool setZoomValue(int p_nValue);
    bool getZoomValue(int& p_nPosition, int& p_nRatio);
    bool setFocusValue(int p_nValue);
    bool getFocusValue(int& p_nValue);
    bool setFocusMode(int p_nMode);
    bool getFocusMode(int& p_nMode);
    bool setPTZRunState(int p_nState);
    bool getAFStatistic(unsigned& p_nValue);
    bool getWDR(int& p_nValue);
    bool getIRSwitch(int& p_nValue);
    bool getWhiteSwitch(int& p_nValue);
    bool getWhiteMode(int& p_nValue);
    bool getIrisValue(int& p_nValue);
    bool setIrisValue(int p_nValue);
    bool getCameraVerInf(std::string& p_strVersion);
    bool setIRSwitch(int p_nValue);
    bool setWhiteSwitch(int p_nValue);
    bool setWhiteMode(int p_nValue);
    bool setDNMode(int p_nValue);
    bool getDNMode(int& p_nValue);
    bool setMirrorMode(int p_nValue);
    bool getMirrorValue(int& p_nValue);
    bool getBeaway(int& p_nValue);
    int getSensorZoomFocusParam(SensorZoomFocusParam& p_objParam);
    int setSensorZoomFocusParam(SensorZoomFocusParam& p_objParam);

    // Shutter controls
    bool getShutterValue(int& index);
    bool setShutterValue(int index);
    bool shutterUp();
    bool shutterDown();

    // UI description files
    std::string getUIStyleFile();
    std::string getUILanguageFile(int p_nLanguageId);
    std::string getUICommonFile(int p_nLanguageId);

private:
    friend class ISensorControllerTestAccess;  // white-box reads in the project's own tests

    // The start that switch_to and LPR_switch_to share: false (reported) when
    // there is no such row; else the switch is marked and the scheme made current.
    bool beginSchemeSwitch(int p_nScheme);

    // Named steps of the long operations (init, applying a list, the sensor
    // thread's pass), kept inside the library. A step that prints takes the
    // operation it belongs to, whose name its statements carry.
    SENSOR_LOCAL void allocateRows(const SensorOperation& p_op);
    SENSOR_LOCAL void discardFilesOfAnotherLayout(const SensorOperation& p_op);
    SENSOR_LOCAL void loadSchemeFiles();
    SENSOR_LOCAL void createSchemeFile(u32 p_nScheme, char* p_szFileName);
    SENSOR_LOCAL int applyRecord(const SensorOperation& p_op, KeyVal* p_pKeyval, u32 i);
    SENSOR_LOCAL void followSchemeMode(s32 p_nMode);
    SENSOR_LOCAL bool sendsDayNightKey(const KeyVal& p_stKeyVal);
    SENSOR_LOCAL int sendRecord(const SensorOperation& p_op, KeyVal* p_pKeyval, u32 i);
    SENSOR_LOCAL void recordApplied(const SensorOperation& p_op, const KeyVal* p_pKeyval, u32 i);
    SENSOR_LOCAL void autoSwitch(const SensorOperation& p_op, int p_nScheme, bool p_bApplyAll);
    SENSOR_LOCAL void followDayNight(const SensorOperation& p_op);
    SENSOR_LOCAL void followSchedule(const SensorOperation& p_op);
    SENSOR_LOCAL void followLprSchedule(const SensorOperation& p_op);

    SysConfig m_stSysConf;
    s32 m_nCameraID;
    KTMutex m_objMutex;
    GThread* m_pSensorThread;
    s32 m_nLastScheme;
    s32 m_nCurScheme;
    s32 m_nParamMode;
    KeyVal** m_ppUserKeyVal;
    KeyVal* m_pstKeyValTmp;
    KeyVal* m_pFctKeyVal;
    u32 m_nKeyValSum;
    KeyVal* m_pstKeyValLPR;
    keycmd* m_pKeyCmdMap;
    u32 m_nVersion;
    const VideoStreamModule* m_pVideoStreamModule;
    MachineInfo m_objMachineInfo;
    std::atomic<u32> m_nFlags;
    u32 m_nKeyCmdNum;
    s32 m_nLastSchedule;
    bool m_bLPRMode;
    // The two show flags and the lens lock change only under m_objMutex, so a
    // locked operation sees one value throughout; they are atomic because
    // unlocked readers (the flag getters, the direct lens controls) race with
    // those writes.
    std::atomic<bool> m_bShowWDRFalg;
    bool m_bScheduleMode;
    bool m_bDayNightMode;
    SensorZoomFocusParam m_objZoomFocusParam;  // the host's record, handed back whole
    std::atomic<bool> m_bLensLocked;           // its lock, as doIaCmd reads it
};

// ---------------------------------------------------------------------------
// Exported free functions

// Whole files
SENSOR_API INT64 getFileLen(const char* file_name);
SENSOR_API int loadFromFile(const char* file_name, char* data, INT64 file_len);
SENSOR_API int saveToFile(char* file_name, char* data, INT64 file_len);

// Parameter files and the version stamp
SENSOR_API int keyValFromFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValNum);
SENSOR_API int keyValToFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValSum);
SENSOR_API int getVersion(u32* version);
SENSOR_API int setVersion(u32 version);

// System configuration
SENSOR_API int initSysConf(int p_nCameraID, const ModuleConfigure& p_objModuleConfigure, SysConfig* p_stSysConf);
SENSOR_API void uinitSysConf(SysConfig* p_stSysConf);

// Key-value text and correction. The parser writes at most p_nCapacity records.
SENSOR_API void keyval_str2st(const std::string& text, KeyVal* list, u32* count,
                              u32 p_nCapacity = SENSOR_CAPACITY_UNBOUNDED);
SENSOR_API void keyval_st2str(std::string& text, KeyVal* list, u32 count);
SENSOR_API int keyval_correct(int p_nChannel_id, KeyVal* p_pKeyval, u32 p_nKeyValNum);

// Detail fields "(key=value)". The text lookup writes at most p_nValueSize - 1
// characters and no terminator (the caller passes a zero-filled buffer).
SENSOR_API int getDetailFieldTou32(const char* detail, const char* key, u32* value);
SENSOR_API int getDetailFieldToStr(const char* detail, const char* key, char* value, u32 p_nValueSize = 10);

// Style merge
SENSOR_API int mergeStyle(ModuleConfig* moduleConfig, char** ui_style, char* ui_styleDiversity);
SENSOR_API int updateStyleTab(TiXmlDocument* doc_style, const char* oper, const char* tab_key,
                              const TiXmlElement* new_tab);

// Dynamic parameter style
SENSOR_API int getDnaStyle(int p_channelID, const char* szStyle, std::string& out, bool p_bShowWDRFalg);
SENSOR_API int doDnaStyle(TiXmlElement* element, int cmd, const ia_dynamic_params_attr_st* range);
SENSOR_API int getDnaValbyCmdId(TiXmlElement* element, int cmd, int& value);
SENSOR_API int getNodebyCmdId(TiXmlElement* element, int cmd, TiXmlElement*& node);
SENSOR_API int DeleteNode(TiXmlElement* root, TiXmlElement* node);
SENSOR_API int ModifyNodebyCmdId(TiXmlElement* element, int cmd);

// Factory defaults from the style; at most p_nCapacity records are written.
SENSOR_API int getFctData(int p_channelID, char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum,
                          bool p_bShowWDRFalg, u32 p_nCapacity = SENSOR_CAPACITY_UNBOUNDED);
SENSOR_API int style2KeyVal(TiXmlElement* element, KeyVal* p_pKeyVal, u32* p_pnKeyValNum,
                            u32 p_nCapacity = SENSOR_CAPACITY_UNBOUNDED);

// The process-wide Beaway show flag
SENSOR_API void setshowBeawayFalg(bool p_bShow);
SENSOR_API bool getshowBeawayFalg();

#endif
