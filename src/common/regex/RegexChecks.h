#pragma once
// The argument checks and error objects shared by the regular-expression operations.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Exception.h"
#include "src/common/regex/RegexAdditions.h"

namespace common::regex::checks {

// Who raised: "*** -[NSString selector]: message".
struct Caller {
    const char* selector;
    const char* receiverClass = "NSString";
    bool classMethod = false;
};

platform::Exception exception(const Caller& caller, const char* name, const std::string& message);
[[noreturn]] void raise(const Caller& caller, const char* name, const std::string& message);

// Absent pattern or subject raise at once.
void requireArguments(const Caller& caller, const Text& subject, const Text& regex);

// The range resolved against a text of `length` units, or nothing when it reaches past the end.
std::optional<Range> resolve(Range range, size_t length);

// An ICU failure while matching: the operation's empty result, with this error.
platform::ErrorRef matchError(int status, std::string_view regex, RegexOptions options, Range range);
// An ICU failure inside a block enumeration: "An unexpected error occurred."
platform::ErrorRef enumerationError(int status, std::string_view regex, RegexOptions options, Range range);

}  // namespace common::regex::checks
