#ifndef SENSORCONTROLLER_PLATFORM_SENSORZOOMFOCUSPARAM_H
#define SENSORCONTROLLER_PLATFORM_SENSORZOOMFOCUSPARAM_H

/// \file
/// The host's lens parameters.

#include "sensorcontroller/platform/PlatformTypes.h"

/// The host's lens parameters; the lock is off by default.
class SENSOR_PLATFORM_API SensorZoomFocusParam {
public:
    SensorZoomFocusParam() : m_bLockZoomFocusEnable(false) {}
    /// \return true while the host holds focus and zoom back.
    bool getLockZoomFocusEnable() const { return m_bLockZoomFocusEnable; }
    /// Holds focus and zoom back (true) or lets them move.
    void setLockZoomFocusEnable(bool p_b) { m_bLockZoomFocusEnable = p_b; }

private:
    bool m_bLockZoomFocusEnable;
};

#endif
