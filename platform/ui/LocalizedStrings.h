#pragma once
// NSLocalizedString: texts looked up by key in a strings table of the bundle ("Localizable" by
// default): "<table>.strings" in the resource folder, else in "zh-Hans.lproj", "zh_CN.lproj",
// "en.lproj" or "Base.lproj" there. A key the table lacks (or a missing table) answers the key
// itself. Tables are read once per resource folder; tests may set a table by hand.
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace platform::ui {

class LocalizedStrings {
public:
    static std::string lookup(std::string_view key, std::string_view table = "Localizable");
    // Replaces a table (null: read it from the bundle again on next use).
    static void setTable(std::string_view table, DictRef entries);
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
