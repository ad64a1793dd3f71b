/*
 * Each call builds a fresh parser or writer, so nothing carries over between calls. On failure it
 * logs that object's error trace before answering absent.
 */
#include "src/common/json/StrictJSONAdditions.h"

#include "platform/foundation/Log.h"
#include "src/common/json/StrictJsonParser.h"
#include "src/common/json/StrictJsonWriter.h"

namespace common::json::strictjson {

using platform::Value;

namespace {

// Logs the trace, or an absent value when none was recorded, and always answers absent so each
// caller can return it directly.
Value logStrictFailure(const char* format, const StrictJsonBase& from) {
    const platform::ArrayRef trace = from.errorTrace();
    platform::logf(format, trace ? Value(trace) : Value());
    return Value();
}

}  // namespace

Value JSONValue(std::string_view text) {
    // A view with no data pointer is answered here, before any parser exists, so nothing is logged
    // for it. An empty view that has data still goes to the parser and fails there.
    if (!text.data()) return Value();
    StrictJsonParser parser;
    Value v = parser.objectWithString(text);
    if (v.isAbsent()) return logStrictFailure("-JSONValue failed. Error trace is: %@", parser);
    return v;
}

Value JSONFragmentValue(std::string_view text) {
    if (!text.data()) return Value();
    StrictJsonParser parser;
    Value v = parser.fragmentWithString(text);
    if (v.isAbsent()) return logStrictFailure("-JSONFragmentValue failed. Error trace is: %@", parser);
    return v;
}

Value JSONRepresentation(const Value& value) {
    if (value.isAbsent()) return Value();
    StrictJsonWriter writer;
    Value v = writer.stringWithObject(value);
    if (v.isAbsent()) return logStrictFailure("-JSONRepresentation failed. Error trace is: %@", writer);
    return v;
}

Value JSONFragment(const Value& value) {
    if (value.isAbsent()) return Value();
    StrictJsonWriter writer;
    Value v = writer.stringWithFragment(value);
    if (v.isAbsent()) return logStrictFailure("-JSONFragment failed. Error trace is: %@", writer);
    return v;
}

}  // namespace common::json::strictjson
