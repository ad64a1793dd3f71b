/*
 * Runs a ShareRequest. start builds a MutableURLRequest from the stored URL, params, header fields
 * and credentials and hands it to URLRequestExchange. The exchange's completion or failure block
 * calls exchangeEnded, which copies the response, its header fields and its body, then calls
 * finish to report to the delegate. While an exchange runs, running_ holds the request; the blocks
 * capture only a weak pointer and so never keep it alive themselves.
 */
#include "src/sns/sharing/plumbing/ShareRequest.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Utf.h"
#include "src/sns/sharing/plumbing/MutableURLRequest.h"
#include "src/sns/sharing/plumbing/URLRequestExchange.h"

namespace sns::sharing {

namespace {

constexpr double kShareRequestTimeout = 90;

// Scheme, host and path: user-info and query may carry credentials.
std::string shareRequestShownURL(const std::optional<platform::net::Url>& url) {
    // The shown form leaves out user-info, port, query and fragment.
    if (!url) return "(null)";
    return url->schemeLower() + "://" + url->host().value_or("") + url->encodedPath();
}

std::string shareRequestLength(const std::optional<std::string>& bytes) {
    return bytes ? std::to_string(bytes->size()) + " bytes" : std::string("(null)");
}

// The reason phrase of a status line ("HTTP/1.1 404 Not Found": "Not Found").
std::string shareRequestReason(const platform::net::HttpMessageRef& response) {
    if (!response) return {};
    const std::string& line = response->statusLine();
    // Takes everything after the second space: "HTTP/1.1 200 OK" gives "OK". A line with fewer
    // than two spaces gives empty.
    const size_t code = line.find(' ');
    const size_t reason = code == std::string::npos ? std::string::npos : line.find(' ', code + 1);
    return reason == std::string::npos ? std::string() : line.substr(reason + 1);
}

}  // namespace

ShareRequestRef ShareRequest::create(std::optional<platform::net::Url> url, std::optional<std::string> params,
                                     platform::ObjectRef delegate, FinishSelector isFinishedSelector,
                                     std::string method, bool autostart) {
    // The constructor is private, so the object is allocated with new instead of std::make_shared.
    ShareRequestRef request(new ShareRequest());
    request->url_ = std::move(url);
    request->params_ = std::move(params);
    request->delegate_ = std::move(delegate);
    request->isFinishedSelector_ = std::move(isFinishedSelector);
    request->method_ = std::move(method);
    if (autostart) request->start();
    return request;
}

void ShareRequest::start() {
    // Cleared here because a failed exchange never writes data_; without this, an earlier run's
    // bytes would be reported.
    data_.clear();
    auto request = MutableURLRequest::requestWithURL(url_);
    request->setCachePolicy(MutableURLRequest::CachePolicy::ReloadIgnoringLocalCacheData);
    request->setTimeoutInterval(kShareRequestTimeout);
    // Fields whose values are not text are skipped, and each field replaces any same-named field
    // set before it.
    if (headerFields_)
        for (const auto& field : *headerFields_)
            if (field.value.isString()) request->setValueForHTTPHeaderField(field.value.str(), field.key);
    // Without params the request stays a bodiless GET whatever method_ holds. With params but an
    // empty method it is also sent as GET.
    if (params_) {
        if (!method_.empty()) request->setHTTPMethod(method_);
        request->setHTTPBody(*params_);
    }
    platform::logf("Start ShareRequest:\nURL: %@ %@\nparams: %@", request->HTTPMethod(), shareRequestShownURL(url_),
                   shareRequestLength(params_));
    // An earlier exchange still held is cancelled before a new one replaces it.
    if (connection_) connection_->clearDelegatesAndCancel();
    // This self-reference is the only strong hold on the request while an exchange runs;
    // exchangeEnded releases it.
    running_ = selfAs<ShareRequest>();
    const std::weak_ptr<ShareRequest> weak = running_;
    if (!url_) {
        // No address, no connection: a failure, reported as the client reports one.
        connection_.reset();
        // The failure is posted instead of reported now, so the delegate hears of it after start
        // returns, just as it would from a real exchange.
        platform::RunLoop::main().post([weak] {
            if (auto self = weak.lock()) self->exchangeEnded(false);
        });
        return;
    }
    connection_ = URLRequestExchange::httpRequestFor(*request);
    if (basicCredentials_)
        connection_->addBasicAuthenticationHeaderWithUsername(basicCredentials_->first, basicCredentials_->second);
    connection_->setCompletionBlock([weak] {
        if (auto self = weak.lock()) self->exchangeEnded(true);
    });
    connection_->setFailedBlock([weak] {
        if (auto self = weak.lock()) self->exchangeEnded(false);
    });
    connection_->startAsynchronous();
}

void ShareRequest::setBasicCredentials(std::string user, const platform::Secret& password) {
    basicCredentials_.emplace(std::move(user), password);
}

void ShareRequest::exchangeEnded(bool answered) {
    // Moving running_ into a local keeps the request alive through finish and the delegate's
    // callback, and releases it when this call returns.
    const ShareRequestRef keep = std::move(running_);
    response_.reset();
    // Both are reset first so a failed exchange finishes with no response and empty headers, not
    // with those of an earlier run.
    headers_ = platform::Dictionary::make();
    if (answered && connection_) {
        response_ = URLRequestExchange::responseOf(*connection_);
        if (const platform::DictRef received = connection_->responseHeaders()) headers_->addEntriesFrom(*received);
        data_ = connection_->responseData().value_or(std::string());
    }
    finish();
}

void ShareRequest::finish() {
    // A missing response counts as status 0, so every failed exchange is unsuccessful; 204 is
    // unsuccessful as well.
    const int status = response_ ? response_->statusCode() : 0;
    success_ = status == 200 || status == 201;
    // The delegate stays alive in the local through the callback while the member is already
    // empty, so a second finish finds no delegate.
    const platform::ObjectRef delegate = std::move(delegate_);
    delegate_.reset();
    if (delegate && isFinishedSelector_.isAnsweredBy(*delegate)) isFinishedSelector_.perform(*delegate, *this);
}

const std::optional<std::string>& ShareRequest::getResult() {
    // The outer optional records that the result was made. The inner one is nullopt for bytes that
    // are not UTF-8, and that nullopt is kept too.
    if (!result_) result_ = platform::utf::isValidUtf8(data_) ? std::optional<std::string>(data_) : std::nullopt;
    return *result_;
}

std::string ShareRequest::description() const {
    return platform::format(
        "method: %@\nurl: %@\nparams: %@\nresponse: %i (%@)\ndata: %@",
        {platform::Value(method_), platform::Value(shareRequestShownURL(url_)),
         platform::Value(shareRequestLength(params_)), platform::Value(response_ ? response_->statusCode() : 0),
         platform::Value(shareRequestReason(response_)), platform::Value(shareRequestLength(data_))});
}

}  // namespace sns::sharing
