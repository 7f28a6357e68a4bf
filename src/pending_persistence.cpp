// Transitional stand-ins (see pending.h): files, parameter store, text codec.
#include "pending.h"
#include "sensorcontroller/ISensorController.h"

INT64 getFileLen(const char*) { SENSOR_NOT_BUILT(); return -1; }
int loadFromFile(const char*, char*, INT64) { SENSOR_NOT_BUILT(); return -1; }
int saveToFile(char*, char*, INT64) { SENSOR_NOT_BUILT(); return -1; }
int keyValFromFile(char*, KeyVal*, u32) { SENSOR_NOT_BUILT(); return -1; }
int keyValToFile(char*, KeyVal*, u32) { SENSOR_NOT_BUILT(); return -1; }
int getVersion(u32*) { SENSOR_NOT_BUILT(); return -1; }
int setVersion(u32) { SENSOR_NOT_BUILT(); return -1; }
void keyval_str2st(const std::string&, KeyVal*, u32* count, u32) { SENSOR_NOT_BUILT(); if (count) *count = 0; }
void keyval_st2str(std::string&, KeyVal*, u32) { SENSOR_NOT_BUILT(); }
int keyval_correct(int, KeyVal*, u32) { SENSOR_NOT_BUILT(); return -1; }

int ISensorController::setKeyValToCache(u32, u32, u32, bool) { SENSOR_NOT_BUILT(); return -2; }
int ISensorController::getKeyValFromCache(u32, u32, u32&) { SENSOR_NOT_BUILT(); return -1; }
bool ISensorController::isKeyValSame(const KeyVal&) { SENSOR_NOT_BUILT(); return false; }
int ISensorController::paramCheck() { SENSOR_NOT_BUILT(); return -1; }
int ISensorController::flush() { SENSOR_NOT_BUILT(); return -1; }
