// Transitional stand-ins (see pending.h): system configuration and UI style.
#include "pending.h"
#include "sensorcontroller/ISensorController.h"

int initSysConf(int, const ModuleConfigure&, SysConfig*) { SENSOR_NOT_BUILT(); return -1; }
void uinitSysConf(SysConfig*) { SENSOR_NOT_BUILT(); }
int mergeStyle(ModuleConfig*, char**, char*) { SENSOR_NOT_BUILT(); return -1; }
int updateStyleTab(TiXmlDocument*, const char*, const char*, const TiXmlElement*) { SENSOR_NOT_BUILT(); return -1; }
int getDnaStyle(int, const char*, std::string&, bool) { SENSOR_NOT_BUILT(); return -1; }
int doDnaStyle(TiXmlElement*, int, const ia_dynamic_params_attr_st*) { SENSOR_NOT_BUILT(); return -1; }
int getDnaValbyCmdId(TiXmlElement*, int, int&) { SENSOR_NOT_BUILT(); return -1; }
int getNodebyCmdId(TiXmlElement*, int, TiXmlElement*&) { SENSOR_NOT_BUILT(); return -1; }
int DeleteNode(TiXmlElement*, TiXmlElement*) { SENSOR_NOT_BUILT(); return -1; }
int ModifyNodebyCmdId(TiXmlElement*, int) { SENSOR_NOT_BUILT(); return -1; }
int getFctData(int, char*, KeyVal*, u32* count, bool, u32) { SENSOR_NOT_BUILT(); if (count) *count = 0; return -1; }
int style2KeyVal(TiXmlElement*, KeyVal*, u32*, u32) { SENSOR_NOT_BUILT(); return -1; }
