#include "TestAccess.h"

#include "sensorcontroller/platform/GThread.h"

bool ISensorControllerTestAccess::threadRunning() const
{
    return m_c.m_pSensorThread && m_c.m_pSensorThread->isRunning();
}

bool ISensorControllerTestAccess::stopWorker()
{
    return m_c.m_pSensorThread && m_c.m_pSensorThread->stop();
}
