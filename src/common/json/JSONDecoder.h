#pragma once
// The application's JSON reader: UTF-8 JSON text to Values. Objects and arrays become
// JSONDictionary and JSONArray (immutable unless a mutable parse was asked for), strings text
// values, integers signed 64-bit numbers (unsigned above the signed range), other numbers
// doubles, true and false booleans, null the null value.
//
// A decoder keeps a token cache: repeated strings of its documents share one text object.
#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace common::json {

using ParseOptionFlags = unsigned;
inline constexpr ParseOptionFlags kParseStrict = 0;
inline constexpr ParseOptionFlags kParseComments = 1;               // /* */ and // comments
inline constexpr ParseOptionFlags kParseUnicodeLineBreaks = 2;      // U+0085, U+2028, U+2029
inline constexpr ParseOptionFlags kParseReplaceIllegalUnicode = 4;  // U+FFFD instead of failing
inline constexpr ParseOptionFlags kParseAllowTrailingText = 8;      // ignore text after the value

inline constexpr const char* kJSONErrorDomain = "JSONErrorDomain";
inline constexpr const char* kJSONAtIndexKey = "JSONAtIndexKey";
inline constexpr const char* kJSONLineNumberKey = "JSONLineNumberKey";

// Containers may nest this deep; one more level fails the parse (the encoder keeps the same
// bound). Keeps hostile input from exhausting the stack.
inline constexpr unsigned kJSONMaxNestingDepth = 512;

namespace detail {
struct ParseState;
// One parse with a per-thread state whose token cache is emptied before returning. With
// `textInput` the bytes stand for a string: text that is not UTF-8 fails with the conversion
// error instead of a parse error.
platform::Value decodeOnce(std::string_view input, ParseOptionFlags options, bool mutableCollections, bool textInput,
                           platform::ErrorRef* error);
}  // namespace detail

class JSONDecoder {
public:
    static std::shared_ptr<JSONDecoder> decoder();
    static std::shared_ptr<JSONDecoder> decoderWithParseOptions(ParseOptionFlags options);

    // Options of 16 or more raise NSInvalidArgumentException "Invalid parse options.".
    explicit JSONDecoder(ParseOptionFlags options = kParseStrict);
    ~JSONDecoder();
    JSONDecoder(const JSONDecoder&) = delete;
    JSONDecoder& operator=(const JSONDecoder&) = delete;

    ParseOptionFlags parseOptions() const noexcept;

    // Absent on failure, with the error through `error` when given. A NULL string raises
    // "The string argument is NULL."; a view without a data pointer stands for nil data and
    // raises "The jsonData argument is NULL.".
    platform::Value objectWithUTF8String(const char* string, size_t length, platform::ErrorRef* error = nullptr);
    platform::Value mutableObjectWithUTF8String(const char* string, size_t length, platform::ErrorRef* error = nullptr);
    platform::Value objectWithData(std::string_view data, platform::ErrorRef* error = nullptr);
    platform::Value mutableObjectWithData(std::string_view data, platform::ErrorRef* error = nullptr);
    platform::Value parseUTF8String(const char* string, size_t length, platform::ErrorRef* error = nullptr);
    platform::Value parseJSONData(std::string_view data, platform::ErrorRef* error = nullptr);

    // Empties the token cache.
    void clearCache();

private:
    platform::Value parse(const char* bytes, size_t length, bool mutableCollections, platform::ErrorRef* error);

    std::unique_ptr<detail::ParseState> state_;
    ParseOptionFlags options_ = kParseStrict;
};

}  // namespace common::json
