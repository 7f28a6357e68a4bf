#include "SensorPaths.h"

#include <stdio.h>

#include "SchemeRow.h"

char* schemeFileName(char (&p_szFileName)[SENSOR_FILE_NAME_SIZE], int p_nCameraID, int p_nScheme)
{
    snprintf(p_szFileName, sizeof(p_szFileName),
             THERMAL_CHANNEL == p_nCameraID ? SENSOR_THERMAL_PARAM_FILE_FORMAT : SENSOR_PARAM_FILE_FORMAT, p_nScheme);
    return p_szFileName;
}
