#ifndef SENSORCTL_LANGUAGES_H
#define SENSORCTL_LANGUAGES_H

// The languages of the settings page: the device tree's table of them
// (language/Languages.xml beside the styles) and, for one language, its page
// and common texts as the controller hands them out, turned into lookups.

#include <string>
#include <vector>

#include "cli/Output.h"
#include "device/Profiles.h"
#include "sensorcontroller/ISensorController.h"

namespace sensorctl {

struct Language {
    int id = 0;
    std::string name;  // what the language switch shows ("Deutsch")
    std::string code;  // "de"
};

// In the table's order; empty when the device has none.
std::vector<Language> listLanguages(const StateFolder& folder);

// {"id", "page": {English label: text}, "common": {key: text}} from
// getUILanguageFile and getUICommonFile; a text that is not XML gives an
// empty lookup.
json languageTexts(ISensorController& controller, int id);

}  // namespace sensorctl

#endif
