/*
 * Turns service answers and platform errors into platform errors, and reads a message and the REST
 * method back out of them. OAuth and code-built errors use the Renren Open-platform domain and
 * store the code as "error_code" with any text as "error_msg", the key localizedDescription reads.
 * REST errors use the answer's own dictionary as user info, and errorWithNSError copies an error
 * as it is.
 */
#include "src/sns/clients/renren/RenrenError.h"

#include "platform/foundation/Format.h"

namespace sns::clients::renren {

using platform::Value;

platform::ErrorRef RenrenError::errorWithOAuthResult(const platform::DictRef& answer) {
    auto info = platform::Dictionary::make();
    const Value error = answer ? answer->get("error") : Value();
    if (error.present()) info->set("error_code", error);
    if (answer && answer->has("error_description")) info->set("error_msg", answer->get("error_description"));
    if (answer && answer->has("error_url")) info->set("error_url", answer->get("error_url"));
    // Text codes go through atol: "401" becomes 401, and a word such as "invalid_grant" becomes 0,
    // with the text kept in "error_code".
    const long code = error.isString() ? std::atol(error.str().c_str()) : error.longLongValue();
    return platform::Error::make(kRenrenErrorDomain, code, info);
}

platform::ErrorRef RenrenError::errorWithRestInfo(const platform::DictRef& answer) {
    platform::DictRef info = answer ? answer : platform::Dictionary::make();
    const Value inner = info->get("error_response");
    // A nested "error_response" dictionary replaces the answer, so its "error_code" and fields
    // become the error's.
    if (inner.isDictionary()) info = inner.dict();
    return platform::Error::make(kRenrenErrorDomain, info->get("error_code").intValue(), info);
}

platform::ErrorRef RenrenError::errorWithNSError(const platform::ErrorRef& error) {
    if (!error) return nullptr;
    // The domain is kept from the given error, so errors from other domains stay in them.
    return platform::Error::make(error->domain(), error->code(), error->userInfo());
}

platform::ErrorRef RenrenError::errorWithCode(long code, const std::optional<std::string>& message) {
    auto info = platform::Dictionary::make();
    // The code is also stored as text, so 2001 gives "error_code" "2001".
    info->set("error_code", platform::format("%d", {Value(code)}));
    if (message) info->set("error_msg", *message);
    return platform::Error::make(kRenrenErrorDomain, code, info);
}

std::string RenrenError::localizedDescription(const platform::ErrorRef& error) {
    if (!error) return {};
    // Errors from other domains get the platform's own description.
    if (error->domain() != kRenrenErrorDomain) return error->localizedDescription();
    const Value message = error->userInfo()->get("error_msg");
    return message.isNil() ? std::string("未知错误") : message.description();
}

std::optional<std::string> RenrenError::methodForRestApi(const platform::ErrorRef& error) {
    const Value args = error ? error->userInfo()->get("request_args") : Value();
    if (!args.isArray()) return std::nullopt;
    // The first dictionary entry with "key" "method" settles it; when that entry has no "value"
    // the result is empty and the search stops.
    for (const Value& entry : *args.array()) {
        if (entry.isDictionary() && entry["key"] == Value("method")) {
            const Value value = entry["value"];
            return value.isNil() ? std::nullopt : std::optional<std::string>(value.description());
        }
    }
    return std::nullopt;
}

}  // namespace sns::clients::renren
