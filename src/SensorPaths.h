#ifndef SENSORCONTROLLER_SRC_SENSORPATHS_H
#define SENSORCONTROLLER_SRC_SENSORPATHS_H

// Every file and folder name of the system, in one place. All are camera
// paths; the platform applies SENSOR_ROOT when they are opened.

#include <string>

#define SENSOR_DEBUG_SIGN_FILE "/mnt/mtd/sign/Debug.sign"
#define SENSOR_ERROR_LOG_FILE "/mnt/mtd/log/SensorError.log"
#define SENSOR_MACHINE_INFO_FILE "/mnt/mtd/code/factory_setting/machineinfo.ini"
#define SENSOR_MODULE_CONFIG_FILE "/hd1/moduleConfig/moduleConfig.xml"
#define SENSOR_PARAM_FILE_FORMAT "/mnt/mtd/code/config_file/sensor%d.cfg"
#define SENSOR_THERMAL_PARAM_FILE_FORMAT "/mnt/mtd/code/config_file/sensor-thermal%d.cfg"
#define SENSOR_VERSION_FILE "/mnt/mtd/code/config_file/ktsversion.cfg"
#define SENSOR_DELETE_PARAM_FILES_COMMAND "rm -rf /mnt/mtd/code/config*/sensor*"
#define SENSOR_MERGE_STYLE_FILE "/tmp/merge_style.xml"
#define SENSOR_STYLE_DIR "/hd1/moduleConfig/sensorConfig/style/"
#define SENSOR_STYLE_DIVERSITY_DIR "/hd1/moduleConfig/sensorConfig/styleDiversity/"
#define SENSOR_LANGUAGE_DIR "/hd1/moduleConfig/sensorConfig/language/"

// The UI style of each device family and the diversity file beside it.
#define SENSOR_STYLE_FILE SENSOR_STYLE_DIR "Style.xml"
#define SENSOR_STYLE_DOME_FILE SENSOR_STYLE_DIR "Style_dome.xml"
#define SENSOR_STYLE_THERMAL_FILE SENSOR_STYLE_DIR "Style_Thermal.xml"
#define SENSOR_STYLE_DIVERSITY_FILE SENSOR_STYLE_DIVERSITY_DIR "StyleDiversity.xml"
#define SENSOR_STYLE_DIVERSITY_DOME_FILE SENSOR_STYLE_DIVERSITY_DIR "StyleDiversity_dome.xml"
#define SENSOR_STYLE_DIVERSITY_THERMAL_FILE SENSOR_STYLE_DIVERSITY_DIR "StyleDiversity_Thermal.xml"

// The UI language table: the list of languages, and for each language id its
// page text and its common text.
#define SENSOR_LANGUAGE_TABLE_FILE SENSOR_LANGUAGE_DIR "Languages.xml"
#define SENSOR_LANGUAGE_FILE_FORMAT SENSOR_LANGUAGE_DIR "Language_%d.xml"
#define SENSOR_COMMON_FILE_FORMAT SENSOR_LANGUAGE_DIR "Common_%d.xml"

// The error log keeps ten kilobytes in each of three files.
enum { SENSOR_ERROR_LOG_SIZE = 10240, SENSOR_ERROR_LOG_COUNT = 3 };

// File names are formatted into buffers of this size.
enum { SENSOR_FILE_NAME_SIZE = 256 };

// Formats the parameter file of one user scheme into the caller's buffer and
// returns it: channel 2 (the thermal sensor) has names of its own; every
// other channel shares the plain form.
char* schemeFileName(char (&p_szFileName)[SENSOR_FILE_NAME_SIZE], int p_nCameraID, int p_nScheme);

#endif
