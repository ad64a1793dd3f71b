#pragma once
// BackendCall and BackendReply: one request to the backend as its caller describes it, and
// what came back, read once. The loader (AsyncLoader) is the only place in the application
// that turns a call into an HttpRequest; whether a reply is 2xx, its JSON (decoded from the
// body bytes) and the error that stands for an unusable reply are the reply's to say.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace platform {
class OperationQueue;
using OperationQueueRef = std::shared_ptr<OperationQueue>;
}  // namespace platform

namespace common::http {
class HttpRequest;
using HttpRequestRef = std::shared_ptr<HttpRequest>;
}  // namespace common::http

namespace app::core {

// How a request uses the shared download cache.
enum class CacheUse {
    None,
    FallBack,              // a failed load answers from the stored copy; every reply is stored
    FallBackKeepingTaken,  // the same, but a reply is stored only once its caller took it
};

// What one call sends, and how. Anything left unset keeps the HTTP client's default.
struct BackendCall {
    enum class Body { None, Raw, Form };

    std::string url;     // the address as sent
    std::string method;  // empty: the client's choice (GET, POST once there is a body)
    Body body = Body::None;
    std::string rawBody;
    // Form fields, set in this order (a repeated name keeps the last value, moved to the end).
    std::vector<std::pair<std::string, platform::Value>> form;
    std::vector<std::pair<std::string, std::string>> headers;
    CacheUse cache = CacheUse::None;
    std::optional<double> timeOutSeconds;         // silence allowed
    std::optional<double> overallTimeOutSeconds;  // the whole exchange
    std::optional<int> retriesOnTimeout;
    // A connection of its own that is never re-sent on a dead one (a body the backend may
    // already hold goes out again only when its caller says so).
    bool freshConnection = false;
    platform::DictRef userInfo;
    platform::OperationQueueRef queue;  // started on this queue; the HTTP client's shared one when null

    static BackendCall get(std::string url);
    // A form POST of `fields` in their order.
    static BackendCall formPost(std::string url, const platform::DictRef& fields);
    // A POST of the bytes as they are.
    static BackendCall rawPost(std::string url, std::string body);
};

// A finished call: a failed load (failure()) or the backend's answer.
class BackendReply {
public:
    // `failed`: the request ended in failure rather than with an answer.
    BackendReply(common::http::HttpRequestRef request, bool failed);

    const common::http::HttpRequest& request() const noexcept { return *request_; }
    const common::http::HttpRequestRef& handle() const noexcept { return request_; }
    // The load failed (transport, time-out, cancel): nothing was answered.
    bool failed() const noexcept { return failed_; }
    // The failed load's error; null for an answer.
    platform::ErrorRef failure() const;
    int status() const;
    // 200-299: the one place the application decides it.
    bool isHttpSuccess() const;
    static bool isHttpSuccessStatus(int status) { return status >= 200 && status <= 299; }
    std::optional<std::string> body() const;
    // The body as text in its declared charset.
    std::optional<std::string> text() const;
    // The body's JSON whatever the status, decoded once from the bytes (converted first when
    // the reply names another charset than UTF-8); absent when the body is not JSON.
    const platform::Value& json() const;
    // The JSON of a 2xx reply; absent for any other status or a failed load.
    platform::Value acceptedJson() const;
    // Why the reply gives no JSON to use, as an error in `domain`: the failed load's own error,
    // "HTTP status %d" (code the status) outside 2xx, "The reply is not JSON" (code the
    // status); null when acceptedJson() holds something.
    platform::ErrorRef jsonRefusal(const char* domain) const;
    // "HTTP status %d" in `domain`, code the status.
    platform::ErrorRef statusError(const char* domain) const;

private:
    common::http::HttpRequestRef request_;
    bool failed_ = false;
    mutable std::optional<platform::Value> json_;
};

}  // namespace app::core
