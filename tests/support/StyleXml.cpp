#include "StyleXml.h"

#include <ctype.h>
#include <stdlib.h>

#include <string>

namespace sensortest {

const std::string* XmlElement::attribute(const std::string& key) const
{
    for (const auto& a : attributes)
        if (a.first == key)
            return &a.second;
    return nullptr;
}

std::string XmlElement::get(const std::string& key, const std::string& absent) const
{
    const std::string* value = attribute(key);
    return value ? *value : absent;
}

const XmlElement* XmlElement::tab(const std::string& key) const
{
    for (const XmlElement& child : children)
        if (child.get("key", "\x01") == key)
            return &child;
    return nullptr;
}

namespace {

class Reader {
public:
    explicit Reader(const std::string& text) : m_text(text) {}

    bool document(XmlDocument& doc)
    {
        while (skipMisc()) {
            XmlElement element;
            if (!this->element(element))
                return false;
            doc.elements.push_back(std::move(element));
        }
        return m_pos == m_text.size();
    }

private:
    bool startsWith(const char* what) const { return m_text.compare(m_pos, std::char_traits<char>::length(what), what) == 0; }

    void skipSpace()
    {
        while (m_pos < m_text.size() && isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }

    // Skips blanks, comments and declarations; true when an element starts here.
    bool skipMisc()
    {
        for (;;) {
            skipSpace();
            if (startsWith("<!--")) {
                size_t end = m_text.find("-->", m_pos);
                m_pos = end == std::string::npos ? m_text.size() : end + 3;
            } else if (startsWith("<?")) {
                size_t end = m_text.find("?>", m_pos);
                m_pos = end == std::string::npos ? m_text.size() : end + 2;
            } else {
                return m_pos < m_text.size() && m_text[m_pos] == '<';
            }
        }
    }

    std::string name()
    {
        size_t start = m_pos;
        while (m_pos < m_text.size() && !isspace(static_cast<unsigned char>(m_text[m_pos])) &&
               m_text[m_pos] != '>' && m_text[m_pos] != '/' && m_text[m_pos] != '=')
            ++m_pos;
        return m_text.substr(start, m_pos - start);
    }

    static std::string decode(const std::string& raw)
    {
        static const std::pair<const char*, char> entities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        std::string out;
        for (size_t i = 0; i < raw.size();) {
            bool replaced = false;
            for (const auto& e : entities) {
                size_t n = std::char_traits<char>::length(e.first);
                if (raw.compare(i, n, e.first) == 0) {
                    out += e.second;
                    i += n;
                    replaced = true;
                    break;
                }
            }
            if (!replaced)
                out += raw[i++];
        }
        return out;
    }

    bool element(XmlElement& element)
    {
        ++m_pos;  // '<'
        element.name = name();
        if (element.name.empty())
            return false;
        for (;;) {
            skipSpace();
            if (m_pos >= m_text.size())
                return false;
            if (startsWith("/>")) {
                m_pos += 2;
                return true;
            }
            if (m_text[m_pos] == '>') {
                ++m_pos;
                break;
            }
            std::string key = name();
            skipSpace();
            if (key.empty() || m_pos >= m_text.size() || m_text[m_pos] != '=')
                return false;
            ++m_pos;
            skipSpace();
            if (m_pos >= m_text.size() || (m_text[m_pos] != '"' && m_text[m_pos] != '\''))
                return false;
            char quote = m_text[m_pos++];
            size_t end = m_text.find(quote, m_pos);
            if (end == std::string::npos)
                return false;
            element.attributes.emplace_back(key, decode(m_text.substr(m_pos, end - m_pos)));
            m_pos = end + 1;
        }
        for (;;) {
            size_t next = m_text.find('<', m_pos);
            if (next == std::string::npos)
                return false;
            m_pos = next;
            if (startsWith("</")) {
                m_pos += 2;
                if (name() != element.name)
                    return false;
                skipSpace();
                if (m_pos >= m_text.size() || m_text[m_pos] != '>')
                    return false;
                ++m_pos;
                return true;
            }
            if (startsWith("<!--") || startsWith("<?")) {
                skipMisc();
                continue;
            }
            XmlElement child;
            if (!this->element(child))
                return false;
            element.children.push_back(std::move(child));
        }
    }

    const std::string& m_text;
    size_t m_pos = 0;
};

void collectSettings(const XmlElement& element, std::vector<const XmlElement*>& out)
{
    if (element.has("id") && element.has("value"))
        out.push_back(&element);
    for (const XmlElement& child : element.children)
        collectSettings(child, out);
}

}  // namespace

bool parseXml(const std::string& text, XmlDocument& doc)
{
    doc.elements.clear();
    return Reader(text).document(doc);
}

std::vector<std::string> tabKeys(const std::string& style)
{
    XmlDocument doc;
    std::vector<std::string> keys;
    if (!parseXml(style, doc) || !doc.root())
        return keys;
    for (const XmlElement& tab : doc.root()->children)
        keys.push_back(tab.get("key", "?"));
    return keys;
}

std::vector<const XmlElement*> settings(const XmlElement& element)
{
    std::vector<const XmlElement*> out;
    collectSettings(element, out);
    return out;
}

std::vector<std::pair<int, int>> settingPairs(const std::string& style)
{
    XmlDocument doc;
    std::vector<std::pair<int, int>> pairs;
    if (!parseXml(style, doc) || !doc.root())
        return pairs;
    for (const XmlElement* e : settings(*doc.root()))
        pairs.emplace_back(atoi(e->get("id").c_str()), atoi(e->get("value").c_str()));
    return pairs;
}

const XmlElement* findById(const XmlElement& element, int id)
{
    if (element.has("id") && atoi(element.get("id").c_str()) == id)
        return &element;
    for (const XmlElement& child : element.children)
        if (const XmlElement* found = findById(child, id))
            return found;
    return nullptr;
}

std::vector<std::string> comboIndexes(const std::string& style, int id)
{
    XmlDocument doc;
    std::vector<std::string> indexes;
    if (!parseXml(style, doc) || !doc.root())
        return indexes;
    const XmlElement* setting = findById(*doc.root(), id);
    if (!setting)
        return indexes;
    for (const XmlElement& child : setting->children)
        indexes.push_back(child.get("index", "-"));
    return indexes;
}

int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t pos = text.find(what); !what.empty() && pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

}  // namespace sensortest
