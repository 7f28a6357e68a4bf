#include "XmlWriter.h"

namespace sensoronvif {

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

bool decodeUtf8(const std::string& p_text, size_t& p_nAt, unsigned& p_nCode)
{
    const size_t nSize = p_text.size();
    if (p_nAt >= nSize)
        return false;
    const unsigned char c0 = static_cast<unsigned char>(p_text[p_nAt]);
    unsigned nCode = 0;
    size_t nLength = 0;
    unsigned nMin = 0;
    if (c0 < 0x80) {
        p_nCode = c0;
        ++p_nAt;
        return true;
    } else if ((c0 & 0xE0) == 0xC0) {
        nCode = c0 & 0x1F;
        nLength = 2;
        nMin = 0x80;
    } else if ((c0 & 0xF0) == 0xE0) {
        nCode = c0 & 0x0F;
        nLength = 3;
        nMin = 0x800;
    } else if ((c0 & 0xF8) == 0xF0) {
        nCode = c0 & 0x07;
        nLength = 4;
        nMin = 0x10000;
    } else {
        return false;
    }
    if (p_nAt + nLength > nSize)
        return false;
    for (size_t i = 1; i < nLength; ++i) {
        const unsigned char c = static_cast<unsigned char>(p_text[p_nAt + i]);
        if ((c & 0xC0) != 0x80)
            return false;
        nCode = (nCode << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode's end are not UTF-8.
    if (nCode < nMin || nCode > 0x10FFFF || (nCode >= 0xD800 && nCode <= 0xDFFF))
        return false;
    p_nCode = nCode;
    p_nAt += nLength;
    return true;
}

bool isXmlChar(unsigned p_nCode)
{
    if (p_nCode < 0x20)
        return p_nCode == 0x09 || p_nCode == 0x0A || p_nCode == 0x0D;
    if (p_nCode == 0xFFFE || p_nCode == 0xFFFF)
        return false;
    return true;
}

std::string escapeXml(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    size_t at = 0;
    while (at < value.size()) {
        size_t begin = at;
        unsigned code = 0;
        if (!decodeUtf8(value, at, code)) {
            out += kReplacement;
            ++at;
            continue;
        }
        if (!isXmlChar(code)) {
            out += kReplacement;
            continue;
        }
        switch (code) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out.append(value, begin, at - begin); break;
        }
    }
    return out;
}

void XmlWriter::closeStartTag()
{
    if (m_bStartTagOpen) {
        m_text += '>';
        m_bStartTagOpen = false;
    }
}

XmlWriter& XmlWriter::start(const std::string& name)
{
    closeStartTag();
    m_text += '<';
    m_text += name;
    m_open.push_back(name);
    m_bStartTagOpen = true;
    return *this;
}

XmlWriter& XmlWriter::attribute(const std::string& name, const std::string& value)
{
    // Only straight after start(); anywhere else it would land in content.
    if (!m_bStartTagOpen)
        return *this;
    m_text += ' ';
    m_text += name;
    m_text += "=\"";
    m_text += escapeXml(value);
    m_text += '"';
    return *this;
}

XmlWriter& XmlWriter::text(const std::string& value)
{
    closeStartTag();
    m_text += escapeXml(value);
    return *this;
}

XmlWriter& XmlWriter::end()
{
    if (m_open.empty())
        return *this;
    if (m_bStartTagOpen) {
        m_text += "/>";
        m_bStartTagOpen = false;
    } else {
        m_text += "</";
        m_text += m_open.back();
        m_text += '>';
    }
    m_open.pop_back();
    return *this;
}

XmlWriter& XmlWriter::leaf(const std::string& name, const std::string& value)
{
    start(name);
    closeStartTag();
    text(value);
    return end();
}

std::string XmlWriter::finish()
{
    while (!m_open.empty())
        end();
    std::string out;
    out.swap(m_text);
    return out;
}

}  // namespace sensoronvif
