/*
 * Builds, sends and reads one request. serializeURL puts each non-file parameter into the query
 * string, and generatePostBody packs parameters into a multipart body with the file parts last.
 * connect sends the call, and finish reads the reply. The delegate is a weakly held object that is
 * asked for its role with dynamic_cast on each use, so it may take only the progress role or the
 * full outcome role. finish and failWithError store the outcome, then setState records the new
 * state and calls the observer.
 */
#include "src/sns/clients/facebook/FacebookRequest.h"

#include <vector>

#include "platform/foundation/Log.h"
#include "platform/ui/UIImage.h"
#include "src/sns/connectorkit/MultipartBodyBuilder.h"
#include "src/sns/connectorkit/ServiceConnection.h"
#include "src/sns/connectorkit/ServiceEscapes.h"
#include "src/sns/connectorkit/ServiceJsonReply.h"

namespace sns::clients::facebook {

using platform::Value;

namespace {

constexpr const char* kFacebookFalseText = "This operation can not be completed";

// A value counts as a file when it is raw data or a UIImage. Such values stay out of the query
// string and become file parts of a POST body.
bool facebookIsFile(const Value& value) { return value.isData() || value.as<platform::ui::UIImage>() != nullptr; }

// Non-file values are written with description() and escaped with the FacebookSerializer set.
std::string facebookEscaped(const Value& value) {
    return services::serviceEscape(value.description(), services::ServiceEscape::FacebookSerializer);
}

}  // namespace

std::shared_ptr<FacebookRequest> FacebookRequest::getRequestWithParams(platform::DictRef params, std::string httpMethod,
                                                                       const platform::ObjectRef& delegate,
                                                                       std::string url) {
    auto request = std::make_shared<FacebookRequest>();
    // A null dictionary becomes an empty one, so params() is never null for requests made here.
    request->params_ = params ? std::move(params) : platform::Dictionary::make();
    request->httpMethod_ = std::move(httpMethod);
    request->delegate_ = delegate;
    request->url_ = std::move(url);
    return request;
}

std::string FacebookRequest::serializeURL(const std::string& url, const platform::DictRef& params,
                                          const std::string& httpMethod) {
    std::string pieces;
    if (params) {
        for (const auto& entry : *params) {
            // Files are left out of the query for every method. With GET they are also logged,
            // because only POST sends a body.
            if (facebookIsFile(entry.value)) {
                if (httpMethod == "GET") platform::log("can not use GET to upload a file");
                continue;
            }
            if (!pieces.empty()) pieces += '&';
            pieces += entry.key + "=" + facebookEscaped(entry.value);
        }
    }
    const char* separator = url.find('?') == std::string::npos ? "?" : "&";
    return url + separator + pieces;
}

std::string FacebookRequest::generatePostBody(const platform::DictRef& params) {
    services::MultipartBodyBuilder body(kFacebookBoundary);
    // Files are set aside while the text parts are written, so every text part comes before every
    // file part whatever the dictionary order.
    std::vector<const platform::Dictionary::Entry*> files;
    if (params) {
        for (const auto& entry : *params) {
            if (facebookIsFile(entry.value)) {
                files.push_back(&entry);
                continue;
            }
            body.addPart("Content-Disposition: form-data; name=\"" + entry.key + "\"\r\n", entry.value.description());
        }
    }
    for (const auto* file : files) {
        const std::string disposition =
            "Content-Disposition: form-data; name=\"" + file->key + "\"; filename=\"" + file->key + "\"\r\n";
        // Images are sent as PNG. Other data is sent with bytes() and "content/unknown".
        if (auto image = file->value.as<platform::ui::UIImage>())
            body.addPart(disposition + "Content-Type: image/png\r\n", platform::ui::UIImagePNGRepresentation(image));
        else body.addPart(disposition + "Content-Type: content/unknown\r\n", file->value.bytes());
    }
    return body.finish(services::MultipartBodyBuilder::Closing::WithDashes);
}

void FacebookRequest::connect() {
    // This strong reference is also captured by the completion callback, so the request lives
    // until its reply arrives even if the caller lets go.
    const auto keep = std::static_pointer_cast<FacebookRequest>(shared_from_this());
    std::shared_ptr<platform::Object> holder;
    if (auto* delegate = role<FacebookRequestProgressDelegate>(holder)) delegate->requestLoading(*this);
    // Parameters always go into the URL, for POST too, where they also form the body.
    services::ServiceCall call{.method = httpMethod_,
                               .url = serializeURL(url_, params_, httpMethod_),
                               .headers = {{"User-Agent", kFacebookUserAgent}},
                               .timeOutSeconds = kFacebookRequestTimeOut};
    // Only POST gets the multipart content type and a body.
    if (httpMethod_ == "POST") {
        call.headers.emplace_back("Content-Type", std::string("multipart/form-data; boundary=") + kFacebookBoundary);
        call.body = generatePostBody(params_);
    }
    connection_ = services::ServiceConnection::start(call, [keep](const services::ServiceExchange& exchange) {
        keep->finish(exchange.status, exchange.body, exchange.error);
    });
    // Loading is set only after the connection has started.
    setState(kFacebookRequestStateLoading);
}

void FacebookRequest::finish(int status, const std::string& body, const platform::ErrorRef& connectionError) {
    const auto keep = std::static_pointer_cast<FacebookRequest>(shared_from_this());
    // Clearing the connection first makes loading() false during every delegate call below.
    connection_.reset();
    // On a transport error the response text is cleared and no progress callback runs.
    if (connectionError) {
        responseText_.clear();
        failWithError(connectionError);
        return;
    }
    responseText_ = body;
    std::shared_ptr<platform::Object> holder;
    if (auto* delegate = role<FacebookRequestProgressDelegate>(holder)) {
        delegate->requestDidReceiveResponse(*this, status);
        delegate->requestDidLoadRawResponse(*this, body);
    }
    // When no full delegate is present, either gone or progress-only, finish stops here. No error
    // is stored, and the state stays loading.
    if (!role<FacebookRequestDelegate>(holder)) return;
    const services::ServiceJsonReply reply =
        services::readServiceJsonReply(body, kFacebookErrorDomain, kFacebookFalseText);
    error_ = reply.error;
    const bool succeeded = status >= 200 && status < 300;
    // An error is made up only when the reader found none, the body was not JSON, and the status
    // is outside 200–299. A 500 with an HTML page gives code 10000 with "status"=500. A 200 with
    // HTML goes on as raw data.
    if (!error_ && reply.notJson && !succeeded)
        error_ = platform::Error::make(kFacebookErrorDomain, kFacebookGenericErrorCode,
                                       platform::Dictionary::of({{"status", Value(status)}}));
    if (error_) {
        failWithError(error_);
        return;
    }
    if (auto* delegate = role<FacebookRequestDelegate>(holder))
        delegate->requestDidLoad(*this, reply.result.isAbsent() ? Value::data(body) : reply.result);
    setState(kFacebookRequestStateComplete);
}

// The error is stored and the state set to error even when no delegate receives it.
void FacebookRequest::failWithError(const platform::ErrorRef& error) {
    error_ = error;
    std::shared_ptr<platform::Object> holder;
    if (auto* delegate = role<FacebookRequestDelegate>(holder)) delegate->requestDidFailWithError(*this, error);
    setState(kFacebookRequestStateError);
}

void FacebookRequest::setState(FacebookRequestState state) {
    state_ = state;
    // A copy: the observer may let go of itself while it runs.
    const StateObserver observer = observer_;
    if (observer) observer(*this);
}

}  // namespace sns::clients::facebook
