/*
 * Builds the wire dictionary for a Renren call from the shared session fields and any subclass
 * fields. It also turns a parsed answer into a response that holds either the root object or an
 * OAuth error.
 */
#include "src/sns/clients/renren/RenrenRequestParam.h"

#include <utility>

#include "src/sns/clients/renren/RenrenError.h"

namespace sns::clients::renren {

std::shared_ptr<RenrenRequestParam> RenrenRequestParam::create(std::optional<std::string> method) {
    auto param = std::make_shared<RenrenRequestParam>();
    param->method = std::move(method);
    return param;
}

platform::DictRef RenrenRequestParam::requestParamToDictionary() const {
    auto params = platform::Dictionary::make();
    // Pointers to the members keep the fixed wire order. For example, with apiKey unset only
    // format, v and method are sent, whatever sessionKey or callID hold.
    const std::pair<const char*, const std::optional<std::string>*> list[] = {
        {"format", &format},          {"v", &apiVersion},   {"method", &method}, {"api_key", &apiKey},
        {"session_key", &sessionKey}, {"call_id", &callID}, {"xn_ss", &xn_ss},
    };
    for (const auto& [key, value] : list) {
        if (!*value) break;
        params->set(key, **value);
    }
    if (sig && !sig->empty()) params->set("sig", *sig);
    addParamToDictionary(*params);
    return params;
}

RenrenResponseRef RenrenRequestParam::requestResultToResponse(const platform::Value& answer) const {
    // Only a dictionary answer can carry an error; lists and other values become the root object
    // as they are.
    if (answer.isDictionary() && answer.dict()->has("error"))
        return RenrenResponse::responseWithError(RenrenError::errorWithOAuthResult(answer.dict()));
    return RenrenResponse::responseWithRootObject(answer);
}

}  // namespace sns::clients::renren
