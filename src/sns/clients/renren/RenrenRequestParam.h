#pragma once
// The parameters of one Renren REST call: the method and the session fields every call carries,
// turned into the wire dictionary; subclasses add the method's own fields and map its answer.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "src/sns/clients/renren/RenrenResponse.h"

namespace sns::clients::renren {

class RenrenRequestParam : public platform::Object {
public:
    static std::shared_ptr<RenrenRequestParam> create(std::optional<std::string> method = std::nullopt);
    RenrenRequestParam() = default;

    // "format", "v", "method", "api_key", "session_key", "call_id", "xn_ss" in this order, ending
    // at the first absent one; "sig" when set and not empty; then addParamToDictionary.
    virtual platform::DictRef requestParamToDictionary() const;
    // The method's own fields (the base adds none).
    virtual void addParamToDictionary(platform::Dictionary& /*params*/) const {}
    // An answer that is no list and carries "error": the OAuth error; else the answer as root.
    virtual RenrenResponseRef requestResultToResponse(const platform::Value& answer) const;
    // The password grant goes to the OAuth token address, not the REST one.
    virtual bool isPasswordGrant() const { return false; }

    std::string className() const override { return "RenrenRequestParam"; }

    std::optional<std::string> method;
    std::optional<std::string> format = "JSON";
    std::optional<std::string> apiVersion = "2.0";
    std::optional<std::string> apiKey;
    std::optional<std::string> sessionKey;
    std::optional<std::string> callID;
    std::optional<std::string> sig;
    std::optional<std::string> xn_ss = "1";
};

using RenrenRequestParamRef = std::shared_ptr<RenrenRequestParam>;

}  // namespace sns::clients::renren
