#pragma once
// How the REST connectors (Renren, Facebook) read a JSON reply. The bare bodies "true" and
// "false" stand for themselves; otherwise the body must be a JSON object or array. An array is
// the result; a dictionary is the result unless it carries an error entry. A body that does not
// parse is neither a result nor an error: the caller decides what that means.
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace sns::services {

// The generic code of the errors the rule makes.
inline constexpr long kServiceJsonGenericErrorCode = 10000;

struct ServiceJsonReply {
    // The parsed JSON value; absent for "true", "false" and a body that does not parse.
    platform::Value parsed;
    // The value handed on as the answer; absent when there is none.
    platform::Value result;
    // Set when the reply reports a failure (it then wins over a result).
    platform::ErrorRef error;
    // The body was neither "true", "false" nor a JSON object or array.
    bool notJson = false;
};

// Reads `body` (UTF-8): "true" gives the result {"result": "true"}; "false" the error 10000
// with {"error_msg": falseText}; a dictionary with "error" the error 10000 with the dictionary,
// with "error_code" an error of that integer code with the dictionary, with "error_msg" or
// "error_reason" the dictionary as result and the error 10000 with it as well. Errors are in
// `domain`.
ServiceJsonReply readServiceJsonReply(std::string_view body, const std::string& domain, std::string_view falseText);

}  // namespace sns::services
