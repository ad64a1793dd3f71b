#pragma once
// XML property lists (the platform's "plist" text form): dict, array, string, integer, real,
// true/false, date and data, read into and written from Value.
//
// Reading: integers become LongLong numbers (UnsignedLongLong above the signed range), reals
// Double, true/false Bool, dates Value::date, data Value::data. Containers are immutable unless
// MutableContainers is asked for. Malformed input gives an NSCocoaErrorDomain error 3840 whose
// description says what is wrong and where.
//
// Writing: the platform's layout (XML declaration, DOCTYPE, <plist version="1.0">, one tab per
// level). Values that a property list cannot hold (null, absent, other objects, text that XML
// cannot carry) give error 3851 and write nothing. Files are replaced atomically.
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace platform {

class PropertyList {
public:
    enum class Mutability { Immutable, MutableContainers };

    static constexpr long kReadCorruptError = 3840;
    static constexpr long kWriteInvalidError = 3851;

    // Absent on failure, with *error set when given.
    static Value parse(std::string_view bytes, ErrorRef* error = nullptr,
                       Mutability mutability = Mutability::Immutable);
    // A missing file gives NSCocoaErrorDomain 260, an unreadable one 257 or 256.
    static Value readFile(const std::string& path, ErrorRef* error = nullptr,
                          Mutability mutability = Mutability::Immutable);

    // The XML text; false (and `out` untouched) when the value cannot be written.
    static bool serialize(const Value& value, std::string& out, ErrorRef* error = nullptr);
    // Serializes, then replaces the file atomically with the given mode. On any failure the
    // existing file is left as it was.
    [[nodiscard]] static bool writeFile(const Value& value, const std::string& path, ErrorRef* error = nullptr,
                                        unsigned mode = 0600);

    // Whether every value in the tree is one a property list can hold.
    static bool isValid(const Value& value);
};

}  // namespace platform
