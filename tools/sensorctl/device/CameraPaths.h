#ifndef SENSORCTL_CAMERAPATHS_H
#define SENSORCTL_CAMERAPATHS_H

// The camera paths the tool itself reads or makes, as the camera
// application names them; below a state folder with StateFolder::devicePath
// (the library finds them below SENSOR_ROOT).

namespace sensorctl {
namespace camera {

inline constexpr char kFactoryFolder[] = "/mnt/mtd/code/factory_setting";
inline constexpr char kMachineInfo[] = "/mnt/mtd/code/factory_setting/machineinfo.ini";
inline constexpr char kParameterFolder[] = "/mnt/mtd/code/config_file";
// A scheme's parameter file: 8-byte little-endian records (key, value).
inline constexpr char kSchemeFile[] = "/mnt/mtd/code/config_file/sensor%d.cfg";
inline constexpr char kThermalSchemeFile[] = "/mnt/mtd/code/config_file/sensor-thermal%d.cfg";
inline constexpr char kVersionStamp[] = "/mnt/mtd/code/config_file/ktsversion.cfg";
inline constexpr char kLogFolder[] = "/mnt/mtd/log";
inline constexpr char kErrorLog[] = "/mnt/mtd/log/SensorError.log";
inline constexpr char kSignFolder[] = "/mnt/mtd/sign";
inline constexpr char kSignFile[] = "/mnt/mtd/sign/Debug.sign";
inline constexpr char kModuleFolder[] = "/hd1/moduleConfig";
inline constexpr char kModuleConfig[] = "/hd1/moduleConfig/moduleConfig.xml";
inline constexpr char kLanguageTable[] = "/hd1/moduleConfig/sensorConfig/language/Languages.xml";
inline constexpr char kMergeFolder[] = "/tmp";

}  // namespace camera
}  // namespace sensorctl

#endif
