/*
 * One-call parse entry points. Each one passes its parse options to detail::decodeOnce, along with
 * whether the collections come out mutable and whether the input is text (checked as UTF-8, which
 * fails with the conversion error) or raw bytes.
 */
#include "src/common/json/JSONDeserializing.h"

namespace common::json::deserializing {

using platform::ErrorRef;
using platform::Value;

namespace {

Value decodeReceiver(std::string_view input, ParseOptionFlags options, bool mutableCollections, bool textInput,
                     ErrorRef* error) {
    // A view with no data pointer stands for nil, so it gives absent without touching `error`. An
    // empty view that has a data pointer still goes to the decoder.
    if (!input.data()) return Value();
    return detail::decodeOnce(input, options, mutableCollections, textInput, error);
}

}  // namespace

Value objectFromJSONString(std::string_view text) { return decodeReceiver(text, kParseStrict, false, true, nullptr); }

Value objectFromJSONStringWithParseOptions(std::string_view text, ParseOptionFlags options, ErrorRef* error) {
    return decodeReceiver(text, options, false, true, error);
}

Value mutableObjectFromJSONString(std::string_view text) {
    return decodeReceiver(text, kParseStrict, true, true, nullptr);
}

Value mutableObjectFromJSONStringWithParseOptions(std::string_view text, ParseOptionFlags options, ErrorRef* error) {
    return decodeReceiver(text, options, true, true, error);
}

Value objectFromJSONData(std::string_view data) { return decodeReceiver(data, kParseStrict, false, false, nullptr); }

Value objectFromJSONDataWithParseOptions(std::string_view data, ParseOptionFlags options, ErrorRef* error) {
    return decodeReceiver(data, options, false, false, error);
}

Value mutableObjectFromJSONData(std::string_view data) {
    return decodeReceiver(data, kParseStrict, true, false, nullptr);
}

Value mutableObjectFromJSONDataWithParseOptions(std::string_view data, ParseOptionFlags options, ErrorRef* error) {
    return decodeReceiver(data, options, true, false, error);
}

}  // namespace common::json::deserializing
