#pragma once
// ShareRequest: one asynchronous exchange with a plain HTTP service (no OAuth signing), with a
// ready-made text body, whose end is reported once to the delegate through the finish selector.
//
// The exchange goes through the HTTP client: 90 s time-out, no download cache, the header
// fields given replace the request's, the body (the params' UTF-8 bytes) and method only when
// params are set. Redirects are followed, so only a final 3xx reaches finish, but never to an
// address secrets may not go to, nor a reply past its bound (URLRequestExchange). Success is a final
// status of 200 or 201; a failed exchange (refused, broken, timed out) finishes with no
// response. The request keeps itself and its delegate until it has finished, and holds the
// delegate for the whole call to the finish selector: a delegate needs no reference to itself
// to live through its own callback.
//
// Logs and description show the method, scheme, host and path and the body's length, never
// user-info, query or body. Main thread.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/foundation/Object.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/network/HttpMessage.h"
#include "platform/network/Url.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpSelector.h"

namespace sns::sharing {

class ShareRequest;
using ShareRequestRef = std::shared_ptr<ShareRequest>;

class ShareRequest : public platform::Object {
public:
    // The delegate's finish operation, given the request.
    using FinishSelector = common::http::HttpSelector<ShareRequest&>;

    static ShareRequestRef create(std::optional<platform::net::Url> url, std::optional<std::string> params,
                                  platform::ObjectRef delegate, FinishSelector isFinishedSelector, std::string method,
                                  bool autostart);

    void start();
    // Reports the outcome to the delegate (when it answers the selector) and lets it go, so a
    // second call reports nothing.
    void finish();
    // The response body as UTF-8 text, made once; nullopt when it is not UTF-8.
    const std::optional<std::string>& getResult();

    const std::optional<platform::net::Url>& url() const noexcept { return url_; }
    const std::optional<std::string>& params() const noexcept { return params_; }
    const std::string& method() const noexcept { return method_; }
    const platform::DictRef& headerFields() const noexcept { return headerFields_; }
    // Text values only; others are not sent.
    void setHeaderFields(platform::DictRef fields) { headerFields_ = std::move(fields); }
    // Credentials sent in a Basic "Authorization" header from the first attempt on, as they
    // stand (never in the address, where a ":" would split them and logs would show them).
    void setBasicCredentials(std::string user, const platform::Secret& password);
    const platform::ObjectRef& delegate() const noexcept { return delegate_; }
    const FinishSelector& isFinishedSelector() const noexcept { return isFinishedSelector_; }
    void setIsFinishedSelector(FinishSelector selector) { isFinishedSelector_ = std::move(selector); }

    // The exchange under way (or the last one).
    const common::http::HttpRequestRef& connection() const noexcept { return connection_; }
    // The final response's status and header fields; null when none arrived.
    const platform::net::HttpMessageRef& response() const noexcept { return response_; }
    const std::string& data() const noexcept { return data_; }
    const platform::DictRef& headers() const noexcept { return headers_; }
    bool success() const noexcept { return success_; }

    std::string className() const override { return "ShareRequest"; }
    // "method: %@\nurl: %@\nparams: %@\nresponse: %i (%@)\ndata: %@" in the logged form.
    std::string description() const override;

private:
    ShareRequest() = default;
    void exchangeEnded(bool answered);

    std::optional<platform::net::Url> url_;
    std::optional<std::string> params_;
    std::string method_;
    platform::DictRef headerFields_;
    platform::ObjectRef delegate_;
    FinishSelector isFinishedSelector_;
    std::optional<std::pair<std::string, platform::Secret>> basicCredentials_;

    common::http::HttpRequestRef connection_;
    platform::net::HttpMessageRef response_;
    std::string data_;
    platform::DictRef headers_;
    std::optional<std::optional<std::string>> result_;
    bool success_ = false;
    // This request, while its exchange runs.
    ShareRequestRef running_;
};

}  // namespace sns::sharing
