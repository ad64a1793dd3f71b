#pragma once
// RequestStatus: the backend's answer to a write, {"status": 1, "msg": "...", "param": {...}}.
// A reply that is not a dictionary (nothing parsed) gives status 0 and no message, which is not
// a success.
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace app::core {

class RequestStatus {
public:
    RequestStatus() = default;
    // "status" read with the platform's integer rule (1, "1", true and "1abc" all give 1; null
    // and a missing key give 0); "msg" as text, null and missing read as none.
    explicit RequestStatus(const platform::Value& reply);

    bool isSuccess() const { return status_ == 1; }

    int status() const { return status_; }
    void setStatus(int status) { status_ = status; }
    const std::optional<std::string>& msg() const { return msg_; }
    void setMsg(std::optional<std::string> msg) { msg_ = std::move(msg); }

private:
    int status_ = 0;
    std::optional<std::string> msg_;
};

}  // namespace app::core
