// Transitional stand-ins (see pending.h): lifecycle, schemes, restore, UI texts.
#include "pending.h"
#include "sensorcontroller/ISensorController.h"

bool ISensorController::init(const ModuleConfigure&) { SENSOR_NOT_BUILT(); return false; }
void ISensorController::uinit() { SENSOR_NOT_BUILT(); }
bool ISensorController::resetParameters() { SENSOR_NOT_BUILT(); return false; }

int ISensorController::switch_to(int, bool) { SENSOR_NOT_BUILT(); return -1; }
bool ISensorController::setParamScheme(int) { SENSOR_NOT_BUILT(); return false; }
bool ISensorController::getParamScheme(int&) { SENSOR_NOT_BUILT(); return false; }
bool ISensorController::setParamMode(int) { SENSOR_NOT_BUILT(); return false; }
bool ISensorController::getParamMode(int&) { SENSOR_NOT_BUILT(); return false; }
int ISensorController::judgeCurScheme(int&, int&) { SENSOR_NOT_BUILT(); return -1; }
int ISensorController::LPR_switch_to(int) { SENSOR_NOT_BUILT(); return -1; }
// The worker's body does nothing until the scheme logic lands.
int ISensorController::sensorThread() { SENSOR_NOT_BUILT(); return -1; }
bool ISensorController::getDNState(int&) { SENSOR_NOT_BUILT(); return false; }

int ISensorController::restore(int) { SENSOR_NOT_BUILT(); return -1; }
bool ISensorController::restoreAeMode() { SENSOR_NOT_BUILT(); return false; }
bool ISensorController::resetToLastParameters() { SENSOR_NOT_BUILT(); return false; }

std::string ISensorController::getUIStyleFile() { SENSOR_NOT_BUILT(); return std::string(); }
std::string ISensorController::getUILanguageFile(int) { SENSOR_NOT_BUILT(); return std::string(); }
std::string ISensorController::getUICommonFile(int) { SENSOR_NOT_BUILT(); return std::string(); }
