// The factory set: one row for every element of the DNA style that carries
// both a key ("id") and a default ("value"), in document order.

#include <stdlib.h>

#include <string>

#include <tinyxml.h>

#include "XmlText.h"
#include "diagnostics.h"
#include "sensorcontroller/ISensorController.h"

int getFctData(int p_channelID, char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, bool p_bShowWDRFalg,
               u32 p_nCapacity)
{
    if (!SENSOR_CHECK_BARE(NULL != p_pnKeyValNum))
        return -1;
    *p_pnKeyValNum = 0;

    std::string strDnaStyle;
    SENSOR_CHECK_BARE(KTS_SUCCESS == getDnaStyle(p_channelID,p_szStyle, strDnaStyle,p_bShowWDRFalg));

    TiXmlDocument objDnaStyleDoc;
    parseXmlText(objDnaStyleDoc, strDnaStyle.c_str());
    if (!SENSOR_CHECK_TEXT_BARE(!objDnaStyleDoc.Error(), "objDnaStyleDoc.LoadMem(strDnaStyle.c_str(), TIXML_ENCODING_UTF8)"))
        return KTS_SUCCESS;

    TiXmlElement* pRootNode = objDnaStyleDoc.RootElement();
    // A full array ends the walk; the rows collected so far stay.
    SENSOR_CHECK_TEXT(KTS_SUCCESS == style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum, p_nCapacity),
                      "KTS_SUCCESS == style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum)", "p_pnKeyValNum(%u)\n",
                      *p_pnKeyValNum);
    return KTS_SUCCESS;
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
