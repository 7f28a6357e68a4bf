// The texts of the channel's image-settings page: the UI style fitted to the
// processor, and the language and common texts of the UI language table.
#include "sensorcontroller/ISensorController.h"

#include "diagnostics.h"

namespace {

// The entry for the language, or the first entry (the fallback language);
// null when the table is empty.
const LanguageConf* findLanguage(const SysConfig& p_stSysConf, int p_nLanguageId)
{
    if (nullptr == p_stSysConf.pstLanguage || 0 == p_stSysConf.nLanguageSum)
        return nullptr;
    for (u32 i = 0; i < p_stSysConf.nLanguageSum; ++i) {
        if (p_stSysConf.pstLanguage[i].nLanguageId == p_nLanguageId)
            return &p_stSysConf.pstLanguage[i];
    }
    return &p_stSysConf.pstLanguage[0];
}

std::string textOrEmpty(const char* p_szText)
{
    return nullptr != p_szText ? std::string(p_szText) : std::string();
}

}  // namespace

std::string ISensorController::getUIStyleFile()
{
    KTMutexManager guard(m_objMutex, __FILE__, __LINE__);
    std::string strTmp;
    SENSOR_CHECK_BARE(KTS_SUCCESS == getDnaStyle(m_nCameraID,m_stSysConf.szUIStyle, strTmp,m_bShowWDRFalg));
    SENSOR_INFO("%s\n", strTmp.c_str());
    return strTmp;
}

std::string ISensorController::getUILanguageFile(int p_nLanguageId)
{
    KTMutexManager guard(m_objMutex, __FILE__, __LINE__);
    SENSOR_DBG("LanguageId(%d)\n", p_nLanguageId);
    const LanguageConf* pLanguage = findLanguage(m_stSysConf, p_nLanguageId);
    return nullptr != pLanguage ? textOrEmpty(pLanguage->szLanguageFile) : std::string();
}

std::string ISensorController::getUICommonFile(int p_nLanguageId)
{
    KTMutexManager guard(m_objMutex, __FILE__, __LINE__);
    SENSOR_DBG("LanguageId(%d)\n", p_nLanguageId);
    const LanguageConf* pLanguage = findLanguage(m_stSysConf, p_nLanguageId);
    return nullptr != pLanguage ? textOrEmpty(pLanguage->szCommonFile) : std::string();
}
