#ifndef SENSORCONTROLLER_PLATFORM_SENSORZOOMFOCUSPARAM_H
#define SENSORCONTROLLER_PLATFORM_SENSORZOOMFOCUSPARAM_H

#include "sensorcontroller/platform/PlatformTypes.h"

// The host's lens parameters; the lock is off by default.
class SENSOR_PLATFORM_API SensorZoomFocusParam {
public:
    SensorZoomFocusParam() : m_bLockZoomFocusEnable(false) {}
    bool getLockZoomFocusEnable() const { return m_bLockZoomFocusEnable; }
    void setLockZoomFocusEnable(bool p_b) { m_bLockZoomFocusEnable = p_b; }

private:
    bool m_bLockZoomFocusEnable;
};

#endif
