#include "SensorPaths.h"

#include <stdio.h>

std::string schemeFileName(int p_nCameraID, int p_nScheme)
{
    char szFileName[SENSOR_FILE_NAME_SIZE] = {0};
    snprintf(szFileName, sizeof(szFileName),
             2 == p_nCameraID ? SENSOR_THERMAL_PARAM_FILE_FORMAT : SENSOR_PARAM_FILE_FORMAT, p_nScheme);
    return szFileName;
}
