#include "src/app/core/RequestStatus.h"

namespace app::core {

namespace {

// Text is taken as it is, a number as its decimal text; anything else reads as none.
std::optional<std::string> requestStatusText(const platform::Value& v) {
    if (v.isString()) return v.str();
    if (v.isNumber()) return v.description();
    return std::nullopt;
}

}  // namespace

RequestStatus::RequestStatus(const platform::Value& reply) {
    if (!reply.isDictionary()) return;
    const platform::Value status = reply["status"];
    status_ = status.isNil() ? 0 : status.intValue();
    msg_ = requestStatusText(reply["msg"]);
}

}  // namespace app::core
