#pragma once
// NSLocalizedString: texts looked up by key in a strings table of the bundle ("Localizable" by
// default): "<table>.strings" in the resource folder, else in the folder of the first preferred
// language the bundle has ("zh-Hans.lproj", "zh_CN.lproj" or "zh.lproj" for Chinese,
// "<language>.lproj" for others, "Base.lproj" last), else in "zh-Hans.lproj", "zh_CN.lproj",
// "en.lproj" or "Base.lproj" there. A key the table lacks (or a missing table) answers the key
// itself. The preferred languages are a process setting, as the platform's language is: unless
// set, the first of $LANGUAGE, $LC_ALL, $LC_MESSAGES and $LANG ("en" when none names one).
// Tables are read once per resource folder and language; tests may set a table by hand.
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace platform::ui {

class LocalizedStrings {
public:
    static std::string lookup(std::string_view key, std::string_view table = "Localizable");
    // Replaces a table (null: read it from the bundle again on next use).
    static void setTable(std::string_view table, DictRef entries);
    // Language codes, most preferred first ("zh-Hans", "en"); empty: from the environment again.
    static void setPreferredLanguages(std::vector<std::string> languages);
    static std::vector<std::string> preferredLanguages();
    // Forgets every table read or set.
    static void resetForTesting();
    // The entries of a strings file: the old-style text form ("key" = "value"; with comments and
    // the usual escapes) or an XML property list; UTF-8, or UTF-16 with a byte order mark.
    // Null with *error set when the text is malformed.
    static DictRef parse(std::string_view bytes, ErrorRef* error = nullptr);
};

std::string NSLocalizedString(std::string_view key, std::string_view comment = {});
std::string NSLocalizedStringFromTable(std::string_view key, std::string_view table, std::string_view comment = {});

}  // namespace platform::ui
