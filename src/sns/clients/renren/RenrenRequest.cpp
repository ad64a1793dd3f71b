/*
 * Builds and runs one Renren call. The factories fill the wire dictionary, then connect builds the
 * body and hands it to a service connection. The connection's completion routes the reply through
 * handleResponse and handleResponseData, or through connectionDidFail. The receiver is held
 * weakly, and each role is looked up by dynamic_cast at the moment it is used. The tracing
 * receiver is separate and optional.
 */
#include "src/sns/clients/renren/RenrenRequest.h"

#include <utility>

#include "platform/foundation/Format.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIImage.h"
#include "src/sns/clients/renren/RenrenError.h"
#include "src/sns/clients/renren/RenrenUtility.h"
#include "src/sns/connectorkit/MultipartBodyBuilder.h"
#include "src/sns/connectorkit/ServiceConnection.h"
#include "src/sns/connectorkit/ServiceJsonReply.h"

namespace sns::clients::renren {

using platform::Value;

// The parameter object supplies the wire dictionary and is kept so it can later map the reply into
// a response object.
std::shared_ptr<RenrenRequest> RenrenRequest::getRequestWithParam(const RenrenRequestParamRef& param,
                                                                  std::string httpMethod,
                                                                  const platform::ObjectRef& delegate,
                                                                  std::string url) {
    auto request = std::make_shared<RenrenRequest>();
    request->url_ = std::move(url);
    request->httpMethod_ = std::move(httpMethod);
    request->params_ = param->requestParamToDictionary();
    request->requestParamObject_ = param;
    request->delegate_ = delegate;
    return request;
}

std::shared_ptr<RenrenRequest> RenrenRequest::getRequestWithParams(platform::DictRef params, std::string httpMethod,
                                                                   const platform::ObjectRef& delegate,
                                                                   std::string url) {
    auto request = std::make_shared<RenrenRequest>();
    request->url_ = std::move(url);
    request->httpMethod_ = std::move(httpMethod);
    // A null dictionary becomes an empty one, so later lookups and iteration always have a
    // dictionary.
    request->params_ = params ? std::move(params) : platform::Dictionary::make();
    request->requestParamObject_ = RenrenRequestParam::create();
    request->delegate_ = delegate;
    return request;
}

// holder keeps the tracing receiver alive while the returned raw pointer is in use.
RenrenRequestDebugDelegate* RenrenRequest::tracer(platform::ObjectRef& holder) const {
    holder = debugDelegate_.lock();
    return dynamic_cast<RenrenRequestDebugDelegate*>(holder.get());
}

// Empty when there is no method entry or it has no text form.
std::string RenrenRequest::restMethod() const { return RenrenUtility::valueText(params_->get("method")).value_or(""); }

std::string RenrenRequest::contentType() const {
    if (isUpload()) return services::MultipartBodyBuilder(kRenrenMultipartBoundary).contentType();
    return "application/x-www-form-urlencoded";
}

// Entries with no text form are left out. Values are encoded but keys are not, and pairs are
// joined with '&' in the dictionary's order: for example method=a&v=1.0.
std::string RenrenRequest::formBody() const {
    std::string body;
    for (const auto& [key, value] : *params_) {
        const auto text = RenrenUtility::valueText(value);
        if (!text) continue;
        if (!body.empty()) body += '&';
        body += key + "=" + RenrenUtility::encodeString(*text);
    }
    return body;
}

std::string RenrenRequest::multipartBody() const {
    services::MultipartBodyBuilder builder(kRenrenMultipartBoundary);
    for (const auto& [key, value] : *params_) {
        // The picture is skipped among the text parts and always added last.
        if (key == "upload") continue;
        if (auto text = RenrenUtility::valueText(value))
            builder.addPart("Content-Disposition: form-data; name=\"" + key + "\"\r\n", *text);
    }
    const auto image = params_->get("upload").as<platform::ui::UIImage>();
    builder.addPart(
        "Content-Disposition: form-data; name=\"upload\"; filename=\"no.jpg\"\r\n"
        "Content-Type: image/png\r\n",
        platform::ui::UIImagePNGRepresentation(image));
    return builder.finish(services::MultipartBodyBuilder::Closing::WithDashes);
}

std::string RenrenRequest::generatePostBody() const { return isUpload() ? multipartBody() : formBody(); }

// requestLoading is sent before the body is built. The completion captures the request strongly,
// which keeps it alive until the exchange ends.
void RenrenRequest::connect() {
    {
        platform::ObjectRef holder;
        if (auto* d = delegateRole<RenrenRequestProgressDelegate>(holder)) d->requestLoading(*this);
    }
    const auto device = platform::ui::UIDevice::currentDevice();
    services::ServiceCall call;
    call.method = httpMethod_;
    call.url = url_;
    call.timeOutSeconds = 60;
    call.headers = {{"User-Agent",
                     platform::format("%@ (%@; %@ %@)", {Value("Renren client v2.0"), Value(device->model()),
                                                         Value(device->systemName()), Value(device->systemVersion())})},
                    {"Content-Type", contentType()}};
    call.body = generatePostBody();
    {
        platform::ObjectRef holder;
        if (auto* t = tracer(holder)) t->requestToServer(Value(params_).description(), restMethod());
    }
    auto self = selfAs<RenrenRequest>();
    connection_ = services::ServiceConnection::start(call, [self](const services::ServiceExchange& exchange) {
        // The connection is cleared first, so loading() already reads false while the outcome is
        // delivered.
        self->connection_.reset();
        if (exchange.error) self->connectionDidFail(exchange.error);
        else self->handleResponse(exchange);
    });
}

// The failure goes to the receiver before the tracer hears of it.
void RenrenRequest::connectionDidFail(const platform::ErrorRef& error) {
    failWithError(error);
    platform::ObjectRef holder;
    if (auto* t = tracer(holder)) t->otherErrors(error->description(), restMethod());
}

// The exchange hands the reply over whole, so its start is told together with its bytes.
void RenrenRequest::handleResponse(const services::ServiceExchange& exchange) {
    const auto keep = selfAs<RenrenRequest>();
    {
        platform::ObjectRef holder;
        if (auto* d = delegateRole<RenrenRequestProgressDelegate>(holder))
            d->requestDidReceiveResponse(*this, exchange.status,
                                         exchange.headers ? exchange.headers : platform::Dictionary::make());
    }
    handleResponseData(exchange.body);
}

void RenrenRequest::handleResponseData(const std::string& body) {
    const auto keep = selfAs<RenrenRequest>();
    platform::ObjectRef holder;
    if (auto* d = delegateRole<RenrenRequestProgressDelegate>(holder)) d->requestDidLoadRawResponse(*this, body);
    // A receiver that takes no outcome is spared the reading.
    if (!delegateRole<RenrenRequestDelegate>(holder)) return;
    const services::ServiceJsonReply reply =
        services::readServiceJsonReply(body, kRenrenRequestErrorDomain, kRenrenFalseReplyText);
    if (reply.parsed.present()) {
        // The response is mapped whenever something was parsed, even when the reply also carries
        // an error. That mapped error is what failWithError prefers.
        responseObject_ = requestParamObject_->requestResultToResponse(reply.parsed);
        responseObject_->param = requestParamObject_;
    }
    {
        platform::ObjectRef traceHolder;
        if (auto* t = tracer(traceHolder))
            t->responseFormServer(reply.result.present() ? reply.result.description() : std::string(), restMethod());
    }
    if (reply.error) {
        failWithError(reply.error);
        return;
    }
    if (auto* d = delegateRole<RenrenRequestDelegate>(holder))
        d->requestDidLoad(*this, reply.result.present() ? reply.result : Value::data(body));
}

void RenrenRequest::failWithError(const platform::ErrorRef& error) {
    platform::ObjectRef holder;
    // The wrapped-error role wins over the plain one. Its error is the mapped answer's own error
    // when there is one, else the given error wrapped. For a connection failure no response has
    // been mapped yet, so the wrapped one is sent.
    if (auto* d = delegateRole<RenrenRequestROErrorDelegate>(holder)) {
        d->requestDidFailWithROError(*this, responseObject_ && responseObject_->error
                                                ? responseObject_->error
                                                : RenrenError::errorWithNSError(error));
        return;
    }
    if (auto* d = delegateRole<RenrenRequestDelegate>(holder)) d->requestDidFailWithError(*this, error);
}

}  // namespace sns::clients::renren
