#include "XmlText.h"

#include <string.h>

#include <string>

#include <tinyxml.h>

namespace {

// Longer than the longest character TinyXML takes whole (four bytes).
const size_t XML_TEXT_PADDING = 8;

}  // namespace

void parseXmlText(TiXmlDocument& p_objDoc, const char* p_szText)
{
    std::string strPadded(p_szText ? p_szText : "");
    strPadded.append(XML_TEXT_PADDING, '\0');
    p_objDoc.Parse(strPadded.c_str(), 0, TIXML_ENCODING_UTF8);
}
