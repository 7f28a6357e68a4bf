#ifndef SENSOR_ONVIF_XMLWRITER_H
#define SENSOR_ONVIF_XMLWRITER_H

#include <stddef.h>

#include <string>
#include <vector>

namespace sensoronvif {

// Writes XML text element by element; every text and attribute value is
// escaped, and characters XML cannot carry are replaced, so nothing a host
// or a client supplied can change the document's structure.
class XmlWriter {
public:
    // Opens an element; attributes may follow until anything else is written.
    XmlWriter& start(const std::string& name);
    XmlWriter& attribute(const std::string& name, const std::string& value);
    XmlWriter& text(const std::string& value);
    // Closes the innermost element (as <name/> when nothing was written into it).
    XmlWriter& end();
    // <name>value</name>
    XmlWriter& leaf(const std::string& name, const std::string& value);

    // Closes what is still open and hands the text over.
    std::string finish();
    size_t depth() const { return m_open.size(); }

private:
    void closeStartTag();

    std::string m_text;
    std::vector<std::string> m_open;
    bool m_bStartTagOpen = false;
};

// The text escaped for element content and attribute values: markup
// characters as references, and anything that is not a character XML
// allows (control characters, broken UTF-8) as U+FFFD.
std::string escapeXml(const std::string& value);

// Decodes the UTF-8 sequence at p_nAt into p_nCode and moves p_nAt past it;
// false (p_nAt unchanged) for an invalid, overlong or truncated sequence.
bool decodeUtf8(const std::string& p_text, size_t& p_nAt, unsigned& p_nCode);

// Whether XML 1.0 allows the character in a document.
bool isXmlChar(unsigned p_nCode);

}  // namespace sensoronvif

#endif
