/*
 * Installs the Pango text measurer and then sets the locale and preferred strings language. The
 * locale is read from TVAPP_LOCALE when that variable is set and non-empty, and falls back to the
 * built-in default otherwise.
 */
#include "platform/ui/DisplaySetup.h"

#include <cstdlib>
#include <string>

#include "platform/foundation/Locale.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/TextMeasurer.h"

namespace platform::ui {

namespace {

constexpr const char* kDisplayDefaultLocale = "zh_CN";

// "zh_CN" -> "zh-Hans", as the strings folders are named; other locales give their language.
std::string displayLanguageOf(const std::string& locale) {
    // Cuts at the first of _ - @ or ., so "en_US.UTF-8" gives "en"; a locale with none of those
    // characters is kept whole.
    const std::string code = locale.substr(0, locale.find_first_of("_-@."));
    return code == "zh" ? "zh-Hans" : code;
}

}  // namespace

void setUpDisplayForPeople() {
    TextMeasurer::setShared(TextMeasurer::makePango());
    const char* chosen = std::getenv("TVAPP_LOCALE");
    const std::string locale = chosen && *chosen ? chosen : kDisplayDefaultLocale;
    platform::Locale::setCurrentIdentifier(locale);
    LocalizedStrings::setPreferredLanguages({displayLanguageOf(locale)});
}

}  // namespace platform::ui
