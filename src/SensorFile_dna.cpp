// The DNA style: the merged UI style fitted to the ranges and defaults that
// the image processor reports at run time.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "DecimalText.h"
#include "DynamicCommands.h"
#include "SensorFile.h"
#include "TableLookup.h"
#include "XmlText.h"
#include "diagnostics.h"
#include "sensorcontroller/ISensorController.h"
#include "sensorcontroller/ia_ioctrl.h"

namespace {

// The style value that means "take the processor's default" for the keys
// whose own style value otherwise wins.
const int DNA_TAKE_PROCESSOR_DEFAULT = 100;

// Keys whose style value wins over the processor's default when the
// processor allows it.
const int s_anStyleValueWins[] = {KEY_MAX_SHUTTER, KEY_FIX_SHUTTER, KEY_AUTO_FOCUS_NEAR_LIMIT};

// The exclusive partner written into "enable_list" of each switch.
struct EnableListRow {
    int nCmd;
    const char* szEnableList;
};
const EnableListRow s_astEnableLists[] = {
    {KEY_HLC_SWITCH, "128"},
    {KEY_BLC_SWITCH, "112"},
};

// The element's "id" as atoi reads it; false when it has none. Every walk
// asks this of every element: the names are compared here rather than by
// Attribute's string compare of each.
bool elementId(const TiXmlElement* p_pElement, int& p_nId)
{
    for (const TiXmlAttribute* pAttr = p_pElement->FirstAttribute(); pAttr; pAttr = pAttr->Next()) {
        const char* szName = pAttr->Name();
        if ('i' == szName[0] && 'd' == szName[1] && '\0' == szName[2]) {
            p_nId = atoiValue(pAttr->Value());
            return true;
        }
    }
    return false;
}

bool hasId(const TiXmlElement* p_pElement, int p_nCmd)
{
    int nId = 0;
    return elementId(p_pElement, nId) && nId == p_nCmd;
}

// Visits every element with id p_nCmd at or below p_pElement, in document
// order, not descending into a match. The visitor returns nonzero to end the
// walk with that result.
template <typename Visitor>
int forEachMatch(TiXmlElement* p_pElement, int p_nCmd, Visitor& p_visit)
{
    if (!p_pElement)
        return 0;
    if (hasId(p_pElement, p_nCmd))
        return p_visit(p_pElement);
    for (TiXmlElement* pChild = p_pElement->FirstChildElement(); pChild; pChild = pChild->NextSiblingElement()) {
        int nResult = forEachMatch(pChild, p_nCmd, p_visit);
        if (0 != nResult)
            return nResult;
    }
    return 0;
}

bool itemAllowed(const ia_dynamic_params_attr_st& p_stRange, int p_nIndex)
{
    u32 nItems = rangeItemCount(p_stRange);
    for (u32 i = 0; i < nItems; ++i)
        if (p_stRange.item[i] == p_nIndex)
            return true;
    return false;
}

// The elements that the fitting of one style works on, found in one walk of
// the tree: for each id it asks for, the elements with that id in document
// order, not those inside an element of the same id, exactly as
// forEachMatch finds them. The fitting's steps then visit only these
// instead of walking the whole tree (and reading every element's id) again
// for every command.
class StyleIndex {
public:
    StyleIndex(TiXmlElement* p_pRoot, const int* p_pnIds, size_t p_nIdCount)
        : m_pnIds(p_pnIds), m_nIdCount(p_nIdCount)
    {
        std::vector<int> vecAncestorIds;
        collect(p_pRoot, vecAncestorIds);
    }

    // As forEachMatch: the visitor returns nonzero to end the visit with that result.
    template <typename Visitor>
    int forEachMatch(int p_nCmd, Visitor& p_visit)
    {
        for (const Entry& stEntry : m_vecEntries) {
            if (stEntry.pElement && stEntry.nId == p_nCmd) {
                int nResult = p_visit(stEntry.pElement);
                if (0 != nResult)
                    return nResult;
            }
        }
        return 0;
    }

    // The element and all below it are about to leave the tree.
    void forget(TiXmlElement* p_pElement)
    {
        for (Entry& stEntry : m_vecEntries)
            if (stEntry.pElement && isWithin(stEntry.pElement, p_pElement))
                stEntry.pElement = nullptr;
    }

private:
    struct Entry {
        int nId;
        TiXmlElement* pElement;  // null once removed from the tree
    };

    bool wanted(int p_nId) const
    {
        for (size_t i = 0; i < m_nIdCount; ++i)
            if (m_pnIds[i] == p_nId)
                return true;
        return false;
    }

    static bool isWithin(const TiXmlNode* p_pNode, const TiXmlNode* p_pAncestor)
    {
        for (; p_pNode; p_pNode = p_pNode->Parent())
            if (p_pNode == p_pAncestor)
                return true;
        return false;
    }

    void collect(TiXmlElement* p_pElement, std::vector<int>& p_vecAncestorIds)
    {
        if (!p_pElement)
            return;
        int nId = 0;
        bool bOpensMatch = false;
        if (elementId(p_pElement, nId)) {
            // Inside an element of the same id a walk for that id never looks.
            if (wanted(nId) &&
                std::find(p_vecAncestorIds.begin(), p_vecAncestorIds.end(), nId) == p_vecAncestorIds.end()) {
                m_vecEntries.push_back(Entry{nId, p_pElement});
                p_vecAncestorIds.push_back(nId);
                bOpensMatch = true;
            }
        }
        for (TiXmlElement* pChild = p_pElement->FirstChildElement(); pChild; pChild = pChild->NextSiblingElement())
            collect(pChild, p_vecAncestorIds);
        if (bOpensMatch)
            p_vecAncestorIds.pop_back();
    }

    const int* m_pnIds;
    size_t m_nIdCount;
    std::vector<Entry> m_vecEntries;
};

struct FitToRange {
    SensorOperation op;
    int nCmd;
    const ia_dynamic_params_attr_st& stRange;
    StyleIndex* pIndex;  // told of every item removed; null when walking

    int operator()(TiXmlElement* p_pElement) const
    {
        SENSOR_DBG_IN(op, "_________________cmd(%d) default(%d)__________________\n", nCmd, stRange.default_val);
        p_pElement->SetAttribute("value", stRange.default_val);
        TiXmlElement* pNext = NULL;
        for (TiXmlElement* pItem = p_pElement->FirstChildElement(); pItem; pItem = pNext) {
            pNext = pItem->NextSiblingElement();
            const char* szIndex = pItem->Attribute("index");
            if (!szIndex)
                return -1;
            if (itemAllowed(stRange, atoiValue(szIndex)))
                continue;
            SENSOR_DBG_IN(op, "_________________delete comboitem(%s)__________________\n", szIndex);
            if (pIndex)
                pIndex->forget(pItem);
            p_pElement->RemoveChild(pItem);
        }
        return 0;
    }
};

// The fitting's statements name doDnaStyle, the exported step whose work
// they report, whether its elements were found by a walk or in the index.
const SensorOperation DNA_FIT_OPERATION = {"doDnaStyle",
                                           "int doDnaStyle(TiXmlElement*, int, const ia_dynamic_params_attr_st*)"};

struct ReadValue {
    int& nValue;
    int operator()(TiXmlElement* p_pElement) const
    {
        const char* szValue = p_pElement->Attribute("value");
        if (szValue)
            nValue = atoiValue(szValue);
        return 0;
    }
};

struct FindNode {
    TiXmlElement*& pNode;
    int operator()(TiXmlElement* p_pElement) const
    {
        pNode = p_pElement;
        return 0;
    }
};

struct SetEnableList {
    const char* szEnableList;
    int operator()(TiXmlElement* p_pElement) const
    {
        p_pElement->SetAttribute("enable_list", szEnableList);
        return 0;
    }
};

// For the keys whose style value wins: the style's value becomes the
// default when the processor lists it among the allowed values.
void preferStyleValue(StyleIndex& p_index, int p_nIndex, int p_nCmd, ia_dynamic_params_attr_st& dnaParamList)
{
    int nVal = 0;
    ReadValue read = {nVal};
    p_index.forEachMatch(p_nCmd, read);
    if (DNA_TAKE_PROCESSOR_DEFAULT == nVal)
        return;
    u32 nItems = rangeItemCount(dnaParamList);
    printf("dnaCmdList.cmd_list[%d] = dnaParamList.items_cnt(%d)\n", p_nIndex, static_cast<int>(dnaParamList.items_cnt));
    for (u32 j = 0; j < nItems; ++j) {
        printf(" dnaParamList.item[%d] = %d nVal = %d \n", static_cast<int>(j), dnaParamList.item[j], nVal);
        if (dnaParamList.item[j] == nVal) {
            dnaParamList.default_val = nVal;
            break;
        }
    }
}

// Removes the last element with id p_nCmd, if there is one.
void removePlaceholder(StyleIndex& p_index, TiXmlElement* p_pRoot, int p_nCmd)
{
    TiXmlElement* pNode = NULL;
    FindNode find = {pNode};
    p_index.forEachMatch(p_nCmd, find);
    if (!pNode)
        return;
    p_index.forget(pNode);
    DeleteNode(p_pRoot, pNode);
}

}  // namespace

namespace {

// getDnaStyle as its statements name it, wherever its steps run: init runs
// them on the merged document itself.
const SensorOperation GET_DNA_STYLE_OPERATION = {"getDnaStyle", "int getDnaStyle(int, const char*, std::string&, bool)"};

}  // namespace

void fitStyleDocument(int p_channelID, const char* szStyle, TiXmlDocument& objStyleXmlDoc, bool p_bShowWDRFalg)
{
    const SensorOperation& op = GET_DNA_STYLE_OPERATION;
    dnaCmdList dnaCmdList;
    fetchDynamicCmdList(op, p_channelID - 1,
                        "KTS_SUCCESS == ia_ioctrl_v2(p_channelID-1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, "
                        "(void*)(&dnaCmdList))",
                        dnaCmdList);

    // A document handed over parsed is empty when its text did not parse,
    // and only then: its print would parse again.
    if (szStyle)
        parseXmlText(objStyleXmlDoc, szStyle);
    const bool bParsed = szStyle ? !objStyleXmlDoc.Error() : !objStyleXmlDoc.NoChildren();
    if (!SENSOR_CHECK_TEXT_BARE_IN(op, bParsed, "objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)"))
        objStyleXmlDoc.Clear();

    SENSOR_DBG_IN(op, "dnaCmdList.cmd_cnt(%d)\n", static_cast<int>(dnaCmdList.cmd_cnt));
    const u32 nCmdCount = dynamicCmdCount(op, dnaCmdList);

    // Every id the fitting asks for: the processor's commands and the two placeholders.
    int anIds[IA_DNA_CMD_MAX + 2];
    for (u32 i = 0; i < nCmdCount; ++i)
        anIds[i] = static_cast<int>(dnaCmdList.cmd_list[i]);
    anIds[nCmdCount] = KEY_EMPTY1;
    anIds[nCmdCount + 1] = KEY_EMPTY2;
    StyleIndex index(objStyleXmlDoc.RootElement(), anIds, nCmdCount + 2);

    for (u32 i = 0; i < nCmdCount; ++i) {
        int cmd = static_cast<int>(dnaCmdList.cmd_list[i]);
        SENSOR_DBG_IN(op, "dnaCmdList.cmd_list[%d] = cmd(%d)\n", static_cast<int>(i), cmd);

        // Zeroed per command, so that no earlier answer can stand in for this one.
        ia_dynamic_params_attr_st dnaParamList;
        memset(&dnaParamList, 0, sizeof(dnaParamList));
        // A command without an answer is left as the style has it.
        if (!SENSOR_CHECK_BARE_IN(op, KTS_SUCCESS == ia_ioctrl_v2(p_channelID-1, (ia_cmd_e)dnaCmdList.cmd_list[i], IA_CMD_OPT_GET_PARAM_RNAGE, (void*)(&dnaParamList))))
            continue;
        // Only a value list names the choices that remain; the items of any
        // other kind (a min/max pair) are no choices, and fitting to them
        // would strip the element's items and default.
        if (IA_DNA_TYPE_VALUE_LIST != dnaParamList.type) {
            SENSOR_DBG_IN(op, "cmd(%d) range type(%u) is no value list: left as the style has it\n", cmd,
                          dnaParamList.type);
            continue;
        }
        SENSOR_CHECK_IN(op, dnaParamList.items_cnt <= IA_DNA_ITEM_MAX, "dnaParamList.items_cnt(%u)\n",
                        dnaParamList.items_cnt);

        if (tableHolds(s_anStyleValueWins, cmd))
            preferStyleValue(index, static_cast<int>(i), cmd, dnaParamList);

        // doDnaStyle's work, on the indexed elements.
        FitToRange fit = {DNA_FIT_OPERATION, cmd, dnaParamList, &index};
        SENSOR_CHECK_TEXT_BARE_IN(op, KTS_SUCCESS == index.forEachMatch(cmd, fit),
                                  "KTS_SUCCESS == doDnaStyle(objStyleXmlDoc.RootElement(), dnaCmdList.cmd_list[i], "
                                  "&dnaParamList)");
    }

    if (p_bShowWDRFalg)
        removePlaceholder(index, objStyleXmlDoc.RootElement(), KEY_EMPTY1);
    if (g_bShoWBeawayFalg.load())
        removePlaceholder(index, objStyleXmlDoc.RootElement(), KEY_EMPTY2);
}

int getDnaStyle(int p_channelID, const char* szStyle, std::string& out, bool p_bShowWDRFalg)
{
    TiXmlDocument objStyleXmlDoc;
    fitStyleDocument(p_channelID, szStyle ? szStyle : "", objStyleXmlDoc, p_bShowWDRFalg);
    TiXmlPrinter printer;
    objStyleXmlDoc.Accept(&printer);
    out = printer.CStr();
    return KTS_SUCCESS;
}

int doDnaStyle(TiXmlElement* element, int cmd, const ia_dynamic_params_attr_st* range)
{
    if (!element)
        return 0;
    if (!range)
        return -1;
    FitToRange fit = {SENSOR_OPERATION, cmd, *range, nullptr};
    return forEachMatch(element, cmd, fit);
}

int getDnaValbyCmdId(TiXmlElement* element, int cmd, int& value)
{
    ReadValue read = {value};
    forEachMatch(element, cmd, read);
    return 0;
}

int getNodebyCmdId(TiXmlElement* element, int cmd, TiXmlElement*& node)
{
    FindNode find = {node};
    forEachMatch(element, cmd, find);
    return 0;
}

int DeleteNode(TiXmlElement* root, TiXmlElement* node)
{
    if (!root || !node)
        return -1;
    TiXmlNode* pParent = node->Parent();
    if (pParent && pParent->ToElement())
        pParent->RemoveChild(node);
    return 0;
}

int ModifyNodebyCmdId(TiXmlElement* element, int cmd)
{
    for (size_t i = 0; i < countOf(s_astEnableLists); ++i) {
        if (s_astEnableLists[i].nCmd != cmd)
            continue;
        SetEnableList mark = {s_astEnableLists[i].szEnableList};
        forEachMatch(element, cmd, mark);
    }
    return 0;
}
