// Parameter schemes: host switches, the scheme mode, and the worker's pass
// that switches by time window, by day/night state, or (LPR) by both.
#include "sensorcontroller/ISensorController.h"

#include <string.h>

#include "SchemeRow.h"
#include "diagnostics.h"
#include "sensorcontroller/platform/KTDeviceTime.h"
#include "sensorcontroller/platform/QuorelTime.h"

namespace {

// A reset, a restore or a switch is running: no scheme change may start.
const u32 SCHEME_BUSY_FLAGS = resetting_flag | restoring_flag | switching_flag;

// The host's switches poll the busy bits this often, and at most this many
// times. Every switch, restore and reset runs under the controller's lock,
// which the waiting host operation holds, so a bit seen here can only come
// from an unlocked caller; it is either gone within a few polls or stuck,
// and a stuck bit must not keep the lock held for ever.
const long SCHEME_BUSY_POLL_MICROSECONDS = 500000;
const int SCHEME_BUSY_POLL_LIMIT = 10;

// How long a pass that meets a running reset pauses before the next one.
const long RESET_PASS_PAUSE_MICROSECONDS = 50000;

// A pass waits this long at most for the controller's lock, in slices of
// the second length. Host threads that poll (a settings page does) hold the
// lock nearly all the time, so a pass that gave up at the first refusal
// could starve; between slices it gives up at once when a reset or uinit has
// begun, because those stop this thread, a reset while holding the lock.
const long PASS_LOCK_WAIT_MICROSECONDS = 1000000;
const long PASS_LOCK_SLICE_MICROSECONDS = 20000;
const u32 PASS_STOPPING_FLAGS = resetting_flag | uninitialising_flag;

bool schemeBusy(const std::atomic<u32>& p_nFlags)
{
    return 0 != (p_nFlags.load() & SCHEME_BUSY_FLAGS);
}

// true once the busy bits are clear; false when they stay set past the limit.
bool waitUntilSchemeIdle(const std::atomic<u32>& p_nFlags)
{
    for (int nPoll = 0; schemeBusy(p_nFlags); ++nPoll) {
        if (nPoll >= SCHEME_BUSY_POLL_LIMIT)
            return false;
        QuorelTime::wait(QuorelTime(0, SCHEME_BUSY_POLL_MICROSECONDS));
    }
    return true;
}

bool lockForPass(KTMutex& p_objMutex, const std::atomic<u32>& p_nFlags)
{
    for (long nWaited = 0; nWaited < PASS_LOCK_WAIT_MICROSECONDS; nWaited += PASS_LOCK_SLICE_MICROSECONDS) {
        if (0 != (p_nFlags.load() & PASS_STOPPING_FLAGS))
            return false;
        if (p_objMutex.TimedLock(PASS_LOCK_SLICE_MICROSECONDS, __FILE__, __LINE__))
            return true;
    }
    return false;
}

// The pass takes the lock with lockForPass; this gives it back however the pass ends.
class PassLock {
public:
    explicit PassLock(KTMutex& p_objMutex) : m_objMutex(p_objMutex) {}
    ~PassLock() { m_objMutex.Unlock(__FILE__, __LINE__); }
    PassLock(const PassLock&) = delete;
    PassLock& operator=(const PassLock&) = delete;

private:
    KTMutex& m_objMutex;
};

}  // namespace

bool ISensorController::beginSchemeSwitch(int p_nScheme)
{
    // Before init (or with a target past the factory row) there is no row to apply.
    if (!SENSOR_CHECK(nullptr != m_ppUserKeyVal && p_nScheme >= 0 &&
                          static_cast<u32>(p_nScheme) <= m_stSysConf.nSchemeSum,
                      "p_nScheme(%d)\n", p_nScheme))
        return false;
    m_nFlags.fetch_or(switching_flag);
    m_nLastScheme = m_nCurScheme;
    m_nCurScheme = p_nScheme;
    return true;
}

int ISensorController::switch_to(int p_nScheme, bool p_bApplyAll)
{
    SENSOR_DBG("switch_to(): %d -> %d\n", m_nCurScheme, p_nScheme);
    if (!beginSchemeSwitch(p_nScheme))
        return -1;
    if (p_bApplyAll) {
        // Not examined: this whole-row send records nothing, so a refused
        // record leaves no row out of step with the processor, and the
        // scheme is current either way, as after a switch that stops.
        setParameters(m_ppUserKeyVal[p_nScheme], m_nKeyValSum, false);
    } else {
        SENSOR_CHECK(KTS_SUCCESS == setParameters(m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum, true),
                     "m_nCurScheme(%d) m_nKeyValSum(%d)\n", m_nCurScheme, m_nKeyValSum);
    }
    m_nFlags.fetch_and(~static_cast<u32>(switching_flag));
    return 0;
}

bool ISensorController::setParamScheme(int p_nScheme)
{
    KTMutexManager guard(m_objMutex, __FILE__, __LINE__);
    if (!SENSOR_CHECK(p_nScheme >= 0 && (u32)p_nScheme <= m_stSysConf.nSchemeSum, "p_nScheme(%d)\n", p_nScheme))
        return false;
    if (!SENSOR_CHECK_TEXT(waitUntilSchemeIdle(m_nFlags), "0 == (m_nFlags & 0x38)", "m_nFlags(0x%x)\n",
                           m_nFlags.load()))
        return false;
    switch_to(p_nScheme, false);
    return true;
}

bool ISensorController::getParamScheme(int& p_nScheme)
{
    KTMutexManager guard(m_objMutex, __FILE__, __LINE__);
    p_nScheme = m_nCurScheme;
    return true;
}

bool ISensorController::setParamMode(int p_nMode)
{
    KTMutexManager guard(m_objMutex, __FILE__, __LINE__);
    SENSOR_CHECK(0 == p_nMode || 1 == p_nMode, "p_nMode(%d)\n", p_nMode);
    if (!SENSOR_CHECK_TEXT(waitUntilSchemeIdle(m_nFlags), "0 == (m_nFlags & 0x38)", "m_nFlags(0x%x)\n",
                           m_nFlags.load()))
        return false;
    m_nParamMode = p_nMode;
    return true;
}

bool ISensorController::getParamMode(int& p_nMode)
{
    KTMutexManager guard(m_objMutex, __FILE__, __LINE__);
    p_nMode = m_nParamMode;
    return true;
}

int ISensorController::judgeCurScheme(int& nScheme, int& nSchedule)
{
    u16 fields[KTDeviceTime::FIELD_COUNT];
    memset(fields, 0, sizeof(fields));
    KTDeviceTime::getCurrentTime(fields);
    const unsigned long long nNow = schemeTimeOfDay(fields[KTDeviceTime::HOUR], fields[KTDeviceTime::MINUTE]);

    nSchedule = 0;
    // A row too short to hold a window matches nothing.
    if (nullptr != m_ppUserKeyVal && m_nKeyValSum >= SCHEME_WINDOW_RECORDS) {
        for (u32 s = 0; s < m_stSysConf.nSchemeSum; ++s) {
            const KeyVal* pRow = m_ppUserKeyVal[s];
            const unsigned long long nStart = schemeWindowStart(pRow);
            const unsigned long long nEnd = schemeWindowEnd(pRow);
            // Half-open: a scheme ending at 18:00 is not current at 18:00.
            if (nStart <= nNow && nNow < nEnd) {
                nScheme = static_cast<int>(s);
                nSchedule = 1;
                return 0;
            }
        }
    }
    nScheme = 0;
    return 0;
}

int ISensorController::LPR_switch_to(int p_nScheme)
{
    // init allocates the LPR scratch row together with the rows.
    if (!beginSchemeSwitch(p_nScheme))
        return -1;
    // The LPR scratch row was sized for the whole factory set, so a row always fits.
    memcpy(m_pstKeyValLPR, m_ppUserKeyVal[p_nScheme], sizeof(KeyVal) * m_nKeyValSum);
    // Outside the windows the row goes out with the day/night mode 0, whatever it records.
    setFirstValue(m_pstKeyValLPR, m_nKeyValSum, KEY_DN_MODE, 0);
    setParameters(m_pstKeyValLPR, m_nKeyValSum, false);
    m_nFlags.fetch_and(~static_cast<u32>(switching_flag));
    return 0;
}

bool ISensorController::getDNState(int& p_nState)
{
    return 0 == doIaCmd(IA_CMD_DN_STATE, IA_CMD_OPT_GET, &p_nState);
}

int ISensorController::sensorThread()
{
    const SensorOperation op = SENSOR_OPERATION;
    const bool bResetting = 0 != (m_nFlags.load() & resetting_flag);
    if (!bResetting)
        QuorelTime::wait(QuorelTime(1, 0));

    // The whole pass runs under the controller's lock, so no host operation
    // sees a half-applied switch. Its wait for the lock is bounded: a reset
    // holds the lock while it stops this thread.
    if (!lockForPass(m_objMutex, m_nFlags)) {
        // A pass during a reset skips its wait; without a pause here the
        // worker would spin on the lock the reset holds.
        if (bResetting)
            QuorelTime::wait(QuorelTime(0, RESET_PASS_PAUSE_MICROSECONDS));
        return 0;
    }
    PassLock unlockAtEnd(m_objMutex);

    if (0 == m_nParamMode)
        return 0;
    if (m_bDayNightMode)
        followDayNight(op);
    else if (m_bScheduleMode && !m_bLPRMode)
        followSchedule(op);
    else if (m_bScheduleMode)
        followLprSchedule(op);
    return 0;
}

void ISensorController::autoSwitch(const SensorOperation& p_op, int p_nScheme, bool p_bApplyAll)
{
    SENSOR_DBG_IN(p_op, "SCHEME: auto switch_to(%d)\n", p_nScheme);
    switch_to(p_nScheme, p_bApplyAll);
}

// Switches to p_nScheme unless it is current or a scheme change is running.
void ISensorController::followTo(const SensorOperation& p_op, int p_nScheme)
{
    if (p_nScheme == m_nCurScheme || schemeBusy(m_nFlags))
        return;
    autoSwitch(p_op, p_nScheme, false);
}

// Scheme 0 by day, scheme 1 by night.
void ISensorController::followDayNight(const SensorOperation& p_op)
{
    // A processor that does not answer is taken as day: the day scheme is
    // where a camera starts, and scheme 1 follows only a night it reported.
    int nState = 0;
    getDNState(nState);
    followTo(p_op, dayNightScheme(nState));
}

// The scheme whose window holds the time, scheme 0 outside every window.
void ISensorController::followSchedule(const SensorOperation& p_op)
{
    int nScheme = 0;
    int nSchedule = 0;
    judgeCurScheme(nScheme, nSchedule);
    followTo(p_op, nScheme);
}

// An LPR device follows the windows, and the day/night state outside them.
void ISensorController::followLprSchedule(const SensorOperation& p_op)
{
    int nScheme = 0;
    int nSchedule = 0;
    judgeCurScheme(nScheme, nSchedule);
    if (0 == nSchedule) {
        int nState = 0;
        getDNState(nState);  // no answer: day, as followDayNight
        nScheme = dayNightScheme(nState);
    }
    if ((nSchedule == m_nLastSchedule && nScheme == m_nCurScheme) || schemeBusy(m_nFlags))
        return;
    if (0 == nSchedule) {
        LPR_switch_to(nScheme);
        m_nLastSchedule = 0;
        return;
    }
    // LPR_switch_to records nothing, so the rows no longer tell what the
    // processor holds: entering a window sends the whole row.
    autoSwitch(p_op, nScheme, m_nLastSchedule != nSchedule);
    m_nLastSchedule = 1;
}
