#include "XmlText.h"

#include <string.h>

#include <string>

#include <tinyxml.h>

namespace {

// Longer than the longest character TinyXML takes whole (four bytes).
const size_t XML_TEXT_PADDING = 8;

// The most bytes TinyXML takes whole for one character.
const size_t XML_CHARACTER_BYTES_MAX = 4;

// true when no character that starts in the last bytes of the text reaches
// past its end (by the parser's own table of lead bytes): then the parser
// never steps over the terminator, and the text can be parsed where it lies.
bool endsOnWholeCharacter(const char* p_szText, size_t p_nLength)
{
    for (size_t nLeft = 1; nLeft < XML_CHARACTER_BYTES_MAX && nLeft <= p_nLength; ++nLeft) {
        const unsigned char byLead = static_cast<unsigned char>(p_szText[p_nLength - nLeft]);
        if (static_cast<size_t>(TiXmlBase::utf8ByteTable[byLead]) > nLeft)
            return false;
    }
    return true;
}

}  // namespace

void parseXmlText(TiXmlDocument& p_objDoc, const char* p_szText)
{
    const char* szText = p_szText ? p_szText : "";
    const size_t nLength = strlen(szText);
    // A style of tens of kilobytes is not copied only to be read.
    if (endsOnWholeCharacter(szText, nLength)) {
        p_objDoc.Parse(szText, 0, TIXML_ENCODING_UTF8);
        return;
    }
    std::string strPadded(szText, nLength);
    strPadded.append(XML_TEXT_PADDING, '\0');
    p_objDoc.Parse(strPadded.c_str(), 0, TIXML_ENCODING_UTF8);
}
