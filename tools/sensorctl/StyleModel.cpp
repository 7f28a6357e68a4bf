#include "StyleModel.h"

#include <stdlib.h>
#include <strings.h>

#include <tinyxml.h>

namespace sensorctl {
namespace {

bool intAttribute(const TiXmlElement& element, const char* name, int& out)
{
    const char* text = element.Attribute(name);
    if (!text)
        return false;
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    if (end == text)
        return false;
    out = static_cast<int>(value);
    return true;
}

std::string textAttribute(const TiXmlElement& element, const char* name)
{
    const char* text = element.Attribute(name);
    return text ? text : "";
}

}  // namespace

const StyleItem* StyleSetting::findItem(int value) const
{
    for (const StyleItem& item : items)
        if (item.value == value)
            return &item;
    return nullptr;
}

// Element names do not matter to the controller, so none are relied on
// here: a tab carries "key", a setting "id" and "value", an item "index".
bool StyleModel::parse(const std::string& xml)
{
    m_tabs.clear();
    m_settings.clear();
    TiXmlDocument doc;
    doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error() || !doc.RootElement())
        return false;

    struct Walker {
        StyleModel& model;
        void visit(const TiXmlElement& element, const std::string& tab)
        {
            std::string here = tab;
            int id = 0, value = 0;
            if (element.Attribute("key") && !element.Attribute("id")) {
                here = textAttribute(element, "key");
                model.m_tabs.push_back({here, textAttribute(element, "label")});
            } else if (intAttribute(element, "id", id) && intAttribute(element, "value", value)) {
                StyleSetting setting;
                setting.key = static_cast<u32>(id);
                setting.defaultValue = value;
                setting.type = textAttribute(element, "type");
                setting.label = textAttribute(element, "label");
                setting.tab = tab;
                setting.hasMin = intAttribute(element, "min", setting.min);
                setting.hasMax = intAttribute(element, "max", setting.max);
                for (const TiXmlElement* item = element.FirstChildElement(); item;
                     item = item->NextSiblingElement()) {
                    int index = 0;
                    if (intAttribute(*item, "index", index))
                        setting.items.push_back({index, textAttribute(*item, "label")});
                }
                model.m_settings.push_back(setting);
            }
            for (const TiXmlElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement())
                visit(*child, here);
        }
    };
    Walker{*this}.visit(*doc.RootElement(), "");
    return true;
}

const StyleSetting* StyleModel::find(u32 key) const
{
    for (const StyleSetting& setting : m_settings)
        if (setting.key == key)
            return &setting;
    return nullptr;
}

const StyleTab* StyleModel::findTab(const std::string& name) const
{
    for (const StyleTab& tab : m_tabs)
        if (strcasecmp(tab.key.c_str(), name.c_str()) == 0 || strcasecmp(tab.label.c_str(), name.c_str()) == 0)
            return &tab;
    return nullptr;
}

}  // namespace sensorctl
