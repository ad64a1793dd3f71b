/*
 * Builds the exceptions and error objects that the regular-expression operations report.
 * exception() turns the caller into a method-style prefix for the reason. requireArguments() and
 * resolve() check inputs. icuError() assembles the shared user info, and matchError() and
 * enumerationError() differ only in its description.
 */
#include "src/common/regex/RegexChecks.h"

#include <unicode/utypes.h>

#include "platform/foundation/Format.h"

namespace common::regex::checks {

platform::Exception exception(const Caller& caller, const char* name, const std::string& message) {
    std::string reason = "*** ";
    // Example: Caller{"foo:"} with its defaults gives "*** -[NSString foo:]: message"; a class
    // method uses '+'.
    reason += caller.classMethod ? '+' : '-';
    reason += '[';
    reason += caller.receiverClass ? caller.receiverClass : "<NULL>";
    reason += ' ';
    reason += caller.selector ? caller.selector : ":NULL:";
    reason += "]: ";
    reason += message;
    return platform::Exception(name, std::move(reason));
}

void raise(const Caller& caller, const char* name, const std::string& message) {
    throw exception(caller, name, message);
}

void requireArguments(const Caller& caller, const Text& subject, const Text& regex) {
    // The pattern is checked first, so when both are absent the invalid-argument exception wins;
    // the two checks raise different exception names.
    if (!regex) raise(caller, platform::kInvalidArgumentException, "The regular expression argument is NULL.");
    if (!subject) raise(caller, platform::kInternalInconsistencyException, "The match string argument is NULL.");
}

std::optional<Range> resolve(Range range, size_t length) {
    // A location equal to the length is allowed: it is an empty range at the end.
    if (range.location > length) return std::nullopt;
    // Example with length 10: {4, kToEnd} becomes {4, 6}, and {4, 7} fails. The subtraction cannot
    // wrap, because location <= length here.
    if (range.length == kToEnd) return Range{range.location, length - range.location};
    if (range.length > length - range.location) return std::nullopt;
    return range;
}

namespace {
platform::ErrorRef icuError(int status, std::string description, std::string_view regex, RegexOptions options,
                            Range range) {
    auto info = platform::Dictionary::make();
    info->set(platform::kLocalizedDescriptionKey, std::move(description));
    info->set(kICURegexRegexKey, std::string(regex));
    info->set(kICURegexRegexOptionsKey, static_cast<long long>(options));
    info->set(kICURegexErrorCodeKey, status);
    info->set(kICURegexErrorNameKey, u_errorName(static_cast<UErrorCode>(status)));
    // The range is stored as the text "{location, length}".
    info->set(kICURegexSubjectRangeKey, platform::fmt("{%lu, %lu}", static_cast<unsigned long>(range.location),
                                                      static_cast<unsigned long>(range.length)));
    info->setImmutable();
    return platform::Error::make(kICURegexErrorDomain, status, info);
}
}  // namespace

platform::ErrorRef matchError(int status, std::string_view regex, RegexOptions options, Range range) {
    return icuError(
        status,
        platform::fmt("ICU regular expression error #%d, %s.", status, u_errorName(static_cast<UErrorCode>(status))),
        regex, options, range);
}

platform::ErrorRef enumerationError(int status, std::string_view regex, RegexOptions options, Range range) {
    return icuError(status, "An unexpected error occurred.", regex, options, range);
}

}  // namespace common::regex::checks
