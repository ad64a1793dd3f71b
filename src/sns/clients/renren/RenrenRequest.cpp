#include "src/sns/clients/renren/RenrenRequest.h"

#include <utility>

#include "platform/foundation/Format.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIImage.h"
#include "src/sns/clients/renren/RenrenError.h"
#include "src/sns/clients/renren/RenrenUtility.h"
#include "src/sns/services/common/MultipartBodyBuilder.h"
#include "src/sns/services/common/ServiceConnection.h"
#include "src/sns/services/common/ServiceJsonReply.h"

namespace sns::clients::renren {

using platform::Value;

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
    request->params_ = params ? std::move(params) : platform::Dictionary::make();
    request->requestParamObject_ = RenrenRequestParam::create();
    request->delegate_ = delegate;
    return request;
}

RenrenRequestDelegate* RenrenRequest::delegateRole(platform::ObjectRef& holder) const {
    holder = delegate_.lock();
    return dynamic_cast<RenrenRequestDelegate*>(holder.get());
}

std::string RenrenRequest::contentType() const {
    if (isUpload()) return services::MultipartBodyBuilder(kRenrenMultipartBoundary).contentType();
    return "application/x-www-form-urlencoded";
}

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

void RenrenRequest::connect() {
    {
        platform::ObjectRef holder;
        if (auto* d = delegateRole(holder)) d->requestLoading(*this);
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
    auto self = selfAs<RenrenRequest>();
    connection_ = services::ServiceConnection::start(call, [self](const services::ServiceExchange& exchange) {
        self->connection_.reset();
        if (exchange.error) self->failWithError(exchange.error);
        else self->handleResponseData(exchange.body);
    });
}

void RenrenRequest::handleResponseData(const std::string& body) {
    const auto keep = selfAs<RenrenRequest>();
    platform::ObjectRef holder;
    if (auto* d = delegateRole(holder)) d->requestDidLoadRawResponse(*this, body);
    const services::ServiceJsonReply reply =
        services::readServiceJsonReply(body, kRenrenRequestErrorDomain, kRenrenFalseReplyText);
    if (reply.parsed.present()) {
        responseObject_ = requestParamObject_->requestResultToResponse(reply.parsed);
        responseObject_->param = requestParamObject_;
    }
    if (reply.error) {
        failWithError(reply.error);
        return;
    }
    if (auto* d = delegateRole(holder))
        d->requestDidLoad(*this, reply.result.present() ? reply.result : Value::data(body));
}

void RenrenRequest::failWithError(const platform::ErrorRef& error) {
    platform::ObjectRef holder;
    auto* d = delegateRole(holder);
    if (!d) return;
    d->requestDidFailWithROError(*this, responseObject_ && responseObject_->error
                                            ? responseObject_->error
                                            : RenrenError::errorWithNSError(error));
}

}  // namespace sns::clients::renren
