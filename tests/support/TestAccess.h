#ifndef SENSOR_TESTS_SUPPORT_TESTACCESS_H
#define SENSOR_TESTS_SUPPORT_TESTACCESS_H

#include "sensorcontroller/ISensorController.h"

// White-box reads of a controller, for behaviour that is visible nowhere else.
class ISensorControllerTestAccess {
public:
    explicit ISensorControllerTestAccess(ISensorController& c) : m_c(c) {}
    int cameraID() const { return m_c.m_nCameraID; }
    int curScheme() const { return m_c.m_nCurScheme; }
    int lastScheme() const { return m_c.m_nLastScheme; }
    int paramMode() const { return m_c.m_nParamMode; }
    u32 keyCmdNum() const { return m_c.m_nKeyCmdNum; }
    const keycmd* keyCmdMap() const { return m_c.m_pKeyCmdMap; }
    u32 version() const { return m_c.m_nVersion; }
    int lastSchedule() const { return m_c.m_nLastSchedule; }
    u32 flags() const { return m_c.m_nFlags.load(); }
    void setFlags(u32 flags) { m_c.m_nFlags.store(flags); }
    u32 keyValSum() const { return m_c.m_nKeyValSum; }
    KeyVal* row(u32 scheme) const { return m_c.m_ppUserKeyVal ? m_c.m_ppUserKeyVal[scheme] : nullptr; }
    const SysConfig& sysConf() const { return m_c.m_stSysConf; }
    SysConfig& sysConf() { return m_c.m_stSysConf; }
    bool lprMode() const { return m_c.m_bLPRMode; }
    bool scheduleMode() const { return m_c.m_bScheduleMode; }
    bool dayNightMode() const { return m_c.m_bDayNightMode; }
    bool showWDR() const { return m_c.m_bShowWDRFalg; }
    bool threadRunning() const;
    // Stops the worker so that a test runs every scheme pass itself
    // (sensorThread() on the test thread); uinit stops it again harmlessly.
    bool stopWorker();
    const VideoStreamModule* videoModule() const { return m_c.m_pVideoStreamModule; }
    ISensorController& controller() { return m_c; }

    // Parameter-store setup without init, for the store's own tests: installs
    // caller-owned rows (schemeSum user rows, then the factory row) with
    // keyValSum records each. removeStoreRows() must run before the
    // controller is destroyed or initialised, so it never frees them.
    void installStoreRows(KeyVal** rows, u32 schemeSum, u32 keyValSum)
    {
        m_c.m_ppUserKeyVal = rows;
        m_c.m_stSysConf.nSchemeSum = schemeSum;
        m_c.m_nKeyValSum = keyValSum;
        m_c.m_pFctKeyVal = rows ? rows[schemeSum] : nullptr;
    }
    void removeStoreRows()
    {
        m_c.m_ppUserKeyVal = nullptr;
        m_c.m_pFctKeyVal = nullptr;
        m_c.m_nKeyValSum = 0;
        m_c.m_stSysConf.nSchemeSum = 0;
    }
    void setSchemes(int cur, int last)
    {
        m_c.m_nCurScheme = cur;
        m_c.m_nLastScheme = last;
    }
    KTMutex& mutex() { return m_c.m_objMutex; }
    // The host's lens lock, as setSensorZoomFocusParam sets it.
    void setLensLock(bool on)
    {
        SensorZoomFocusParam param;
        param.setLockZoomFocusEnable(on);
        m_c.setSensorZoomFocusParam(param);
    }

private:
    ISensorController& m_c;
};

#endif
