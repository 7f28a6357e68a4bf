// Merging the UI style with the diversity entries that fit this module.

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <tinyxml.h>

#include "SensorFile.h"
#include "SensorPaths.h"
#include "XmlText.h"
#include "diagnostics.h"
#include "sensorcontroller/ISensorController.h"
#include "sensorcontroller/platform/Folders.h"
#include "sensorcontroller/platform/KTFile.h"
#include "sensorcontroller/platform/KTMutex.h"
#include "sensorcontroller/platform/SensorRoot.h"
#include "sensorcontroller/platform/StringHandler.h"

namespace {

// A detail value is matched over this many characters.
const size_t DIVERSITY_MATCH_LENGTH = 5;

// Room for one detail value (nine characters and the terminator).
enum { DIVERSITY_VALUE_SIZE = 10 };

// Every controller of the process saves its merge to the same file, so the
// save and the read-back of two merges must not interleave.
KTMutex& mergeFileMutex()
{
    static KTMutex s_objMutex;
    return s_objMutex;
}

std::string printDocument(const TiXmlDocument& p_objDoc)
{
    TiXmlPrinter printer;
    p_objDoc.Accept(&printer);
    return printer.CStr();
}

// Parses a text held in memory; a text that does not parse leaves an empty
// document (the parser keeps what it read before the error otherwise).
bool parseText(TiXmlDocument& p_objDoc, const char* p_szText)
{
    parseXmlText(p_objDoc, p_szText);
    if (!p_objDoc.Error())
        return true;
    p_objDoc.Clear();
    return false;
}

bool agreesWithDetail(const char* p_szAccepted, const char* p_szDetailValue)
{
    return 0 == strncmp(p_szAccepted, p_szDetailValue, DIVERSITY_MATCH_LENGTH);
}

// An attribute selects its entry when the module's detail field of the same
// name agrees with one of the listed values (or with the whole list).
bool attributeSelects(const SensorOperation& p_op, const ModuleConfig* p_pModuleConfig,
                      const TiXmlAttribute* modi_attr)
{
    char szDetailValue[DIVERSITY_VALUE_SIZE] = {0};
    bool bAgreed = false;
    if (0 == getDetailFieldToStr(p_pModuleConfig->szDetail, modi_attr->Name(), szDetailValue, sizeof(szDetailValue))) {
        std::vector<std::string> pieces;
        StringHandler::split(modi_attr->Value(), pieces, ",");
        for (size_t i = 0; i < pieces.size() && !bAgreed; ++i)
            bAgreed = agreesWithDetail(pieces[i].c_str(), szDetailValue);
        if (!bAgreed)
            bAgreed = agreesWithDetail(modi_attr->Value(), szDetailValue);
    }
    if (!bAgreed)
        SENSOR_DBG_IN(p_op, "modi_attr->Name()(%s), modi_attr->Value()(%s) nVal(%s)\n", modi_attr->Name(),
                      modi_attr->Value(), szDetailValue);
    return bAgreed;
}

void applyEntry(const SensorOperation& p_op, TiXmlDocument& doc_style, const TiXmlElement* node_first,
                const TiXmlAttribute* modi_attr)
{
    SENSOR_DBG_IN(p_op, "modi_attr->Name()(%s), modi_attr->Value()(%s)\n", modi_attr->Name(), modi_attr->Value());
    const TiXmlElement* node_second = NULL;
    if (!SENSOR_CHECK_BARE_IN(p_op, NULL != (node_second = node_first->FirstChildElement())))
        return;
    for (; node_second; node_second = node_second->NextSiblingElement()) {
        SENSOR_DBG_IN(p_op, "modi_attr->Name()(%s), modi_attr->Value()(%s)\n", modi_attr->Name(), modi_attr->Value());
        updateStyleTab(&doc_style, node_second->Value(), node_second->Attribute("tab_key"),
                       node_second->FirstChildElement());
        SENSOR_DBG_IN(p_op, "modi_attr->Name()(%s), modi_attr->Value()(%s)\n", modi_attr->Name(), modi_attr->Value());
    }
}

// Puts a new block in the style's place. Without one (no memory) the old
// block stays owned by the caller, emptied so that no stale style is taken
// for the merged one.
bool replaceStyle(char** ui_style, char* p_szBlock)
{
    if (!p_szBlock) {
        if (*ui_style)
            (*ui_style)[0] = '\0';
        return false;
    }
    free(*ui_style);
    *ui_style = p_szBlock;
    return true;
}

// Replaces the style block with the merge file's content. false when the
// file could not be read back; the block then holds an empty text.
bool reloadStyle(char** ui_style, const char* p_szFileName)
{
    int nResult = -1;
    return replaceStyle(ui_style, loadTextBlock(p_szFileName, nResult)) && nResult > 0;
}

// The merge file holds the printed style and is replaced whole, like every
// file the system writes: a power cut leaves the old text or the new.
bool saveMergeFile(const std::string& p_strText)
{
    KTFile file;
    if (!file.open(SENSOR_MERGE_STYLE_FILE, KTFile::modeWrite | KTFile::modeTruncate | KTFile::modeReplace))
        return false;
    const bool bWritten = p_strText.size() <= static_cast<size_t>(INT_MAX) &&
                          static_cast<int>(p_strText.size()) ==
                              file.write(p_strText.data(), static_cast<u32>(p_strText.size()));
    return file.close() && bWritten;
}

// Used only when the merge file cannot be written: the style gets the text
// the file would have held.
void storeStyle(char** ui_style, const std::string& p_strText)
{
    char* szBlock = static_cast<char*>(malloc(p_strText.size() + 1));
    if (szBlock)
        memcpy(szBlock, p_strText.c_str(), p_strText.size() + 1);
    replaceStyle(ui_style, szBlock);
}

// mergeStyle as its statements name it, wherever its steps run.
const SensorOperation MERGE_STYLE_OPERATION = {"mergeStyle", "int mergeStyle(ModuleConfig*, char**, char*)"};

}  // namespace

int mergeStyleKeeping(ModuleConfig* moduleConfig, char** ui_style, char* ui_styleDiversity, MergedStyle* p_pMerged)
{
    const SensorOperation& op = MERGE_STYLE_OPERATION;
    if (!SENSOR_CHECK_BARE_IN(op, NULL != moduleConfig && NULL != ui_style))
        return -1;

    TiXmlDocument objOwnStyle;
    TiXmlDocument& doc_style = p_pMerged ? p_pMerged->objDoc : objOwnStyle;
    TiXmlDocument doc_style_div;
    SENSOR_CHECK_TEXT_BARE_IN(op, parseText(doc_style, *ui_style), "doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)");
    SENSOR_CHECK_TEXT_BARE_IN(op, parseText(doc_style_div, ui_styleDiversity),
                              "doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8)");

    const TiXmlElement* node_first = NULL;
    SENSOR_CHECK_BARE_IN(op, NULL != (node_first = doc_style_div.RootElement()));
    for (; node_first; node_first = node_first->NextSiblingElement()) {
        for (const TiXmlAttribute* modi_attr = node_first->FirstAttribute(); modi_attr; modi_attr = modi_attr->Next()) {
            SENSOR_DBG_IN(op, "modi_attr->Name()(%s), modi_attr->Value()(%s)\n", modi_attr->Name(), modi_attr->Value());
            if (attributeSelects(op, moduleConfig, modi_attr)) {
                applyEntry(op, doc_style, node_first, modi_attr);
                break;  // an entry applies once, whichever attribute selected it
            }
        }
    }

    std::string strMerged = printDocument(doc_style);
    SENSOR_INFO_COLOUR_IN(op, SENSOR_COLOUR_MAGENTA, "%s\n", strMerged.c_str());

    KTMutexManager guard(mergeFileMutex(), __FILE__, __LINE__);
    // The merge file's folder may be missing below a development root.
    makeParentFolders(resolvePath(SENSOR_MERGE_STYLE_FILE));
    if (!SENSOR_CHECK_TEXT_BARE_IN(op, saveMergeFile(strMerged), "doc_style.SaveFile(\"/tmp/merge_style.xml\")")) {
        storeStyle(ui_style, strMerged);
    } else {
        SENSOR_CHECK_TEXT_BARE_IN(op, reloadStyle(ui_style, SENSOR_MERGE_STYLE_FILE),
                                  "loadFromFile(\"/tmp/merge_style.xml\", *ui_style, file_len) > 0");
    }
    if (p_pMerged)
        p_pMerged->bIsTheText = *ui_style && strMerged == *ui_style;
    return KTS_SUCCESS;
}

int mergeStyle(ModuleConfig* moduleConfig, char** ui_style, char* ui_styleDiversity)
{
    return mergeStyleKeeping(moduleConfig, ui_style, ui_styleDiversity, nullptr);
}

int updateStyleTab(TiXmlDocument* doc_style, const char* oper, const char* tab_key, const TiXmlElement* new_tab)
{
    TiXmlElement* pRoot = doc_style ? doc_style->RootElement() : NULL;
    TiXmlElement* tab_node = pRoot ? pRoot->FirstChildElement() : NULL;
    if (!SENSOR_CHECK_TEXT_BARE(NULL != tab_node, "NULL != (tab_node = doc_style->RootElement()->FirstChildElement())"))
        return 0;
    if (!tab_key || !oper)
        return 0;

    for (; tab_node; tab_node = tab_node->NextSiblingElement()) {
        const char* szKey = tab_node->Attribute("key");
        if (szKey && 0 == strcmp(szKey, tab_key))
            break;
    }
    if (!tab_node)
        return 0;

    // Modify and AddAfter need new content; without it the tab stays as it is.
    if (0 == strcmp(oper, "Modify")) {
        if (new_tab && pRoot->InsertAfterChild(tab_node, *new_tab))
            pRoot->RemoveChild(tab_node);
    } else if (0 == strcmp(oper, "AddAfter")) {
        if (new_tab)
            pRoot->InsertAfterChild(tab_node, *new_tab);
    } else if (0 == strcmp(oper, "Delete")) {
        pRoot->RemoveChild(tab_node);
    }
    return 0;
}
