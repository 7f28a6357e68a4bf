// The factory set: one row for every element of the DNA style that carries
// both a key ("id") and a default ("value"), in document order.

#include <stdlib.h>

#include <string>

#include <tinyxml.h>

#include "SensorFile.h"
#include "diagnostics.h"
#include "sensorcontroller/ISensorController.h"

namespace {

// getFctData as its statements name it, wherever its steps run.
const SensorOperation GET_FCT_DATA_OPERATION = {"getFctData", "int getFctData(int, char*, KeyVal*, u32*, bool, u32)"};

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
    SENSOR_CHECK_TEXT_IN(op, KTS_SUCCESS == style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum, p_nCapacity),
                         "KTS_SUCCESS == style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum)", "p_pnKeyValNum(%u)\n",
                         *p_pnKeyValNum);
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
        p_pKeyVal[*p_pnKeyValNum].key = static_cast<u32>(atoi(szId));
        p_pKeyVal[*p_pnKeyValNum].value = atoi(szValue);
        ++*p_pnKeyValNum;
    }

    for (TiXmlElement* pChild = element->FirstChildElement(); pChild; pChild = pChild->NextSiblingElement())
        if (0 != style2KeyVal(pChild, p_pKeyVal, p_pnKeyValNum, p_nCapacity))
            return -1;
    return 0;
}
