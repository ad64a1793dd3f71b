/*
 * Posts one status update as a form request and reports the outcome to a weakly held delegate.
 * updateSinawithContent cancels any running request, checks the transport policy, then starts a
 * request whose completion and failure blocks call finished or failed. Both of those clear
 * request_ and posting_ before telling the delegate.
 */
#include "src/sns/clients/sina/ShareDataNetwork.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/network/Url.h"
#include "src/common/http/HttpFormDataRequest.h"
#include "src/common/http/HttpResponseText.h"
#include "src/sns/clients/sina/SinaTransportPolicy.h"

namespace sns::clients::sina {

namespace {

constexpr const char* kShareDateSuccess = "分享成功";
constexpr const char* kShareDateRefused = "分享出错";
constexpr const char* kShareDateNetworkFailed = "网络出错";
constexpr const char* kShareDateMethod = "/2/statuses/update.json";

}  // namespace

std::shared_ptr<ShareDataNetwork> ShareDataNetwork::create(const std::shared_ptr<ShareDataNetworkDelegate>& delegate,
                                                           Settings settings) {
    auto poster = std::make_shared<ShareDataNetwork>();
    poster->delegate_ = delegate;
    poster->settings_ = std::move(settings);
    return poster;
}

ShareDataNetwork::~ShareDataNetwork() {
    // Clearing the delegates stops the request from calling back into a destroyed object.
    if (request_) request_->clearDelegatesAndCancel();
}

void ShareDataNetwork::updateSinawithContent(const std::string& status) {
    if (request_) request_->clearDelegatesAndCancel();
    posting_ = true;
    const std::string address = settings_.apiBaseURL + kShareDateMethod;
    std::weak_ptr<ShareDataNetwork> weak = selfAs<ShareDataNetwork>();
    // The refusal is posted to the main run loop, so the delegate hears it later, never from
    // inside this call.
    if (!SinaTransportPolicy::maySendSecretsTo(address)) {
        platform::RunLoop::main().post([weak] {
            if (auto self = weak.lock()) self->failed();
        });
        return;
    }
    request_ = common::http::HttpFormDataRequest::requestWithURL(platform::net::Url::parse(address));
    request_->setPostValue(platform::Value(settings_.appKey), std::string("source"));
    request_->setPostValue(platform::Value(settings_.accessToken.reveal()), std::string("access_token"));
    request_->setPostValue(platform::Value(status), std::string("status"));
    // The blocks capture a weak pointer, so a request that ends after this object is gone does
    // nothing.
    request_->setCompletionBlock([weak] {
        if (auto self = weak.lock()) self->finished();
    });
    request_->setFailedBlock([weak] {
        if (auto self = weak.lock()) self->failed();
    });
    request_->startAsynchronous();
}

void ShareDataNetwork::finished() {
    posting_ = false;
    // The status and body are read before the request is released.
    const int status = request_ ? request_->responseStatusCode() : 0;
    const platform::Value reply = request_ ? common::http::jsonFromResponse(*request_) : platform::Value();
    request_.reset();
    platform::logf("[ShareDateNetWork] reply status %@", platform::Value(status));
    // A 2xx status with a JSON object is accepted; a non-nil "error" entry, a status such as 500,
    // or a body that is not an object is refused.
    const bool accepted = status >= 200 && status <= 299 && reply.isDictionary() && reply["error"].isNil();
    if (auto delegate = delegate_.lock()) {
        if (accepted) delegate->receiveSinaupdateSuccess(kShareDateSuccess);
        else delegate->receiveSinaupdateFaile(kShareDateRefused);
    }
}

void ShareDataNetwork::failed() {
    posting_ = false;
    request_.reset();
    if (auto delegate = delegate_.lock()) delegate->receiveSinaupdateFaile(kShareDateNetworkFailed);
}

}  // namespace sns::clients::sina
