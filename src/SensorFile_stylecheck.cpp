// The check of a hand-edited style: every setting element that the factory
// set, the fitting or the page would read otherwise than it says (a value
// that is no number, a range upside down, an id given twice) is named in
// the error log at init. The style is still read as before: the check
// reports, it changes nothing.

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <tinyxml.h>

#include "SensorFile.h"
#include "diagnostics.h"

namespace {

// The failed checks name what was checked in these words.
const char* const STYLE_CHECK_TEXT = "the style's setting elements";

// Only this many findings are named; the rest are counted.
const u32 STYLE_FINDINGS_NAMED = 32;

// true when the text is a whole decimal int: an optional sign and digits,
// nothing else (no blanks, no fraction, within int's range).
bool decimalInt(const char* p_szText, int& p_nValue)
{
    if (!p_szText || !*p_szText)
        return false;
    const char* p = p_szText;
    if (*p == '-' || *p == '+')
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    errno = 0;
    char* szEnd = nullptr;
    const long nValue = strtol(p_szText, &szEnd, 10);
    if (*szEnd != '\0' || errno == ERANGE || nValue < INT_MIN || nValue > INT_MAX)
        return false;
    p_nValue = static_cast<int>(nValue);
    return true;
}

// A setting as a finding names it: the element, its id, its label and its tab.
std::string describe(const TiXmlElement& p_element, const std::string& p_strTab)
{
    std::string strText = "<";
    strText += p_element.Value();
    const char* szId = p_element.Attribute("id");
    strText += " id=\"" + std::string(szId ? szId : "") + "\"";
    const char* szLabel = p_element.Attribute("label");
    if (szLabel)
        strText += " label=\"" + std::string(szLabel) + "\"";
    strText += ">";
    if (!p_strTab.empty())
        strText += " in tab \"" + p_strTab + "\"";
    return strText;
}

struct SeenSetting {
    int nId;
    std::string strWhere;
};

class StyleChecker {
public:
    explicit StyleChecker(const SensorOperation& p_op) : m_op(p_op) {}

    void walk(const TiXmlElement* p_pElement, const std::string& p_strTab)
    {
        for (; p_pElement; p_pElement = p_pElement->NextSiblingElement()) {
            std::string strTab = p_strTab;
            const char* szId = p_pElement->Attribute("id");
            if (szId && p_pElement->Attribute("value"))
                checkSetting(*p_pElement, p_strTab);
            else if (szId)
                report(describe(*p_pElement, p_strTab),
                       "it has an id but no value, so it is no setting: the factory set and the page leave it out");
            else if (p_pElement->Attribute("key"))
                strTab = p_pElement->Attribute("key");
            walk(p_pElement->FirstChildElement(), strTab);
        }
    }

    u32 findings() const { return m_nFindings; }

    void reportUnnamed() const
    {
        if (m_nFindings > STYLE_FINDINGS_NAMED)
            SENSOR_CHECK_TEXT_IN(m_op, false, STYLE_CHECK_TEXT, "%u more findings in the style, not named\n",
                                 m_nFindings - STYLE_FINDINGS_NAMED);
    }

private:
    void report(const std::string& p_strWhere, const std::string& p_strWhat)
    {
        if (++m_nFindings <= STYLE_FINDINGS_NAMED)
            SENSOR_CHECK_TEXT_IN(m_op, false, STYLE_CHECK_TEXT, "style: %s: %s\n", p_strWhere.c_str(),
                                 p_strWhat.c_str());
    }

    // An attribute that is there must be a number; false when it is not there or is no number.
    bool number(const TiXmlElement& p_element, const std::string& p_strWhere, const char* p_szName, int& p_nValue)
    {
        const char* szText = p_element.Attribute(p_szName);
        if (!szText)
            return false;
        if (decimalInt(szText, p_nValue))
            return true;
        report(p_strWhere, std::string(p_szName) + " \"" + szText + "\" is not a whole number (read as " +
                               std::to_string(atoi(szText)) + ")");
        return false;
    }

    void checkSetting(const TiXmlElement& p_element, const std::string& p_strTab)
    {
        const std::string strWhere = describe(p_element, p_strTab);
        int nId = 0;
        if (number(p_element, strWhere, "id", nId)) {
            for (const SeenSetting& stSeen : m_vecSeen)
                if (stSeen.nId == nId) {
                    report(strWhere, "id " + std::to_string(nId) + " is already the setting " + stSeen.strWhere);
                    break;
                }
            m_vecSeen.push_back(SeenSetting{nId, strWhere});
        }
        int nValue = 0, nMin = 0, nMax = 0, nStep = 0;
        const bool bValue = number(p_element, strWhere, "value", nValue);
        const bool bMin = number(p_element, strWhere, "min", nMin);
        const bool bMax = number(p_element, strWhere, "max", nMax);
        if (number(p_element, strWhere, "step", nStep) && nStep <= 0)
            report(strWhere, "step " + std::to_string(nStep) + " is not above 0");
        if (bMin && bMax && nMin > nMax)
            report(strWhere, "min " + std::to_string(nMin) + " is above max " + std::to_string(nMax));
        else if (bValue && ((bMin && nValue < nMin) || (bMax && nValue > nMax)))
            report(strWhere, "value " + std::to_string(nValue) + " is outside " +
                                 (bMin ? std::to_string(nMin) : std::string()) + ".." +
                                 (bMax ? std::to_string(nMax) : std::string()));
        checkItems(p_element, strWhere);
    }

    void checkItems(const TiXmlElement& p_element, const std::string& p_strWhere)
    {
        std::vector<int> vecIndices;
        for (const TiXmlElement* pItem = p_element.FirstChildElement(); pItem; pItem = pItem->NextSiblingElement()) {
            const char* szIndex = pItem->Attribute("index");
            int nIndex = 0;
            if (!szIndex) {
                report(p_strWhere, std::string("its <") + pItem->Value() + "> has no index");
            } else if (!decimalInt(szIndex, nIndex)) {
                report(p_strWhere, std::string("item index \"") + szIndex + "\" is not a whole number");
            } else {
                for (int nSeen : vecIndices)
                    if (nSeen == nIndex) {
                        report(p_strWhere, "item index " + std::to_string(nIndex) + " is given twice");
                        break;
                    }
                vecIndices.push_back(nIndex);
            }
        }
    }

    const SensorOperation& m_op;
    std::vector<SeenSetting> m_vecSeen;
    u32 m_nFindings = 0;
};

}  // namespace

u32 checkStyleSettings(const SensorOperation& p_op, const TiXmlElement* p_pRoot)
{
    StyleChecker checker(p_op);
    checker.walk(p_pRoot, "");
    checker.reportUnnamed();
    return checker.findings();
}
