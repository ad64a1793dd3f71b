#pragma once
// The Renren client's errors: platform errors of the domain "Renren Open-platform" (the
// service's own answers) and, from the transport, of "renrenErrDomain". Class operations only.
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace sns::clients::renren {

inline constexpr const char* kRenrenErrorDomain = "Renren Open-platform";
inline constexpr const char* kRenrenRequestErrorDomain = "renrenErrDomain";

class RenrenError {
public:
    RenrenError() = delete;

    // An OAuth answer: "error" as "error_code" (and as the code, 0 when it is text),
    // "error_description" as "error_msg", "error_url".
    static platform::ErrorRef errorWithOAuthResult(const platform::DictRef& answer);
    // A REST answer: its "error_response" dictionary when it has one, else the answer itself,
    // with its "error_code".
    static platform::ErrorRef errorWithRestInfo(const platform::DictRef& answer);
    // The same code and user info in this client's domain.
    static platform::ErrorRef errorWithNSError(const platform::ErrorRef& error);
    static platform::ErrorRef errorWithCode(long code, const std::optional<std::string>& message);

    // In this client's domain the user info's "error_msg", else "未知错误"; otherwise the
    // platform's description.
    static std::string localizedDescription(const platform::ErrorRef& error);
    // The "value" of the "request_args" entry whose "key" is "method".
    static std::optional<std::string> methodForRestApi(const platform::ErrorRef& error);
};

}  // namespace sns::clients::renren
