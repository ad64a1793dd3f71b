#pragma once
// What the Renren facade tells its receivers (held strongly by the facade while a login or call
// runs, asked by dynamic_cast).
#include "platform/foundation/Error.h"
#include "src/sns/clients/renren/RenrenResponse.h"

namespace sns::clients::renren {

class Renren;

class RenrenDelegate {
public:
    virtual ~RenrenDelegate() = default;
    virtual void renrenDidLogin(Renren& /*renren*/) {}
    virtual void renrenDidLogout(Renren& /*renren*/) {}
    virtual void renrenDialogDidCancel(Renren& /*renren*/) {}
    virtual void renrenLoginFailWithError(Renren& /*renren*/, const platform::ErrorRef& /*error*/) {}
    virtual void renrenRequestDidReturnResponse(Renren& /*renren*/, const RenrenResponseRef& /*response*/) {}
    virtual void renrenRequestFailWithError(Renren& /*renren*/, const platform::ErrorRef& /*error*/) {}
};

}  // namespace sns::clients::renren
