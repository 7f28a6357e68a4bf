#include "sensorcontroller/ISensorController.h"

#include <string.h>

#include "SchemeRow.h"
#include "SensorPaths.h"
#include "diagnostics.h"
#include "keycmd_table.h"
#include "sensorcontroller/platform/DeviceType.h"
#include "sensorcontroller/platform/GThread.h"

// The version of this build's parameter-file layout; a stamp that differs
// makes init discard every parameter file.
static const u32 SENSOR_PARAM_FILE_VERSION = 8;


ISensorController::ISensorController()
    : m_nCameraID(1),
      m_pSensorThread(nullptr),
      m_nLastScheme(-1),
      m_nCurScheme(-1),
      m_nParamMode(1),
      m_ppUserKeyVal(nullptr),
      m_pstKeyValTmp(nullptr),
      m_pFctKeyVal(nullptr),
      m_nKeyValSum(0),
      m_pstKeyValLPR(nullptr),
      m_pKeyCmdMap(nullptr),
      m_nVersion(SENSOR_PARAM_FILE_VERSION),
      m_pVideoStreamModule(nullptr),
      m_nFlags(0),
      m_nKeyCmdNum(KEY_CMD_MAP_CAPACITY),
      m_nLastSchedule(255),
      m_bLPRMode(false),
      m_bRowKeysOnce(false),
      m_bShowWDRFalg(true),
      m_bScheduleMode(false),
      m_bDayNightMode(false),
      m_bLensLocked(false)
{
    memset(&m_stSysConf, 0, sizeof(m_stSysConf));
    m_pSensorThread = new GThread(function<int>(this, &ISensorController::sensorThread), "SensorThread",
                                  function<int>(&GThread::emptyFun), function<int>(&GThread::emptyFun));
    m_nFlags.store(0);
    SystemInfoParser::parseMachineInfo(SENSOR_MACHINE_INFO_FILE, m_objMachineInfo);
}

ISensorController::~ISensorController()
{
    if (m_pSensorThread) {
        m_pSensorThread->stop();
        delete m_pSensorThread;
        m_pSensorThread = nullptr;
    }
}

void ISensorController::setChannelID(int p_nChannelID)
{
    m_nCameraID = p_nChannelID;
    // On a double-sensor thermal device this controller always drives the thermal sensor.
    if (DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE == m_objMachineInfo.getDeviceType())
        m_nCameraID = THERMAL_CHANNEL;
}

int ISensorController::getSensorType()
{
    return m_stSysConf.moduleConfig.nModuleId;
}

int ISensorController::getSensorStatus()
{
    return (m_nFlags.load() & initialised_flag) ? 1 : 0;
}

void ISensorController::printDebugMsg()
{
}
