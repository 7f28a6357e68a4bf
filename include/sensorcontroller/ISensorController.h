#ifndef SENSORCONTROLLER_ISENSORCONTROLLER_H
#define SENSORCONTROLLER_ISENSORCONTROLLER_H

/// \file
/// The image-sensor parameter controller of one sensor channel, and the free
/// functions and globals the library exports (the globals in
/// SensorGlobals.h, included here). This header alone is enough for a host.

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
struct MergedStyle;

/// Passed as a capacity where the caller vouches for the room itself; the
/// controller always passes the real size of its buffers.
#define SENSOR_CAPACITY_UNBOUNDED 0xFFFFFFFFu

// ---------------------------------------------------------------------------
/// Keys: every setting is a numbered key with a 32-bit value.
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
    KEY_WDR_SWITCH_STATE = 2370,  ///< not a map key: brackets a WDR mode change for the video side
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

/// One setting. Exactly two words: parameter files store arrays of it as they are.
struct KeyVal {
    u32 key;    ///< the setting's key (KEY_*)
    s32 value;  ///< its value
};
static_assert(sizeof(KeyVal) == 8, "KeyVal is exactly two 32-bit words");

/// A handler: (processor command, option, pointer to the value) -> 0 on success.
typedef int (ISensorController::*IaCmdFunc)(u32 p_nKey, u32 p_nDir, void* p_pVal);

enum { KEYCMD_KEY_NAME_SIZE = 32, KEYCMD_FUNC_NAME_SIZE = 64 };

/// One row of the key-command map (a table of data inside the library; the
/// controller holds its copy between init and uinit).
struct keycmd {
    u32 key;                              ///< the key the row carries out
    u32 ia_cmd;                           ///< the processor command; 0 in rows without a handler
    IaCmdFunc func;                       ///< null in rows without a handler
    char key_name[KEYCMD_KEY_NAME_SIZE];  ///< the key's constant, "KEY_BRIGHTNESS"
    char func_name[KEYCMD_FUNC_NAME_SIZE];  ///< "&ISensorController::doIaCmd", or "NULL"
};

enum {
    MODULE_RESERVED1_SIZE = 32,
    MODULE_RESERVED2_SIZE = 10,
    MODULE_PARAMETERS_SIZE = 256,
    MODULE_DETAIL_SIZE = 512
};

/// The library's copy of the host's module configuration; texts are cut to
/// their fields and always terminated.
struct ModuleConfig {
    s32 nModuleId;                              ///< the module's id
    char szReserved1[MODULE_RESERVED1_SIZE];    ///< reserved, empty
    char szReserved2[MODULE_RESERVED2_SIZE];    ///< reserved, empty
    char szParameters[MODULE_PARAMETERS_SIZE];  ///< the module's parameters text
    char szDetail[MODULE_DETAIL_SIZE];          ///< the module's detail fields "(key=value)..."
};

/// One entry of the UI language table.
struct LanguageConf {
    s32 nLanguageId;       ///< the language's id
    char* szLanguageFile;  ///< owned (C allocator) or null
    char* szCommonFile;    ///< owned (C allocator) or null
};

/// The system configuration of one channel, filled by initSysConf and
/// released by uinitSysConf.
struct SysConfig {
    ModuleConfig moduleConfig;  ///< the copy of the host's module configuration
    u32 nSchemeSum;  ///< user schemes 0 .. nSchemeSum-1; the factory row is nSchemeSum
    u32 nLanguageSum;           ///< entries of pstLanguage
    LanguageConf* pstLanguage;  ///< owned table of nLanguageSum entries (C allocator), or null
    char* szUIStyle;            ///< owned merged style text (C allocator)
    s32 nDeviceType;            ///< the machine's device type (DeviceType)
};

/// Bits of ISensorController::m_nFlags.
enum {
    initialising_flag = 0x01,
    uninitialising_flag = 0x02,
    initialised_flag = 0x04,
    resetting_flag = 0x08,
    restoring_flag = 0x10,
    switching_flag = 0x20
};

// ---------------------------------------------------------------------------
/// The controller of one sensor channel.
///
/// Lifecycle. Construct, setChannelID, setVideoStreamModule, init; then the
/// operations below from any host thread; uinit, then destroy, at the end.
/// init, uinit and the set-up calls take no lock: the host calls them while no
/// other of its threads uses this controller.
///
/// Threads and the lock. init starts the controller's worker thread
/// ("SensorThread"), which runs a scheme pass every second. Each controller
/// has one mutex. An operation marked "Locks" holds it for its whole
/// run, so it is serialised with the other locked operations and with the
/// worker's pass; the others take none and may run beside them. The mutex is
/// not recursive: code that runs under it (a handler, the video module's
/// notifySensorParam, which the apply path calls with the mutex held) must not
/// call a locked operation of the same controller, or the thread deadlocks.
/// Debug builds and builds with the test suite make the mutex error-checking,
/// so such a call is reported and aborts instead of hanging.
///
/// Results. An int operation returns 0 (KTS_SUCCESS) on success, a bool one
/// true, unless it says otherwise. An output argument is written only on
/// success unless it says otherwise. Failures are reported through the
/// library's diagnostics (the debug sign file and the error log).
///
/// Ownership. The controller copies what a host passes, except the video
/// module, which it borrows (setVideoStreamModule).
class SENSOR_API ISensorController {
public:
    /// Members set, machine information read, the worker thread made but not
    /// started.
    ISensorController();
    /// Stops the worker thread and deletes it; the rows and the map are
    /// released by uinit, which the host calls first.
    ~ISensorController();
    ISensorController(const ISensorController&) = delete;             ///< not copyable
    ISensorController& operator=(const ISensorController&) = delete;  ///< not copyable

    // --- Object and status

    /// The sensor channel, from 1; the processor channel is one below. On a
    /// double-sensor thermal device the controller drives channel 2 whatever
    /// the host gives. Before init.
    void setChannelID(int p_nChannelID);
    /// The module id of the configuration init was given.
    /// \return the module id; 0 before any init.
    int getSensorType();
    /// Whether the channel runs.
    /// \retval 1 between init and uinit
    /// \retval 0 otherwise
    int getSensorStatus();
    /// Does nothing; kept for hosts that call it.
    void printDebugMsg();

    // --- Lifecycle

    /// Starts the channel: system configuration and the merged UI style, the
    /// factory set, one row per user scheme, the parameter files (files of
    /// another layout discarded, missing ones made from the factory set, with
    /// scheme mode 0 but on the LPR variant),
    /// the key-command map, scheme 0 applied unless a scheme mode is on, one
    /// scheme pass on the caller's thread, the worker thread started, and
    /// whether WDR and Beaway are offered, from the video module's streams.
    /// Call once; again only after uinit. The module configuration is copied.
    /// \return true: every failed step is reported and init goes on.
    bool init(const ModuleConfigure& p_objModuleConfigure);
    /// Stops the worker thread, then releases the rows, scratch rows and map.
    /// The module copy stays (resetParameters starts again from it). Nothing
    /// happens unless initialised.
    void uinit();
    /// Back to factory settings: the factory row applied, every parameter
    /// file deleted, then uinit and init again (also when the reset fails).
    /// \retval true every scheme's parameter file was deleted and made again
    ///         from the factory set.
    /// \retval false (reported) before init; or a scheme's parameter file could
    ///         not be deleted (a folder that cannot be written: init reads it
    ///         again, so nothing was reset) or made again.
    /// \locks Throughout.
    bool resetParameters();

    // --- Key-command map

    /// The row of a key in a map, copied into p_stKeyCmd.
    /// \return the index of p_nKey's row in p_pKeyCmdMap.
    /// \retval -1 (traced, p_stKeyCmd untouched) when the map lacks it.
    /// \nolock
    int findFromKeyCmdMap(const keycmd* p_pKeyCmdMap, u32 p_nKey, keycmd& p_stKeyCmd);

    // --- Parameter store
    // No lock: for code that holds the mutex or runs inside init. Rows are
    // 0 .. nSchemeSum - 1 (user schemes) and nSchemeSum (the factory row).

    /// Records a value in a scheme's row.
    /// \return the record's index.
    /// \retval -1 when the row lacks the key.
    /// \retval -2 when there is no such row or, without p_bForce, the row is
    ///         the factory row.
    /// \nolock
    int setKeyValToCache(u32 p_nScheme, u32 p_nKey, u32 p_nValue, bool p_bForce);
    /// A scheme row's value of a key, in p_nValue.
    /// \return the record's index.
    /// \retval -1 when there is no such row or key.
    /// \nolock
    int getKeyValFromCache(u32 p_nScheme, u32 p_nKey, u32& p_nValue);
    /// Whether the current row (during a switch, the row being left) holds
    /// this value for the key.
    /// \return true when it does.
    /// \nolock
    bool isKeyValSame(const KeyVal& p_stKeyVal);
    /// The current row's time window.
    /// \retval 0 when its start lies before its end, both at most 24:00.
    /// \retval 505 start past the day.
    /// \retval 506 end past the day.
    /// \retval 507 no time inside.
    /// \retval -1 (reported) without a current row.
    /// \nolock
    int paramCheck();
    /// Saves the current user scheme's row to its parameter file.
    /// \retval 0 when saved, and on the factory row, which has none.
    /// \retval 505..507 as paramCheck, nothing written.
    /// \retval -1 when the file could not be replaced whole (the old one stays).
    /// \locks
    int flush();

    // --- Applying settings
    //
    // The result is 0 when every record was handled; otherwise the list
    // stops at the first record that failed or was refused, and the result
    // is minus its key as the host wrote it (-34 for key 34, 5 for key -5),
    // or INT_MIN for the keys 0 and -2147483648, whose negation is no nonzero
    // int: a failure is never 0. Records before it stay applied (and
    // recorded). A key that the map does not know is sent as its own
    // command, unless that command carries one of the records of ia_ioctrl.h
    // (the version text, the sensor check, the dynamic command list): one
    // value cannot stand for a record, so such a key is refused. With
    // p_bSave, a record whose value the current row holds already is skipped
    // and each applied value is recorded in the current row (never in the
    // factory row).

    /// The library's own form, for code that holds the mutex (scheme
    /// switches, restores, resets) or runs inside init. Handlers may rewrite a
    /// value in the list (0 for a feature that is not offered).
    /// \retval 0 when every record was handled.
    /// \return otherwise minus the key of the first record that failed or was
    ///         refused, as the host wrote it (-34 for key 34, 5 for key -5), or
    ///         INT_MIN for the keys 0 and -2147483648: a failure is never 0.
    /// \retval -1 (reported) before init or for a null list of records.
    /// \nolock
    int setParameters(KeyVal* p_pKeyval, u32 p_nKeyValNum, bool p_bSave);
    /// The text form "(key,value)(key,value)...", at most one row of pairs
    /// (the rest reported and left out).
    /// \return as setParameters(KeyVal*, u32, bool).
    /// \locks
    int setParameters(const std::string& p_Parameters, bool p_bSave);
    /// One setting.
    /// \return as setParameters(KeyVal*, u32, bool).
    /// \locks
    int setParameter(int p_nKey, int p_nVal, bool p_bSave);

    // --- Reading settings

    /// The current row's value; for a key it lacks, -1 for the infrared lamp
    /// settings, else the processor's word.
    /// \retval false (reported) when the processor refuses, or when the key's
    ///         command carries one of the records of ia_ioctrl.h (day/night
    ///         thresholds and times, version text, sensor check, dynamic
    ///         command list): no one-word value to read.
    /// \locks
    bool getParameter(int p_nKey, int& p_nVal);
    /// The id list "(k1,k2,...)" answered in out, replaced, as "(k,v)" pairs
    /// for the keys getParameter reads (the others left out).
    /// \retval false (out untouched) when the list does not parse.
    /// \par Lock
    /// Holds the controller's mutex once per key, so the pairs may come from
    /// different moments.
    bool getParameters(const std::string& p_strIds, std::string& out);
    /// Appends the numbers of an id list to ids as texts.
    /// \retval false (ids untouched) unless the text is one parenthesised,
    ///         comma-separated list of decimal ints.
    /// \nolock
    bool parseSensorParameter(const std::string& p_strIds, std::vector<std::string>& ids);
    /// Appends the whole current row to out as "(k,v)" pairs, first corrected
    /// into the processor's run-time ranges (the row keeps the corrected
    /// values).
    /// \retval false (reported) before init.
    /// \locks
    bool getAllParameters(std::string& out);
    /// For max shutter (49), fix shutter (50), iris position (82) and focus
    /// near limit (1537) while the processor lists them among its run-time
    /// ranges: the default in p_nDefault and the allowed values appended to
    /// p_strParamRange, separated by blanks.
    /// \retval true also for a range that is no value list, both arguments
    ///         untouched.
    /// \retval false when the command has no run-time range.
    /// \nolock
    bool getSensorParamRange(int p_nCmd, int& p_nDefault, std::string& p_strParamRange);
    /// The processor's execution status of a command, in p_nStatus.
    /// \nolock
    bool getCmdExecStatus(int p_nCmd, int& p_nStatus);
    /// The raw sensor check "(register,operation,value)": operation 2 reads
    /// the register into p_strIds (replaced by the decimal answer), any other
    /// writes value.
    /// \return the processor's result.
    /// \retval -1, nothing sent, for a text without three numbers.
    /// \nolock
    int SensorCheck(std::string& p_strIds);

    // --- Schemes and the worker thread

    /// Makes a scheme (0 .. nSchemeSum, the last the factory row) current and
    /// applies its row: the records that differ from the scheme left, or with
    /// p_bApplyAll every record, unrecorded. For code that holds the mutex; a
    /// host uses setParamScheme.
    /// \retval -1 (reported) before init or past the factory row.
    /// \nolock
    int switch_to(int p_nScheme, bool p_bApplyAll = false);
    /// The host's switch: waits (5 s at most) for a running reset, restore or
    /// switch to end, then switch_to.
    /// \retval false (reported) past the factory row or when the wait runs out.
    /// \locks
    bool setParamScheme(int p_nScheme);
    /// The current scheme, in p_nScheme: -1 before the first switch.
    /// \locks
    bool getParamScheme(int& p_nScheme);
    /// Automatic switching on (1) or off (0); another value is reported and
    /// taken all the same. Waits as setParamScheme.
    /// \locks
    bool setParamMode(int p_nMode);
    /// Automatic switching, in p_nMode: 1 on, 0 off.
    /// \locks
    bool getParamMode(int& p_nMode);
    /// The lowest user scheme whose window holds the local time, with
    /// nSchedule 1; scheme 0 with nSchedule 0 outside every window.
    /// \return 0, always.
    /// \nolock
    int judgeCurScheme(int& nScheme, int& nSchedule);
    /// The LPR variant's switch outside the windows: the row applied whole
    /// with day/night mode 0, nothing recorded.
    /// \retval -1 as switch_to.
    /// \nolock
    int LPR_switch_to(int p_nScheme);
    /// One pass of the worker thread: a second's wait (none during a reset),
    /// then, under the mutex, a switch when the scheme mode asks for one. The
    /// wait for the mutex is bounded (a second), and the pass gives up once a
    /// reset or uinit has begun. The worker thread's body; init runs one pass
    /// on its caller's thread.
    /// \return 0, always.
    int sensorThread();
    /// The processor's day/night state, in p_nState: 0 for day.
    /// \nolock
    bool getDNState(int& p_nState);

    // --- Restore

    /// Applies the current row's value of one key again, unrecorded.
    /// \return the apply result.
    /// \retval -1 (reported) when the row lacks the key.
    /// \locks
    int restore(int p_nKey);
    /// restore of the focus mode, then of the exposure mode.
    /// \return true when both succeed.
    /// \par Lock
    /// Holds the controller's mutex once per key.
    bool restoreAeMode();
    /// Applies the current user scheme's parameter file and records it.
    /// \retval true at once on the factory row.
    /// \retval false, nothing applied, when the file is shorter than the row
    ///         or cannot be read whole, or false when a record fails.
    /// \locks
    bool resetToLastParameters();

    // --- Handlers
    //
    // The key-command map's handlers: (processor command, option, pointer
    // to the value or record) -> 0, or the processor's or video module's
    // result. They keep no state and take no lock; on the apply path the
    // caller holds the mutex, so their notifications reach the video module
    // under it.

    /// Sends the command on processor channel (channel - 1). While the host's
    /// lens lock is on, focus and zoom commands (1536 to 1616) are held back.
    /// Any thread: the direct controls call it without the lock.
    /// \return the processor's result; 0 for a command held back.
    int doIaCmd(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// doIaCmd, held back while a scheme is applied whole (init, reset,
    /// restore, switch): one-shot actions.
    /// \return as doIaCmd; 0 while held back.
    int doIaCmd_User(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// The video module alone hears panorama tuning.
    /// \return 0, always.
    int doIaCmd_PanoTuning(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// The processor, then the video module.
    /// \return the video module's result.
    int doImageAdjust(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// WDR mode: the video module is told around the processor's change. Not
    /// offered (setShowWDRFalg): the value becomes 0 and nobody is told.
    /// \return the video module's result; 0 when not offered.
    int doHwdr(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// The video module, then the processor.
    /// \return the processor's result.
    int doDIS(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// Day/night thresholds and sensitivity as one dn_thr_st, the other
    /// fields from the current row.
    /// \return the processor's result; a refusal gives 0 during a restore.
    int doDNThr(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// Day/night times as one dn_time_st, the other fields from the current row.
    /// \return the processor's result.
    int doDNTime(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// The mirror, with values 1 and 2 swapped while Beaway is on, to the video
    /// module and the processor; the row keeps the host's value.
    int doMirror(u32 p_nKey, u32 p_nDir, void* p_pVal);
    /// Beaway: the video module hears the mirror as Beaway turns it and
    /// Beaway, the processor Beaway only. Not offered (the process-wide flag):
    /// the value becomes 0 and nobody is told.
    int doBeaway(u32 p_nKey, u32 p_nDir, void* p_pVal);

    // --- Video side

    /// Tells the video module (on video channel 1 for a double-sensor thermal
    /// device). On the apply path the mutex is held.
    /// \return the video module's result; 0 without one.
    int notifyToVideo(int key, int value);
    /// The host's video module, borrowed, or null. It must outlive its use
    /// (until uinit), and its notifySensorParam runs with this controller's
    /// mutex held: it must not call back into this controller. Before init.
    void setVideoStreamModule(const VideoStreamModule* p_pVideoStreamModule);

    // --- Show flags: whether WDR (this channel) and Beaway (the process,
    // every controller) are offered. init sets both from the streams; while
    // one is off, its setting is recorded as 0 and nobody is told.

    /// Whether WDR is offered on this channel.
    /// \locks
    void setShowWDRFalg(bool p_bShow);
    /// Whether WDR is offered on this channel, in p_bShow.
    /// \nolock
    bool getShowWDRFalg(bool& p_bShow);
    /// setshowBeawayFalg. Any thread.
    /// \nolock
    void setShowBeawayFalg(bool p_bShow);
    /// getshowBeawayFalg, in p_bShow. Any thread.
    /// \nolock
    bool getShowBeawayFalg(bool& p_bShow);

    // --- Lens, iris and light controls
    //
    // Lens, iris and read-out commands go to the processor at once through
    // doIaCmd, unrecorded and without the lock. While the host's lens lock is
    // on (setSensorZoomFocusParam) focus and zoom are held back: a setter
    // gives true, a getter true with its argument unchanged. Lamps,
    // white-light mode, day/night mode and the mirror go through setParameter
    // (so they lock) and are recorded in the current scheme.

    /// Manual focus mode, then one step further.
    /// \return the step's result.
    bool focusFar();
    /// Manual focus mode, then one step nearer.
    /// \return the step's result.
    bool focusNear();
    /// Exposure mode 3 (iris by hand), then one step open.
    /// \retval false when either fails.
    bool irisUp();
    /// Exposure mode 3 (iris by hand), then one step closed.
    /// \retval false when either fails.
    bool irisDown();
    /// One zoom step in.
    bool zoomIn();
    /// One zoom step out.
    bool zoomOut();
    /// The zoom motor position.
    bool setZoomValue(int p_nValue);
    /// The zoom motor position, and the zoom ratio in thousandths (1000 is 1x)
    /// worked out from it; past the ratio table the ratio is left as it was.
    bool getZoomValue(int& p_nPosition, int& p_nRatio);
    /// The focus motor position.
    bool setFocusValue(int p_nValue);
    /// The focus motor position, in p_nValue.
    bool getFocusValue(int& p_nValue);
    /// The focus mode (KEY_AUTO_FOCUS_MODE).
    bool setFocusMode(int p_nMode);
    /// The focus mode (KEY_AUTO_FOCUS_MODE), in p_nMode.
    bool getFocusMode(int& p_nMode);
    /// Tells the processor whether pan and tilt are moving.
    bool setPTZRunState(int p_nState);
    /// The processor's focus statistic.
    bool getAFStatistic(unsigned& p_nValue);
    /// The processor's WDR mode.
    bool getWDR(int& p_nValue);
    /// The processor's infrared switch.
    bool getIRSwitch(int& p_nValue);
    /// The processor's white-light switch.
    bool getWhiteSwitch(int& p_nValue);
    /// The processor's white-light mode.
    bool getWhiteMode(int& p_nValue);
    /// The processor's iris position.
    bool getIrisValue(int& p_nValue);
    /// Exposure mode 3, then the iris position: below 256 raised to 256,
    /// above 25600 fully open.
    bool setIrisValue(int p_nValue);
    /// The processor's version text, at most IA_CAMERA_VERSION_SIZE characters.
    bool getCameraVerInf(std::string& p_strVersion);
    /// The infrared lamp: switching it on first switches the white light off.
    bool setIRSwitch(int p_nValue);
    /// The white light: switching it on first switches the infrared lamp off.
    bool setWhiteSwitch(int p_nValue);
    /// The white-light mode.
    bool setWhiteMode(int p_nValue);
    /// The day/night mode.
    bool setDNMode(int p_nValue);
    /// getParameter of the day/night mode.
    bool getDNMode(int& p_nValue);
    /// Applied, recorded and saved at once (flush).
    /// \return true when applied, whatever the save gives.
    bool setMirrorMode(int p_nValue);
    /// getParameter of the mirror.
    bool getMirrorValue(int& p_nValue);
    /// getParameter of Beaway.
    bool getBeaway(int& p_nValue);
    /// The host's lens record, copied out; its lock flag holds focus and
    /// zoom back.
    /// \return 0, always.
    /// \locks
    int getSensorZoomFocusParam(SensorZoomFocusParam& p_objParam);
    /// The host's lens record, copied in; its lock flag holds focus and
    /// zoom back.
    /// \return 0, always.
    /// \locks
    int setSensorZoomFocusParam(SensorZoomFocusParam& p_objParam);

    // --- Shutter controls
    //
    // The maximum shutter as a position in the list of values the processor
    // allows at run time (the first 30, fetched afresh at every call). No
    // lock of their own; the setters apply and record through setParameter.

    /// The maximum shutter's position in the list, in index.
    /// \retval false when the current value is not in the list.
    bool getShutterValue(int& index);
    /// The maximum shutter at a position of the list.
    /// \retval false for a position outside the list.
    bool setShutterValue(int index);
    /// One position on; at the end the current value is set again.
    bool shutterUp();
    /// One position back; at the start the current value is set again.
    bool shutterDown();

    // --- UI description files

    /// The merged UI style fitted to the processor's run-time ranges and to
    /// the show flags.
    /// \return a fresh text.
    /// \par Lock
    /// Holds the controller's mutex through all the processor's range queries.
    std::string getUIStyleFile();
    /// The language's texts of the UI language table.
    /// \return the texts; the first entry's for an unknown id; empty without
    ///         a table.
    /// \locks
    std::string getUILanguageFile(int p_nLanguageId);
    /// The language's common texts of the UI language table.
    /// \return as getUILanguageFile.
    /// \locks
    std::string getUICommonFile(int p_nLanguageId);

private:
    friend class ISensorControllerTestAccess;  ///< white-box reads in the project's own tests

    /// The start that switch_to and LPR_switch_to share: false (reported) when
    /// there is no such row; else the switch is marked and the scheme made current.
    bool beginSchemeSwitch(int p_nScheme);

    /// Named steps of the long operations (init, applying a list, the sensor
    /// thread's pass), kept inside the library. A step that prints takes the
    /// operation it belongs to, whose name its statements carry.
    SENSOR_LOCAL void allocateRows(const SensorOperation& p_op, MergedStyle& p_stMergedStyle);
    SENSOR_LOCAL void discardFilesOfAnotherLayout(const SensorOperation& p_op);
    SENSOR_LOCAL void loadSchemeFiles();
    SENSOR_LOCAL void createSchemeFile(u32 p_nScheme, char* p_szFileName);
    SENSOR_LOCAL int applyRecord(const SensorOperation& p_op, KeyVal* p_pKeyval, u32 i);
    SENSOR_LOCAL void followSchemeMode(s32 p_nMode);
    SENSOR_LOCAL bool sendsDayNightKey(const KeyVal& p_stKeyVal);
    SENSOR_LOCAL int sendRecord(const SensorOperation& p_op, KeyVal* p_pKeyval, u32 i);
    SENSOR_LOCAL void recordApplied(const SensorOperation& p_op, const KeyVal* p_pKeyval, u32 i);
    SENSOR_LOCAL bool isKeyValSameAt(const KeyVal& p_stKeyVal, u32 p_nPosition);
    SENSOR_LOCAL bool rowsHoldEachKeyOnce() const;
    SENSOR_LOCAL void autoSwitch(const SensorOperation& p_op, int p_nScheme, bool p_bApplyAll);
    SENSOR_LOCAL void followTo(const SensorOperation& p_op, int p_nScheme);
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
    /// Every row holds each key once (found at init): a record's own place in
    /// a row is then its key's first record there.
    bool m_bRowKeysOnce;
    /// The two show flags and the lens lock change only under m_objMutex, so a
    /// locked operation sees one value throughout; they are atomic because
    /// unlocked readers (the flag getters, the direct lens controls) race with
    /// those writes.
    std::atomic<bool> m_bShowWDRFalg;
    bool m_bScheduleMode;
    bool m_bDayNightMode;
    SensorZoomFocusParam m_objZoomFocusParam;  ///< the host's record, handed back whole
    std::atomic<bool> m_bLensLocked;           ///< its lock, as doIaCmd reads it
};

// ---------------------------------------------------------------------------
// Exported free functions. None keeps state or takes the controller's lock;
// each reports its failures through the diagnostics. A function that takes
// a buffer writes no more than the size or capacity it is given.

/// Whole files. The length of a file.
/// \return the length in bytes.
/// \retval -1 when it cannot be opened.
SENSOR_API INT64 getFileLen(const char* file_name);
/// Reads the file's first file_len bytes into data.
/// \return file_len.
/// \retval -1 for a missing or shorter file, or a length one read cannot carry.
SENSOR_API int loadFromFile(const char* file_name, char* data, INT64 file_len);
/// Replaces the file with file_len bytes of data, through a temporary file
/// renamed into place, so a power cut leaves the old file or the new.
/// \return the bytes written.
/// \retval -1 when the new file could not be put in place.
SENSOR_API int saveToFile(char* file_name, char* data, INT64 file_len);

/// Parameter files and the version stamp, little-endian on every host.
/// Fills p_pKeyVal from the file, whole records only; the records the file
/// does not reach keep their values.
/// \retval 0 when all p_nKeyValNum were read.
/// \retval -1 otherwise.
SENSOR_API int keyValFromFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValNum);
/// Replaces the file with the records, as saveToFile does.
/// \retval 0 when replaced.
/// \retval -1 with the old file kept.
SENSOR_API int keyValToFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValSum);
/// The stamp of the parameter files' layout.
/// \retval 0 with *version set.
/// \retval -1 without a stamp.
SENSOR_API int getVersion(u32* version);
/// Replaces the stamp of the parameter files' layout, as saveToFile does.
/// \retval 0 when the whole stamp was written.
/// \retval -1 otherwise.
SENSOR_API int setVersion(u32 version);

/// System configuration. Fills the record (zeroed first) from the host's
/// module configuration, the machine information and the device's merged UI
/// style; every failed step is reported and the rest goes on. The record
/// then owns szUIStyle (C allocator). Two configurations in one process are
/// serialised around the shared merge file.
/// \return 0: every failed step is reported and the rest goes on.
/// \retval -1 for a null record.
SENSOR_API int initSysConf(int p_nCameraID, const ModuleConfigure& p_objModuleConfigure, SysConfig* p_stSysConf);
/// Frees the texts the record owns and keeps the module copy, scheme count
/// and device type.
SENSOR_API void uinitSysConf(SysConfig* p_stSysConf);

/// The key-value text "(key,value)(key,value)...". The parser sets *count to
/// the records written, at most p_nCapacity (later pairs are reported and
/// left out); a pair that does not read as two 32-bit integers gives none.
SENSOR_API void keyval_str2st(const std::string& text, KeyVal* list, u32* count,
                              u32 p_nCapacity = SENSOR_CAPACITY_UNBOUNDED);
/// Appends the records to text.
SENSOR_API void keyval_st2str(std::string& text, KeyVal* list, u32 count);
/// Moves each value whose key the processor lists among its run-time ranges
/// into that range (the processor corrects it in place). 0, or -1 for a null
/// list; a refused command is reported and the others still corrected.
SENSOR_API int keyval_correct(int p_nChannel_id, KeyVal* p_pKeyval, u32 p_nKeyValNum);

/// A detail field "(key=value)" of a module's detail text as a number: the
/// value's first nine characters converted.
/// \retval 0 when the key is there.
/// \retval -1 otherwise.
SENSOR_API int getDetailFieldTou32(const char* detail, const char* key, u32* value);
/// A detail field "(key=value)" of a module's detail text as text: at most
/// p_nValueSize - 1 characters and no terminator (the caller passes a
/// zero-filled buffer).
/// \retval 0 when the key is there.
/// \retval -1 otherwise.
SENSOR_API int getDetailFieldToStr(const char* detail, const char* key, char* value, u32 p_nValueSize = 10);

/// Style merge. Applies the diversity entries that the module's detail fields
/// select to the style, saves the result to the merge file and reads it back:
/// *ui_style is replaced by a new block of the C allocator (the old one is
/// freed; without memory it is kept, emptied). Merges in one process are
/// serialised: they share the merge file.
/// \retval 0 when merged.
/// \retval -1 for a null argument.
SENSOR_API int mergeStyle(ModuleConfig* moduleConfig, char** ui_style, char* ui_styleDiversity);
/// "Modify", "AddAfter" or "Delete" the first tab whose key is tab_key, with
/// a copy of new_tab; anything missing leaves the style as it is.
/// \return 0, always.
SENSOR_API int updateStyleTab(TiXmlDocument* doc_style, const char* oper, const char* tab_key,
                              const TiXmlElement* new_tab);

/// Dynamic parameter style: the style fitted to the ranges and defaults that
/// the processor of channel p_channelID reports now. out is replaced.
/// \return 0, always.
SENSOR_API int getDnaStyle(int p_channelID, const char* szStyle, std::string& out, bool p_bShowWDRFalg);
/// Sets every element with id cmd to the range's default and removes its items
/// the range does not allow.
/// \retval 0 when done.
/// \retval -1 for a null range or an item without "index" (the elements
///         after it stay as they are).
SENSOR_API int doDnaStyle(TiXmlElement* element, int cmd, const ia_dynamic_params_attr_st* range);
/// The "value" of the last element with id cmd; value untouched when there
/// is none.
/// \return 0, always.
SENSOR_API int getDnaValbyCmdId(TiXmlElement* element, int cmd, int& value);
/// The last element with id cmd; node untouched when there is none.
/// \return 0, always.
SENSOR_API int getNodebyCmdId(TiXmlElement* element, int cmd, TiXmlElement*& node);
/// Removes the element from its parent element (the root stays).
/// \retval -1 for a null argument.
SENSOR_API int DeleteNode(TiXmlElement* root, TiXmlElement* node);
/// Marks the highlight and backlight switches (112, 128) as excluding each
/// other; other commands change nothing.
/// \return 0, always.
SENSOR_API int ModifyNodebyCmdId(TiXmlElement* element, int cmd);

/// Factory defaults: every element of the fitted style with an "id" and a
/// "value", in document order, at most p_nCapacity records (*p_pnKeyValNum
/// set to the count).
/// \retval 0 when done.
/// \retval -1 for a null count.
SENSOR_API int getFctData(int p_channelID, char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum,
                          bool p_bShowWDRFalg, u32 p_nCapacity = SENSOR_CAPACITY_UNBOUNDED);
/// The records of getFctData from one element and those below it, appended
/// at *p_pnKeyValNum.
/// \retval 0 when done.
/// \retval -1 once the array is full, the records so far kept.
SENSOR_API int style2KeyVal(TiXmlElement* element, KeyVal* p_pKeyVal, u32* p_pnKeyValNum,
                            u32 p_nCapacity = SENSOR_CAPACITY_UNBOUNDED);

/// Sets the process-wide Beaway show flag (g_bShoWBeawayFalg). Any thread.
SENSOR_API void setshowBeawayFalg(bool p_bShow);
/// The process-wide Beaway show flag (g_bShoWBeawayFalg). Any thread.
/// \return the flag.
SENSOR_API bool getshowBeawayFalg();

#endif
