// Transitional stand-ins (see pending.h): handlers, apply and read paths.
#include "pending.h"
#include "sensorcontroller/ISensorController.h"

std::atomic<bool> g_bShoWBeawayFalg(true);
void setshowBeawayFalg(bool) { SENSOR_NOT_BUILT(); }
bool getshowBeawayFalg() { SENSOR_NOT_BUILT(); return false; }

int ISensorController::doIaCmd(u32, u32, void*) { SENSOR_NOT_BUILT(); return -1; }
int ISensorController::doIaCmd_User(u32, u32, void*) { SENSOR_NOT_BUILT(); return -1; }
int ISensorController::doIaCmd_PanoTuning(u32, u32, void*) { SENSOR_NOT_BUILT(); return -1; }
int ISensorController::doImageAdjust(u32, u32, void*) { SENSOR_NOT_BUILT(); return -1; }
int ISensorController::doHwdr(u32, u32, void*) { SENSOR_NOT_BUILT(); return -1; }
int ISensorController::doDIS(u32, u32, void*) { SENSOR_NOT_BUILT(); return -1; }
int ISensorController::doDNThr(u32, u32, void*) { SENSOR_NOT_BUILT(); return -1; }
int ISensorController::doDNTime(u32, u32, void*) { SENSOR_NOT_BUILT(); return -1; }
int ISensorController::doMirror(u32, u32, void*) { SENSOR_NOT_BUILT(); return -1; }
int ISensorController::doBeaway(u32, u32, void*) { SENSOR_NOT_BUILT(); return -1; }
int ISensorController::notifyToVideo(int, int) { SENSOR_NOT_BUILT(); return -1; }
void ISensorController::setVideoStreamModule(const VideoStreamModule*) { SENSOR_NOT_BUILT(); }
void ISensorController::setShowWDRFalg(bool) { SENSOR_NOT_BUILT(); }
bool ISensorController::getShowWDRFalg(bool&) { SENSOR_NOT_BUILT(); return false; }
void ISensorController::setShowBeawayFalg(bool) { SENSOR_NOT_BUILT(); }
bool ISensorController::getShowBeawayFalg(bool&) { SENSOR_NOT_BUILT(); return false; }

int ISensorController::setParameters(KeyVal*, u32, bool) { SENSOR_NOT_BUILT(); return -1; }
int ISensorController::setParameters(const std::string&, bool) { SENSOR_NOT_BUILT(); return -1; }
int ISensorController::setParameter(int, int, bool) { SENSOR_NOT_BUILT(); return -1; }

bool ISensorController::getParameter(int, int&) { SENSOR_NOT_BUILT(); return false; }
bool ISensorController::getParameters(const std::string&, std::string&) { SENSOR_NOT_BUILT(); return false; }
bool ISensorController::parseSensorParameter(const std::string&, std::vector<std::string>&) { SENSOR_NOT_BUILT(); return false; }
bool ISensorController::getAllParameters(std::string&) { SENSOR_NOT_BUILT(); return false; }
bool ISensorController::getSensorParamRange(int, int&, std::string&) { SENSOR_NOT_BUILT(); return false; }
bool ISensorController::getCmdExecStatus(int, int&) { SENSOR_NOT_BUILT(); return false; }
int ISensorController::SensorCheck(std::string&) { SENSOR_NOT_BUILT(); return -1; }
