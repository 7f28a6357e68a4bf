// System configuration of one channel: the module configuration copy, the
// scheme count, the device type, the merged UI style and the UI language table.

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <tinyxml.h>

#include "SchemeRow.h"
#include "SensorFile.h"
#include "SensorPaths.h"
#include "TableLookup.h"
#include "XmlText.h"
#include "diagnostics.h"
#include "sensorcontroller/ISensorController.h"
#include "sensorcontroller/platform/DeviceType.h"
#include "sensorcontroller/platform/MachineInfo.h"
#include "sensorcontroller/platform/SensorRoot.h"

namespace {

// The most user schemes a channel may have.
const u32 SENSOR_SCHEME_SUM_MAX = 64;

// Scheme count when the detail text has no "max_scheme" field.
const u32 DEFAULT_SCHEME_SUM = 4;

// The most languages the UI language table holds.
const u32 SENSOR_LANGUAGE_SUM_MAX = 32;

// Any camera number.
const int ANY_CAMERA = 0;

// Device types this controller knows; any other number is reported and
// served with the dome files.
const int s_anAcceptedDeviceTypes[] = {
    DeviceType::IPCAMERA,
    DeviceType::FACE_DETECT,
    DeviceType::VEHICLE_DETECT,
    DeviceType::AIMULTI_OBJECT_DETECT,
    DeviceType::IPDOME,
    DeviceType::LPR,
    DeviceType::IPP,
    DeviceType::HUMAN_TEMPERATURE,
    DeviceType::THERMAL_DEVICE,
    DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE,
    DeviceType::FISHEYE,
    DeviceType::DOMECORE,
    DeviceType::THERMAL_DOUBLE_SENSOR_DOME_DEVICE,
    DeviceType::DOMECORE_THERMAL_DEVICE,
};

const int s_anThermalTypes[] = {
    DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE,
    DeviceType::THERMAL_DEVICE,
    DeviceType::HUMAN_TEMPERATURE,
    DeviceType::THERMAL_DOUBLE_SENSOR_DOME_DEVICE,
};

const int s_anBoxTypes[] = {
    DeviceType::IPCAMERA,
    DeviceType::LPR,
    DeviceType::IPP,
    DeviceType::FISHEYE,
    DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE,
    DeviceType::THERMAL_DEVICE,
    DeviceType::FACE_DETECT,
    DeviceType::VEHICLE_DETECT,
    DeviceType::HUMAN_TEMPERATURE,
    DeviceType::AIMULTI_OBJECT_DETECT,
};

// Which style and diversity files serve a device type on a camera number.
// The first row that fits wins; a row without device types fits every type.
struct StyleFileRow {
    const int* pnDeviceTypes;
    size_t nDeviceTypeCount;
    int nCameraID;  // ANY_CAMERA or one camera number
    const char* szStyleFile;
    const char* szDiversityFile;
};

#define SENSOR_TYPE_LIST(list) list, countOf(list)

const StyleFileRow s_astStyleFiles[] = {
    {SENSOR_TYPE_LIST(s_anThermalTypes), THERMAL_CHANNEL, SENSOR_STYLE_THERMAL_FILE,
     SENSOR_STYLE_DIVERSITY_THERMAL_FILE},
    {SENSOR_TYPE_LIST(s_anBoxTypes), ANY_CAMERA, SENSOR_STYLE_FILE, SENSOR_STYLE_DIVERSITY_FILE},
    {nullptr, 0, ANY_CAMERA, SENSOR_STYLE_DOME_FILE, SENSOR_STYLE_DIVERSITY_DOME_FILE},
};

bool isAcceptedDeviceType(int p_nDeviceType)
{
    return tableHolds(s_anAcceptedDeviceTypes, p_nDeviceType);
}

const StyleFileRow& styleFilesFor(int p_nDeviceType, int p_nCameraID)
{
    const size_t nRows = countOf(s_astStyleFiles);
    for (size_t i = 0; i < nRows; ++i) {
        const StyleFileRow& row = s_astStyleFiles[i];
        bool bTypeFits = !row.pnDeviceTypes || tableHolds(row.pnDeviceTypes, row.nDeviceTypeCount, p_nDeviceType);
        bool bCameraFits = ANY_CAMERA == row.nCameraID || row.nCameraID == p_nCameraID;
        if (bTypeFits && bCameraFits)
            return row;
    }
    return s_astStyleFiles[nRows - 1];
}

// Copies a text into a fixed field, cut to the field with its terminator.
void copyCut(char* p_szField, size_t p_nFieldSize, const std::string& p_strText)
{
    size_t nCopy = p_strText.size() < p_nFieldSize - 1 ? p_strText.size() : p_nFieldSize - 1;
    memcpy(p_szField, p_strText.data(), nCopy);
    p_szField[nCopy] = '\0';
}

// A language id as the table file writes it: a plain decimal number that
// fits the id field.
bool parseLanguageId(const char* p_szText, s32& p_nId)
{
    if (nullptr == p_szText || !((*p_szText >= '0' && *p_szText <= '9') || '-' == *p_szText))
        return false;
    char* pEnd = nullptr;
    errno = 0;
    long nValue = strtol(p_szText, &pEnd, 10);
    if (0 != errno || *pEnd != '\0' || nValue < INT_MIN || nValue > INT_MAX)
        return false;
    p_nId = static_cast<s32>(nValue);
    return true;
}

bool holdsLanguage(const SysConfig& p_stSysConf, s32 p_nId)
{
    for (u32 i = 0; i < p_stSysConf.nLanguageSum; ++i) {
        if (p_stSysConf.pstLanguage[i].nLanguageId == p_nId)
            return true;
    }
    return false;
}

// One language text of the table; a listed text that cannot be read stays
// null (the lookups then hand out an empty text) and is reported.
char* loadLanguageText(const SensorOperation& p_op, const char* p_szFormat, s32 p_nId)
{
    char szFileName[SENSOR_FILE_NAME_SIZE] = {0};
    snprintf(szFileName, sizeof(szFileName), p_szFormat, static_cast<int>(p_nId));
    if (!SENSOR_CHECK_IN(p_op, pathExists(szFileName), "file(%s)\n", szFileName))
        return nullptr;
    int nResult = -1;
    char* szText = loadTextBlock(szFileName, nResult);
    if (SENSOR_CHECK_IN(p_op, nResult >= 0, "file(%s)\n", szFileName))
        return szText;
    free(szText);
    return nullptr;
}

// Fills the UI language table from the language folder: the table file lists
// the languages in order (the first is the fallback), and each language id
// has a page text and a common text beside it. A device without the table
// file has no languages; that is not a fault.
void loadLanguageTable(const SensorOperation& p_op, SysConfig* p_stSysConf)
{
    if (!pathExists(SENSOR_LANGUAGE_TABLE_FILE))
        return;
    int nResult = -1;
    char* szTable = loadTextBlock(SENSOR_LANGUAGE_TABLE_FILE, nResult);
    TiXmlDocument objDoc;
    objDoc.Parse(szTable ? szTable : "", 0, TIXML_ENCODING_UTF8);
    free(szTable);
    const TiXmlElement* pRoot = objDoc.RootElement();
    if (!SENSOR_CHECK_IN(p_op, nResult > 0 && !objDoc.Error() && pRoot, "file(%s)\n", SENSOR_LANGUAGE_TABLE_FILE))
        return;

    p_stSysConf->pstLanguage = static_cast<LanguageConf*>(calloc(SENSOR_LANGUAGE_SUM_MAX, sizeof(LanguageConf)));
    if (!SENSOR_CHECK_BARE_IN(p_op, NULL != p_stSysConf->pstLanguage))
        return;
    for (const TiXmlElement* pEntry = pRoot->FirstChildElement("language"); pEntry;
         pEntry = pEntry->NextSiblingElement("language")) {
        const char* szId = pEntry->Attribute("id");
        s32 nId = 0;
        if (!SENSOR_CHECK_IN(p_op, parseLanguageId(szId, nId) && !holdsLanguage(*p_stSysConf, nId),
                             "language id(%s)\n", szId ? szId : "(none)"))
            continue;
        if (!SENSOR_CHECK_IN(p_op, p_stSysConf->nLanguageSum < SENSOR_LANGUAGE_SUM_MAX, "language id(%d)\n",
                             static_cast<int>(nId)))
            break;
        LanguageConf& stLanguage = p_stSysConf->pstLanguage[p_stSysConf->nLanguageSum++];
        stLanguage.nLanguageId = nId;
        stLanguage.szLanguageFile = loadLanguageText(p_op, SENSOR_LANGUAGE_FILE_FORMAT, nId);
        stLanguage.szCommonFile = loadLanguageText(p_op, SENSOR_COMMON_FILE_FORMAT, nId);
    }
}

// The module configuration's copy. Texts longer than their fields are cut;
// the cut is reported so that a detail field lost at the end can be traced.
void copyModuleConfig(const SensorOperation& p_op, const ModuleConfigure& p_objModuleConfigure, ModuleConfig& stModule)
{
    copyCut(stModule.szReserved1, sizeof(stModule.szReserved1), "xxx");
    copyCut(stModule.szReserved2, sizeof(stModule.szReserved2), "xxx");
    stModule.nModuleId = p_objModuleConfigure.getModuleId();
    std::string strDetail = p_objModuleConfigure.getDetail();
    std::string strParameters = p_objModuleConfigure.getParameters();
    SENSOR_CHECK_IN(p_op, strDetail.size() < sizeof(stModule.szDetail), "detail length(%u)\n",
                    static_cast<unsigned>(strDetail.size()));
    SENSOR_CHECK_IN(p_op, strParameters.size() < sizeof(stModule.szParameters), "parameters length(%u)\n",
                    static_cast<unsigned>(strParameters.size()));
    copyCut(stModule.szDetail, sizeof(stModule.szDetail), strDetail);
    copyCut(stModule.szParameters, sizeof(stModule.szParameters), strParameters);
}

// The scheme count from the detail text's "max_scheme" field.
void readSchemeSum(const SensorOperation& p_op, SysConfig* p_stSysConf)
{
    p_stSysConf->nSchemeSum = DEFAULT_SCHEME_SUM;
    getDetailFieldTou32(p_stSysConf->moduleConfig.szDetail, "max_scheme", &p_stSysConf->nSchemeSum);
    // Each scheme is a row in memory and a file on flash: a count past any real
    // page (or a negative text read as unsigned) must not size them.
    if (!SENSOR_CHECK_IN(p_op, p_stSysConf->nSchemeSum <= SENSOR_SCHEME_SUM_MAX, "nSchemeSum(%u)\n",
                         p_stSysConf->nSchemeSum))
        p_stSysConf->nSchemeSum = SENSOR_SCHEME_SUM_MAX;
}

void readDeviceType(const SensorOperation& p_op, SysConfig* p_stSysConf)
{
    MachineInfo machineInfo;
    SENSOR_CHECK_TEXT_BARE_IN(p_op, SystemInfoParser::parseMachineInfo(SENSOR_MACHINE_INFO_FILE, machineInfo),
                              "SystemInfoParser::parseMachineInfo(\"/mnt/mtd/code/factory_setting/machineinfo.ini\", "
                              "machineInfo)");
    p_stSysConf->nDeviceType = machineInfo.getDeviceType();
    SENSOR_CHECK_TEXT_BARE_IN(p_op, isAcceptedDeviceType(p_stSysConf->nDeviceType),
                              "DeviceType::IPCAMERA == p_stSysConf->nDeviceType || "
                              "DeviceType::FACE_DETECT == p_stSysConf->nDeviceType || "
                              "DeviceType::VEHICLE_DETECT == p_stSysConf->nDeviceType || "
                              "DeviceType::AIMULTI_OBJECT_DETECT == p_stSysConf->nDeviceType || "
                              "DeviceType::IPDOME == p_stSysConf->nDeviceType || "
                              "DeviceType::LPR == p_stSysConf->nDeviceType || "
                              "DeviceType::IPP == p_stSysConf->nDeviceType || "
                              "DeviceType::HUMAN_TEMPERATURE == p_stSysConf->nDeviceType || "
                              "DeviceType::THERMAL_DEVICE == p_stSysConf->nDeviceType || "
                              "DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE == p_stSysConf->nDeviceType || "
                              "DeviceType::FISHEYE == p_stSysConf->nDeviceType || "
                              "DeviceType::DOMECORE == p_stSysConf->nDeviceType || "
                              "DeviceType::THERMAL_DOUBLE_SENSOR_DOME_DEVICE == p_stSysConf->nDeviceType || "
                              "DeviceType::DOMECORE_THERMAL_DEVICE == p_stSysConf->nDeviceType");
}

// The style and diversity files of the device type, merged into szUIStyle
// (and into p_pMerged's document when given).
void loadMergedStyle(const SensorOperation& p_op, int p_nCameraID, SysConfig* p_stSysConf, MergedStyle* p_pMerged)
{
    const StyleFileRow& stFiles = styleFilesFor(p_stSysConf->nDeviceType, p_nCameraID);
    std::string strStyleFileName = stFiles.szStyleFile;
    std::string strStyleDivFileName = stFiles.szDiversityFile;

    int nResult = -1;
    p_stSysConf->szUIStyle = loadTextBlock(strStyleFileName.c_str(), nResult);
    SENSOR_CHECK_TEXT_BARE_IN(p_op, nResult > 0,
                              "loadFromFile(strStyleFileName.c_str(), p_stSysConf->szUIStyle, "
                              "getFileLen(strStyleFileName.c_str())) > 0");

    char* ui_styleDiversity = loadTextBlock(strStyleDivFileName.c_str(), nResult);
    SENSOR_CHECK_TEXT_BARE_IN(p_op, nResult > 0,
                              "loadFromFile(strStyleDivFileName.c_str(), ui_styleDiversity, "
                              "getFileLen(strStyleDivFileName.c_str())) > 0");

    SENSOR_CHECK_TEXT_BARE_IN(
        p_op,
        KTS_SUCCESS == mergeStyleKeeping(&p_stSysConf->moduleConfig, &p_stSysConf->szUIStyle, ui_styleDiversity,
                                         p_pMerged),
        "KTS_SUCCESS == mergeStyle(&p_stSysConf->moduleConfig, &p_stSysConf->szUIStyle, ui_styleDiversity)");
    free(ui_styleDiversity);

    // A hand-edited style that reads otherwise than it says is named here,
    // once per init, before the fitting takes its values.
    if (p_pMerged) {
        checkStyleSettings(p_op, p_pMerged->objDoc.RootElement());
    } else if (p_stSysConf->szUIStyle) {
        TiXmlDocument objStyle;
        parseXmlText(objStyle, p_stSysConf->szUIStyle);
        checkStyleSettings(p_op, objStyle.RootElement());
    }
}

}  // namespace

namespace {

// initSysConf as its statements name it, wherever its steps run.
const SensorOperation INIT_SYS_CONF_OPERATION = {"initSysConf", "int initSysConf(int, const ModuleConfigure&, SysConfig*)"};

}  // namespace

int initSysConfKeeping(int p_nCameraID, const ModuleConfigure& p_objModuleConfigure, SysConfig* p_stSysConf,
                       MergedStyle* p_pMerged)
{
    const SensorOperation& op = INIT_SYS_CONF_OPERATION;
    if (!SENSOR_CHECK_BARE_IN(op, NULL != p_stSysConf))
        return -1;
    memset(p_stSysConf, 0, sizeof(*p_stSysConf));
    copyModuleConfig(op, p_objModuleConfigure, p_stSysConf->moduleConfig);
    readSchemeSum(op, p_stSysConf);
    readDeviceType(op, p_stSysConf);
    loadMergedStyle(op, p_nCameraID, p_stSysConf, p_pMerged);
    loadLanguageTable(op, p_stSysConf);
    return KTS_SUCCESS;
}

int initSysConf(int p_nCameraID, const ModuleConfigure& p_objModuleConfigure, SysConfig* p_stSysConf)
{
    return initSysConfKeeping(p_nCameraID, p_objModuleConfigure, p_stSysConf, nullptr);
}

void uinitSysConf(SysConfig* p_stSysConf)
{
    if (!p_stSysConf)
        return;
    // The released pointers are cleared, so that a second release finds
    // nothing to free; the module copy, scheme count and device type stay
    // for a reset that initialises again from them. The language table is
    // the library's own (initSysConf fills it), so its array goes too.
    if (p_stSysConf->pstLanguage) {
        for (u32 i = 0; i < p_stSysConf->nLanguageSum; ++i) {
            LanguageConf& stLanguage = p_stSysConf->pstLanguage[i];
            free(stLanguage.szCommonFile);
            free(stLanguage.szLanguageFile);
        }
        free(p_stSysConf->pstLanguage);
        p_stSysConf->pstLanguage = nullptr;
    }
    p_stSysConf->nLanguageSum = 0;
    free(p_stSysConf->szUIStyle);
    p_stSysConf->szUIStyle = nullptr;
}
