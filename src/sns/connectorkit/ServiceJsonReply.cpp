/*
 * Classifies a service's reply body in a fixed order. The exact literals "true" and "false" are
 * handled first, then strict JSON parsing, then, for a dictionary, a search for error keys. An
 * array is always a plain result.
 */
#include "src/sns/connectorkit/ServiceJsonReply.h"

#include "src/common/json/StrictJSON.h"

namespace sns::services {

namespace {

using platform::Value;

// The error a dictionary reply carries, or none.
platform::ErrorRef serviceJsonReplyDictionaryError(const platform::DictRef& reply, const std::string& domain) {
    // Key order decides the code. "error" gives 10000 even when "error_code" is also there, while
    // {"error_code": 17} alone gives code 17.
    if (reply->has("error")) return platform::Error::make(domain, kServiceJsonGenericErrorCode, reply);
    if (reply->has("error_code")) return platform::Error::make(domain, reply->get("error_code").intValue(), reply);
    if (reply->has("error_msg") || reply->has("error_reason"))
        return platform::Error::make(domain, kServiceJsonGenericErrorCode, reply);
    return nullptr;
}

}  // namespace

ServiceJsonReply readServiceJsonReply(std::string_view body, const std::string& domain, std::string_view falseText) {
    ServiceJsonReply reply;
    // Only an exact match counts: " true" or "True" goes on to the JSON parser.
    if (body == "true") {
        reply.result = platform::Dictionary::of({{"result", "true"}});
        return reply;
    }
    if (body == "false") {
        reply.error = platform::Error::make(domain, kServiceJsonGenericErrorCode,
                                            platform::Dictionary::of({{"error_msg", Value(falseText)}}));
        return reply;
    }
    common::json::StrictJSON json;
    platform::ErrorRef parseError;
    reply.parsed = json.objectWithString(body, &parseError);
    // A scalar that parses, such as a number or a string, also counts as not JSON, and parsed is
    // reset so it stays absent.
    if (parseError || !(reply.parsed.isArray() || reply.parsed.isDictionary())) {
        reply.parsed = Value();
        reply.notJson = true;
        return reply;
    }
    if (reply.parsed.isArray()) {
        reply.result = reply.parsed;
        return reply;
    }
    const platform::DictRef& dict = reply.parsed.dict();
    reply.error = serviceJsonReplyDictionaryError(dict, domain);
    // Only the codeless message kinds keep the dictionary as a result beside the error.
    if (!reply.error || !(dict->has("error") || dict->has("error_code"))) reply.result = reply.parsed;
    return reply;
}

}  // namespace sns::services
