/*
 * Forwards each read to its parser and each write to its writer, choosing the fragment or document
 * form from allowScalar. Every result then passes through finish, which resets the facade's own
 * trace and, on failure, takes over the component's trace and reports its last error.
 */
#include "src/common/json/StrictJSON.h"

namespace common::json {

using platform::ErrorRef;
using platform::Value;

// The base constructor's call reaches only the base version. Calling it again here, once parser_
// and writer_ exist, dispatches to the override and sets their limits too.
StrictJSON::StrictJSON() { setMaxDepth(512); }

void StrictJSON::setMaxDepth(unsigned maxDepth) {
    StrictJsonBase::setMaxDepth(maxDepth);
    parser_.setMaxDepth(maxDepth);
    writer_.setMaxDepth(maxDepth);
}

Value StrictJSON::finish(Value result, const StrictJsonBase& from, ErrorRef* error) {
    // Clearing first means a success leaves no trace from an earlier failed call. *error is
    // written only on failure.
    clearErrorTrace();
    if (result.isAbsent()) {
        // The trace is taken from whichever component ran, so lastError below answers that
        // component's outermost error.
        if (const platform::ArrayRef trace = from.errorTrace()) setErrorTrace(trace->mutableCopy());
        if (error) *error = lastError();
    }
    return result;
}

Value StrictJSON::objectWithString(std::string_view text) {
    return finish(parser_.objectWithString(text), parser_, nullptr);
}

Value StrictJSON::objectWithString(std::string_view text, bool allowScalar, ErrorRef* error) {
    Value v = allowScalar ? parser_.fragmentWithString(text) : parser_.objectWithString(text);
    return finish(std::move(v), parser_, error);
}

Value StrictJSON::fragmentWithString(std::string_view text, ErrorRef* error) {
    return objectWithString(text, true, error);
}

Value StrictJSON::objectWithString(std::string_view text, ErrorRef* error) {
    return objectWithString(text, false, error);
}

Value StrictJSON::stringWithObject(const Value& value) {
    return finish(writer_.stringWithObject(value), writer_, nullptr);
}

Value StrictJSON::stringWithObject(const Value& value, bool allowScalar, ErrorRef* error) {
    Value v = allowScalar ? writer_.stringWithFragment(value) : writer_.stringWithObject(value);
    return finish(std::move(v), writer_, error);
}

Value StrictJSON::stringWithFragment(const Value& value, ErrorRef* error) {
    return stringWithObject(value, true, error);
}

Value StrictJSON::stringWithObject(const Value& value, ErrorRef* error) {
    return stringWithObject(value, false, error);
}

}  // namespace common::json
