/*
 * Turns the device's language XML into data for the settings page: listLanguages() reads the table
 * from the state folder, languageTexts() asks the controller for one language's two texts. Both
 * parse in memory and look only at direct children of the root. Text that does not parse gives an
 * empty result, not an error.
 */
#include "device/Languages.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

#include <tinyxml.h>

#include "device/CameraPaths.h"

namespace sensorctl {
namespace {


bool parse(TiXmlDocument& doc, const std::string& text)
{
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    // The callers use RootElement() without a check, so a document without a root must count as
    // failed here.
    return !doc.Error() && doc.RootElement();
}

// The <text> children of the root, by the attribute that names them.
json lookup(const std::string& text, const char* nameAttribute)
{
    json out = json::object();
    TiXmlDocument doc;
    if (!parse(doc, text))
        return out;
    for (const TiXmlElement* entry = doc.RootElement()->FirstChildElement("text"); entry;
         entry = entry->NextSiblingElement("text")) {
        const char* name = entry->Attribute(nameAttribute);
        const char* value = entry->GetText();
        // GetText() is null for an element with no text, and such an entry is left out. Of two
        // entries with the same name the later one wins.
        if (name && value)
            out[name] = value;
    }
    return out;
}

}  // namespace

std::vector<Language> listLanguages(const StateFolder& folder)
{
    std::ifstream in(folder.devicePath(camera::kLanguageTable));
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<Language> out;
    TiXmlDocument doc;
    if (!in || !parse(doc, text.str()))
        return out;
    for (const TiXmlElement* entry = doc.RootElement()->FirstChildElement("language"); entry;
         entry = entry->NextSiblingElement("language")) {
        Language language;
        // The id is what selects a language, so an entry without a whole number there is dropped.
        // A missing name is tolerated: id 7 is then shown as "7".
        if (entry->QueryIntAttribute("id", &language.id) != TIXML_SUCCESS)
            continue;
        const char* name = entry->Attribute("name");
        const char* code = entry->Attribute("code");
        language.name = name ? name : std::to_string(language.id);
        language.code = code ? code : "";
        out.push_back(language);
    }
    return out;
}

json languageTexts(ISensorController& controller, int id)
{
    return {{"id", id},
            {"page", lookup(controller.getUILanguageFile(id), "label")},
            {"common", lookup(controller.getUICommonFile(id), "key")}};
}

}  // namespace sensorctl
