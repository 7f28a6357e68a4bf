#ifndef SENSOR_TESTS_SUPPORT_STYLEXML_H
#define SENSOR_TESTS_SUPPORT_STYLEXML_H

#include <string>
#include <utility>
#include <vector>

namespace sensortest {

// A small reader of the XML the style functions print, so that tests can
// look at the elements without the library's own parser: elements and
// attributes only (text, comments and declarations are skipped). Several
// top-level elements are allowed, as in diversity files.
struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;  // document order
    std::vector<XmlElement> children;

    const std::string* attribute(const std::string& key) const;
    bool has(const std::string& key) const { return attribute(key) != nullptr; }
    std::string get(const std::string& key, const std::string& absent = "") const;
    // The first child element with this "key" attribute (tabs), or null.
    const XmlElement* tab(const std::string& key) const;
};

struct XmlDocument {
    std::vector<XmlElement> elements;  // top level
    const XmlElement* root() const { return elements.empty() ? nullptr : &elements.front(); }
};

// false when the text is not well-formed (the document then holds what was read).
bool parseXml(const std::string& text, XmlDocument& doc);

// The "key" of each child of the root element, in order.
std::vector<std::string> tabKeys(const std::string& style);

// Every element with both "id" and "value", depth first in document order.
std::vector<const XmlElement*> settings(const XmlElement& element);
std::vector<std::pair<int, int>> settingPairs(const std::string& style);

// The first element with this id at or below the root (null if none).
const XmlElement* findById(const XmlElement& element, int id);

// The "index" of each child element of the setting with this id.
std::vector<std::string> comboIndexes(const std::string& style, int id);

int countOf(const std::string& text, const std::string& what);

}  // namespace sensortest

#endif
