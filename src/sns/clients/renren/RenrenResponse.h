#pragma once
// What a Renren call answered: the root object (the parsed answer, a typed item or a list of
// them), or the error, with the parameter object of the call.
#include <memory>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace sns::clients::renren {

class RenrenRequestParam;

class RenrenResponse : public platform::Object {
public:
    static std::shared_ptr<RenrenResponse> responseWithRootObject(platform::Value root) {
        auto response = std::make_shared<RenrenResponse>();
        response->rootObject = std::move(root);
        return response;
    }
    static std::shared_ptr<RenrenResponse> responseWithError(platform::ErrorRef error) {
        auto response = std::make_shared<RenrenResponse>();
        response->error = std::move(error);
        return response;
    }
    std::string className() const override { return "RenrenResponse"; }

    platform::Value rootObject;
    platform::ErrorRef error;
    std::shared_ptr<RenrenRequestParam> param;
};

using RenrenResponseRef = std::shared_ptr<RenrenResponse>;

}  // namespace sns::clients::renren
