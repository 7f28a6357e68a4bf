// The factory set: one row for every element of the DNA style that carries
// both a key ("id") and a default ("value"), in document order.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <tinyxml.h>

#include "DecimalText.h"
#include "SensorFile.h"
#include "diagnostics.h"
#include "sensorcontroller/ISensorController.h"

namespace {

// getFctData as its statements name it, wherever its steps run.
const SensorOperation GET_FCT_DATA_OPERATION = {"getFctData", "int getFctData(int, char*, KeyVal*, u32*, bool, u32)"};

// The ids of every setting (an element with "id" and "value") at or below
// the element, in document order: the rows a row without end would hold.
void collectSettingIds(const TiXmlElement* p_pElement, std::vector<int>& p_vecIds)
{
    if (!p_pElement)
        return;
    const char* szId = p_pElement->Attribute("id");
    if (szId && p_pElement->Attribute("value"))
        p_vecIds.push_back(atoiValue(szId));
    for (const TiXmlElement* pChild = p_pElement->FirstChildElement(); pChild; pChild = pChild->NextSiblingElement())
        collectSettingIds(pChild, p_vecIds);
}

// Room for the ids of the dropped settings in a report; more are counted, not named.
enum { DROPPED_IDS_TEXT_SIZE = 320 };

// A style with more settings than the row holds loses the rest from the
// factory set and so from every scheme row and file (the page still shows
// them): say how many and which.
void reportDroppedSettings(const SensorOperation& p_op, const TiXmlElement* p_pRoot, u32 p_nKept)
{
    std::vector<int> vecIds;
    collectSettingIds(p_pRoot, vecIds);
    const u32 nDropped = vecIds.size() > p_nKept ? static_cast<u32>(vecIds.size()) - p_nKept : 0;
    char szIds[DROPPED_IDS_TEXT_SIZE] = {0};
    size_t nUsed = 0;
    u32 nNamed = 0;
    for (size_t i = p_nKept; i < vecIds.size(); ++i, ++nNamed) {
        char szId[16];
        const int nLength = snprintf(szId, sizeof(szId), nNamed > 0 ? " %d" : "%d", vecIds[i]);
        if (nLength < 0 || nUsed + static_cast<size_t>(nLength) >= sizeof(szIds))
            break;
        memcpy(szIds + nUsed, szId, static_cast<size_t>(nLength) + 1);
        nUsed += static_cast<size_t>(nLength);
    }
    SENSOR_CHECK_IN(p_op, 0 == nDropped,
                    "the row holds %u of the style's %u settings; %u are in no row: ids %s%s\n", p_nKept,
                    static_cast<u32>(vecIds.size()), nDropped, szIds, nNamed < nDropped ? " ..." : "");
}

}  // namespace

int getFctDataFrom(int p_channelID, char* p_szStyle, MergedStyle* p_pMerged, KeyVal* p_pKeyVal, u32* p_pnKeyValNum,
                   bool p_bShowWDRFalg, u32 p_nCapacity)
{
    const SensorOperation& op = GET_FCT_DATA_OPERATION;
    if (!SENSOR_CHECK_BARE_IN(op, NULL != p_pnKeyValNum))
        return -1;
    *p_pnKeyValNum = 0;

    // The fitted document is read as it is: its print would parse back to
    // the same elements, and fails to parse only when it holds nothing.
    const bool bTakeMerged = p_pMerged && p_pMerged->bIsTheText;
    TiXmlDocument objOwnDoc;
    TiXmlDocument& objDnaStyleDoc = bTakeMerged ? p_pMerged->objDoc : objOwnDoc;
    fitStyleDocument(p_channelID, bTakeMerged ? nullptr : (p_szStyle ? p_szStyle : ""), objDnaStyleDoc,
                     p_bShowWDRFalg);
    if (!SENSOR_CHECK_TEXT_BARE_IN(op, !objDnaStyleDoc.NoChildren(),
                                   "objDnaStyleDoc.LoadMem(strDnaStyle.c_str(), TIXML_ENCODING_UTF8)"))
        return KTS_SUCCESS;

    TiXmlElement* pRootNode = objDnaStyleDoc.RootElement();
    // A full array ends the walk; the rows collected so far stay.
    if (!SENSOR_CHECK_TEXT_IN(op, KTS_SUCCESS == style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum, p_nCapacity),
                              "KTS_SUCCESS == style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum)", "p_pnKeyValNum(%u)\n",
                              *p_pnKeyValNum))
        reportDroppedSettings(op, pRootNode, *p_pnKeyValNum);
    return KTS_SUCCESS;
}

int getFctData(int p_channelID, char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, bool p_bShowWDRFalg,
               u32 p_nCapacity)
{
    return getFctDataFrom(p_channelID, p_szStyle, nullptr, p_pKeyVal, p_pnKeyValNum, p_bShowWDRFalg, p_nCapacity);
}

int style2KeyVal(TiXmlElement* element, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, u32 p_nCapacity)
{
    if (!element)
        return 0;
    if (!p_pnKeyValNum)
        return -1;

    const char* szId = element->Attribute("id");
    const char* szValue = element->Attribute("value");
    if (szId && szValue) {
        if (!p_pKeyVal || *p_pnKeyValNum >= p_nCapacity)
            return -1;
        p_pKeyVal[*p_pnKeyValNum].key = static_cast<u32>(atoiValue(szId));
        p_pKeyVal[*p_pnKeyValNum].value = atoiValue(szValue);
        ++*p_pnKeyValNum;
    }

    for (TiXmlElement* pChild = element->FirstChildElement(); pChild; pChild = pChild->NextSiblingElement())
        if (0 != style2KeyVal(pChild, p_pKeyVal, p_pnKeyValNum, p_nCapacity))
            return -1;
    return 0;
}
