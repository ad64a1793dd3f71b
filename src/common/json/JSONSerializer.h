#pragma once
// The application's JSON writer: dictionaries, arrays, strings, numbers and null as UTF-8 JSON
// text. Compact by default, dictionary entries in their own (insertion) order.
#include <functional>
#include <memory>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace common::json {

using SerializeOptionFlags = unsigned;
inline constexpr SerializeOptionFlags kSerializeOptionNone = 0;
inline constexpr SerializeOptionFlags kSerializePretty = 1;         // line breaks, indentation, sorted keys
inline constexpr SerializeOptionFlags kSerializeEscapeUnicode = 2;  // non-ASCII as \u escapes
inline constexpr SerializeOptionFlags kSerializeEscapeSlash = 16;   // "/" as "\/"

using EncodeOptionFlags = unsigned;
inline constexpr EncodeOptionFlags kEncodeAsData = 1;
inline constexpr EncodeOptionFlags kEncodeAsString = 2;
inline constexpr EncodeOptionFlags kEncodeAsTypeMask = 7;
inline constexpr EncodeOptionFlags kEncodeRequireCollection = 8;
inline constexpr EncodeOptionFlags kEncodeRequireString = 16;
inline constexpr EncodeOptionFlags kEncodeOmitQuotes = 32;

// Formatters for values JSON has no form for (data, dates, objects). They return what to write
// in their place, or absent to fail.
using UnsupportedClassBlock = std::function<platform::Value(const platform::Value& object)>;
// The delegate form: the selector is called with the delegate.
using UnsupportedClassSelector =
    std::function<platform::Value(platform::Object& delegate, const platform::Value& object)>;

class JSONSerializer {
public:
    // Writes `object`; the result is a data value (kEncodeAsData) or a string value
    // (kEncodeAsString), absent on failure with the error through `error`. A delegate without
    // a selector raises NSInvalidArgumentException.
    static platform::Value serializeObject(const platform::Value& object, SerializeOptionFlags options,
                                           EncodeOptionFlags encodeOption, const UnsupportedClassBlock& block,
                                           const std::shared_ptr<platform::Object>& delegate,
                                           const UnsupportedClassSelector& selector, platform::ErrorRef* error);
};

}  // namespace common::json
