// Initialisation, release and the return to factory settings of one channel.
#include "sensorcontroller/ISensorController.h"

#include <string.h>

#include <string>
#include <vector>

#include "SchemeRow.h"
#include "SensorFile.h"
#include "SensorPaths.h"
#include "TableLookup.h"
#include "diagnostics.h"
#include "keycmd_table.h"
#include "sensorcontroller/platform/DeviceType.h"
#include "sensorcontroller/platform/GThread.h"
#include "sensorcontroller/platform/SensorRoot.h"
#include "sensorcontroller/platform/SyCommand.h"

namespace {

// The shell gets this long to delete the parameter files.
const int SENSOR_DELETE_TIMEOUT_SEC = 30;

// The first of the channel's scheme files that exists (p_bPresent false) or
// is missing (true), or -1 when every file is as asked. The shell's command
// reports nothing, so a reset looks at the files themselves.
int firstSchemeFileNot(int p_nCameraID, u32 p_nSchemeSum, bool p_bPresent)
{
    char szFileName[SENSOR_FILE_NAME_SIZE] = {0};
    for (u32 s = 0; s < p_nSchemeSum; ++s) {
        schemeFileName(szFileName, p_nCameraID, static_cast<int>(s));
        if (pathExists(szFileName) != p_bPresent)
            return static_cast<int>(s);
    }
    return -1;
}

// An LPR device is type 8 whose module does not say whether it has infrared.
const char* const LPR_INFRARED_MARKERS[] = {"(isInfrared=0)", "(isInfrared=1)"};

// The night scheme (1) of an LPR device, created when its file is missing.
const KeyVal LPR_NIGHT_VALUES[] = {
    {KEY_DN_MODE, 0},
    {KEY_MAX_SHUTTER, 18},
    {KEY_METER_AREA, 1},
    {KEY_IR_MODE, 2},
    {KEY_IR_MANUAL_STRG_NEAR, 40},
};
const int LPR_NIGHT_SCHEME = 1;

// On these boards a small stream of encoder type 1 rules Beaway out.
const char* const BEAWAY_LIMITED_MODELS[] = {"Hi3516AV200", "Hi3516AV200Thermal"};
const int BEAWAY_LIMITED_ENCODER = 1;
const int BEAWAY_LIMITED_MAX_HEIGHT = 255;

// A stream at one of these frame rates rules wide dynamic range out.
const int WDR_EXCLUDED_FRAME_RATES[] = {50, 60};

bool isLprDevice(const MachineInfo& p_objMachineInfo, const char* p_szDetail)
{
    DeviceType objDeviceType(p_objMachineInfo.getDeviceType());
    if (DeviceType::LPR != objDeviceType.getDeviceTypeId())
        return false;
    for (size_t i = 0; i < countOf(LPR_INFRARED_MARKERS); ++i) {
        if (strstr(p_szDetail, LPR_INFRARED_MARKERS[i]))
            return false;
    }
    return true;
}

bool isBeawayLimitedModel(const std::string& p_strModel)
{
    return tableHolds(BEAWAY_LIMITED_MODELS, p_strModel);
}

bool excludesWdr(const AVStreamParam& p_objStream)
{
    return tableHolds(WDR_EXCLUDED_FRAME_RATES, p_objStream.getFrameRate());
}

// What the video streams rule out: wide dynamic range at some frame rates,
// and Beaway for small streams on some boards.
struct StreamLimits {
    bool bExcludesWdr;
    bool bExcludesBeaway;
};

StreamLimits streamLimits(const VideoStreamModule* p_pVideoStreamModule, const MachineInfo& p_objMachineInfo)
{
    StreamLimits stLimits = {false, false};
    // Without a video module there are no streams to rule anything out.
    std::vector<AVStreamParam> vecStreams;
    if (nullptr != p_pVideoStreamModule)
        p_pVideoStreamModule->getAVStreamParams(vecStreams);
    const bool bBeawayLimitedModel = isBeawayLimitedModel(p_objMachineInfo.getHardwareModel());
    for (size_t i = 0; i < vecStreams.size(); ++i) {
        const AVStreamParam& objStream = vecStreams[i];
        if (excludesWdr(objStream))
            stLimits.bExcludesWdr = true;
        if (bBeawayLimitedModel && BEAWAY_LIMITED_ENCODER == objStream.getVideoEncoderType() &&
            objStream.getVideoHeight() <= BEAWAY_LIMITED_MAX_HEIGHT)
            stLimits.bExcludesBeaway = true;
    }
    return stLimits;
}

}  // namespace

bool ISensorController::init(const ModuleConfigure& p_objModuleConfigure)
{
    const SensorOperation op = SENSOR_OPERATION;
    m_nFlags.fetch_or(initialising_flag);
    m_nFlags.fetch_and(~static_cast<u32>(initialised_flag));

    // The merged style stays parsed for the factory set: the style is parsed once.
    MergedStyle stMergedStyle;
    SENSOR_CHECK_TEXT_BARE(KTS_SUCCESS == initSysConfKeeping(m_nCameraID, p_objModuleConfigure, &m_stSysConf,
                                                             &stMergedStyle),
                           "KTS_SUCCESS == initSysConf(m_nCameraID,p_objModuleConfigure, &m_stSysConf)");
    allocateRows(op, stMergedStyle);
    discardFilesOfAnotherLayout(op);

    MachineInfo objMachineInfo;
    SystemInfoParser::parseMachineInfo(SENSOR_MACHINE_INFO_FILE, objMachineInfo);
    if (isLprDevice(objMachineInfo, m_stSysConf.moduleConfig.szDetail))
        m_bLPRMode = true;
    loadSchemeFiles();
    m_bRowKeysOnce = rowsHoldEachKeyOnce();
    SENSOR_CHECK(KTS_SUCCESS == setVersion(m_nVersion), "m_nVersion(%d)\n", m_nVersion);

    m_pKeyCmdMap = new keycmd[m_nKeyCmdNum];
    m_nKeyCmdNum = buildKeyCmdMap(m_pKeyCmdMap, m_nKeyCmdNum);
    m_pstKeyValTmp = new KeyVal[m_nKeyValSum]();

    if (!m_bDayNightMode && !m_bScheduleMode)
        switch_to(0, false);
    sensorThread();
    SENSOR_CHECK_BARE(m_pSensorThread->start());

    m_bShowWDRFalg = true;
    setshowBeawayFalg(true);
    const StreamLimits stLimits = streamLimits(m_pVideoStreamModule, objMachineInfo);
    if (stLimits.bExcludesWdr)
        m_bShowWDRFalg = false;
    if (stLimits.bExcludesBeaway)
        setshowBeawayFalg(false);

    m_nFlags.fetch_and(~static_cast<u32>(initialising_flag));
    m_nFlags.fetch_or(initialised_flag);
    SENSOR_DBG("ISensorController::initSensor  success\n");
    return true;
}

void ISensorController::allocateRows(const SensorOperation& p_op, MergedStyle& p_stMergedStyle)
{
    const u32 nSchemeSum = m_stSysConf.nSchemeSum;
    // The factory set is collected into a provisional array as large as the
    // first key-command map (m_nKeyCmdNum is 138 after the first init: a
    // style of 139 to 150 settings would otherwise shrink every row at the
    // second init and misread the files by position); the LPR scratch row
    // gets the same room, so any row fits.
    const u32 nFctCapacity = m_nKeyCmdNum > u32(KEY_CMD_MAP_CAPACITY) ? m_nKeyCmdNum : u32(KEY_CMD_MAP_CAPACITY);
    m_pFctKeyVal = new KeyVal[nFctCapacity]();
    m_pstKeyValLPR = new KeyVal[nFctCapacity]();

    m_nKeyValSum = 0;
    SENSOR_CHECK_TEXT_IN(p_op,
                         KTS_SUCCESS == getFctDataFrom(m_nCameraID, m_stSysConf.szUIStyle, &p_stMergedStyle,
                                                       m_pFctKeyVal, &m_nKeyValSum, m_bShowWDRFalg, nFctCapacity),
                         "KTS_SUCCESS == getFctData(m_nCameraID,m_stSysConf.szUIStyle, m_pFctKeyVal, "
                         "&m_nKeyValSum,m_bShowWDRFalg)",
                         "m_nKeyValSum(%d)\n", m_nKeyValSum);
    if (!SENSOR_CHECK_IN(p_op, m_nKeyValSum <= nFctCapacity, "m_nKeyValSum(%u) nFctCapacity(%u)\n", m_nKeyValSum,
                         nFctCapacity))
        m_nKeyValSum = nFctCapacity;

    KeyVal* pRowBlock = new KeyVal[static_cast<size_t>(nSchemeSum + 1) * m_nKeyValSum]();
    m_ppUserKeyVal = new KeyVal*[nSchemeSum + 1];
    for (u32 i = 0; i <= nSchemeSum; ++i)
        m_ppUserKeyVal[i] = pRowBlock + static_cast<size_t>(i) * m_nKeyValSum;
    SENSOR_DBG_IN(p_op, "m_nKeyCmdNum(%d), m_nKeyValNum(%d)\n", m_nKeyCmdNum, m_nKeyValSum);

    memcpy(m_ppUserKeyVal[nSchemeSum], m_pFctKeyVal, sizeof(KeyVal) * m_nKeyValSum);
    delete[] m_pFctKeyVal;
    m_pFctKeyVal = m_ppUserKeyVal[nSchemeSum];
}

// Files of another layout cannot be read by position: drop them all.
void ISensorController::discardFilesOfAnotherLayout(const SensorOperation& p_op)
{
    u32 nLocalVersion = 0;
    if (KTS_SUCCESS == getVersion(&nLocalVersion) && nLocalVersion == m_nVersion)
        return;
    SENSOR_WARN_IN(p_op, "check the sensor version,   local(%u) --> libsensordll.so(%u), source the cmd: "
                   SENSOR_DELETE_PARAM_FILES_COMMAND "\n",
                   nLocalVersion, m_nVersion);
    sy_system(SENSOR_DELETE_PARAM_FILES_COMMAND, SENSOR_DELETE_TIMEOUT_SEC);
}

// Each user scheme's row is its file over the factory row: a file shorter
// than the row leaves the rest at the factory values. Scheme 0's row decides
// the scheme mode.
void ISensorController::loadSchemeFiles()
{
    char szFileName[SENSOR_FILE_NAME_SIZE] = {0};
    for (u32 s = 0; s < m_stSysConf.nSchemeSum; ++s) {
        schemeFileName(szFileName, m_nCameraID, static_cast<int>(s));
        if (!pathExists(szFileName))
            createSchemeFile(s, szFileName);
        memcpy(m_ppUserKeyVal[s], m_pFctKeyVal, sizeof(KeyVal) * m_nKeyValSum);
        keyValFromFile(szFileName, m_ppUserKeyVal[s], m_nKeyValSum);
    }
    u32 nSchemeMode = 0;
    if (m_stSysConf.nSchemeSum > 0 && -1 != getKeyValFromCache(0, KEY_SCHEME_MODE, nSchemeMode)) {
        m_bScheduleMode = SCHEME_MODE_SCHEDULE == static_cast<s32>(nSchemeMode);
        m_bDayNightMode = SCHEME_MODE_DAY_NIGHT == static_cast<s32>(nSchemeMode);
    }
}

// A missing file is made from the factory row; an LPR device's night scheme
// gets its own values.
void ISensorController::createSchemeFile(u32 p_nScheme, char* p_szFileName)
{
    if (m_bLPRMode && LPR_NIGHT_SCHEME == static_cast<int>(p_nScheme)) {
        memcpy(m_pstKeyValLPR, m_pFctKeyVal, sizeof(KeyVal) * m_nKeyValSum);
        for (size_t i = 0; i < countOf(LPR_NIGHT_VALUES); ++i)
            setFirstValue(m_pstKeyValLPR, m_nKeyValSum, LPR_NIGHT_VALUES[i].key, LPR_NIGHT_VALUES[i].value);
        keyValToFile(p_szFileName, m_pstKeyValLPR, m_nKeyValSum);
        return;
    }
    // Every file made from the factory row after this one carries mode 0 too.
    if (!m_bLPRMode && 0 == p_nScheme)
        setKeyValToCache(m_stSysConf.nSchemeSum, KEY_SCHEME_MODE, SCHEME_MODE_NONE, true);
    keyValToFile(p_szFileName, m_pFctKeyVal, m_nKeyValSum);
}

void ISensorController::uinit()
{
    if (0 == (m_nFlags.load() & initialised_flag))
        return;
    m_nFlags.fetch_or(uninitialising_flag);

    // The worker uses the storage released below.
    SENSOR_CHECK_BARE(m_pSensorThread->stop());

    delete[] m_pstKeyValTmp;
    m_pstKeyValTmp = nullptr;
    delete[] m_pKeyCmdMap;
    m_pKeyCmdMap = nullptr;
    if (nullptr != m_ppUserKeyVal) {
        delete[] m_ppUserKeyVal[0];  // row 0 starts the block that holds every row
        delete[] m_ppUserKeyVal;
        m_ppUserKeyVal = nullptr;
    }
    delete[] m_pstKeyValLPR;
    m_pstKeyValLPR = nullptr;

    uinitSysConf(&m_stSysConf);

    m_nParamMode = 1;
    m_nLastScheme = m_nCurScheme = -1;
    m_nKeyValSum = 0;
    m_pFctKeyVal = nullptr;
    m_bRowKeysOnce = false;
    m_nFlags.fetch_and(~static_cast<u32>(uninitialising_flag | initialised_flag));
}

bool ISensorController::resetParameters()
{
    KTMutexManager guard(m_objMutex, __FILE__, __LINE__);
    SENSOR_DBG("resetting\n");
    // Without init there is neither a factory row to apply nor a configuration to start again from.
    if (!SENSOR_CHECK(0 != (m_nFlags.load() & initialised_flag), "m_nFlags(0x%x)\n", m_nFlags.load()))
        return false;
    m_nFlags.fetch_or(resetting_flag);

    SENSOR_CHECK(KTS_SUCCESS == switch_to(m_stSysConf.nSchemeSum), "m_stSysConf.nSchemeSum(%d)\n",
                 m_stSysConf.nSchemeSum);
    // The stamp goes first: a power cut during the deletions then leaves
    // files that the next start deletes and makes again, all of them.
    SENSOR_CHECK_BARE(KTS_SUCCESS == discardVersion());
    sy_system(SENSOR_DELETE_PARAM_FILES_COMMAND, SENSOR_DELETE_TIMEOUT_SEC);
    // A file that is still there (a folder that cannot be written) would be
    // read again by the init below: nothing would be reset.
    const u32 nSchemeSum = m_stSysConf.nSchemeSum;
    const int nKept = firstSchemeFileNot(m_nCameraID, nSchemeSum, false);
    bool bReset = SENSOR_CHECK(-1 == nKept,
                               "the parameter file of scheme %d could not be deleted: "
                               SENSOR_DELETE_PARAM_FILES_COMMAND "\n", nKept);

    uinit();

    // uinit keeps the module texts, so the last configuration can be rebuilt from them.
    ModuleConfigure objModuleConfigure;
    objModuleConfigure.setModuleId(m_stSysConf.moduleConfig.nModuleId);
    objModuleConfigure.setParameters(m_stSysConf.moduleConfig.szParameters);
    objModuleConfigure.setDetail(m_stSysConf.moduleConfig.szDetail);
    if (g_nDebugLevel.load() > 5) {
        MachineInfo objMachineInfo;
        SystemInfoParser::parseMachineInfo(SENSOR_MACHINE_INFO_FILE, objMachineInfo);
        std::vector<ModuleConfigure> listModuleConfigure;
        ModuleConfigureParser::parse(SENSOR_MODULE_CONFIG_FILE, objMachineInfo.getHardwareModel(),
                                     objMachineInfo.getHardwareCode(), listModuleConfigure);
        // A file without a configuration for this board keeps the last one.
        if (SENSOR_CHECK(!listModuleConfigure.empty(), "file(%s)\n", SENSOR_MODULE_CONFIG_FILE)) {
            objModuleConfigure.setModuleId(listModuleConfigure[0].getModuleId());
            objModuleConfigure.setParameters(listModuleConfigure[0].getParameters());
            objModuleConfigure.setDetail(listModuleConfigure[0].getDetail());
        }
    }

    SENSOR_CHECK_BARE(init(objModuleConfigure));
    // init makes every missing file from the factory set; one it could not
    // make leaves that scheme's factory values unsaved.
    const int nMissing = firstSchemeFileNot(m_nCameraID, nSchemeSum, true);
    if (bReset)
        bReset = SENSOR_CHECK(-1 == nMissing, "the parameter file of scheme %d could not be made again\n", nMissing);

    m_nCurScheme = 0;
    m_nFlags.fetch_and(~static_cast<u32>(resetting_flag));
    return bReset;
}
