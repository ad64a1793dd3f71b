/*
 * Turns BackendCall descriptions into HTTP requests and delivers their replies to the callbacks
 * callers pass. A call goes through loaderBuildRequest (the body first, then settings and cache
 * use); loaderSetReplyBlocks routes both the completion and the failure block into one ReplyBlock;
 * start then queues the request or starts it. The generic loaders wrap their success block in a
 * finish function, which loaderSplitReply joins with the failure block, and go through startGet or
 * startPost. The shared download cache is the state requests share: loadConfig reads through it
 * without writing and stores a reply only once its caller took it.
 */
#include "src/app/core/AsyncLoader.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/OperationQueue.h"
#include "src/app/core/App.h"
#include "src/app/core/Endpoints.h"
#include "src/app/core/PosterIdentity.h"
#include "src/app/core/Utils.h"
#include "src/common/http/HttpDownloadCache.h"
#include "src/common/http/HttpResponseText.h"

namespace app::core {

using common::http::HttpFormDataRequest;
using common::http::HttpFormDataRequestRef;
using common::http::HttpRequest;
using common::http::HttpRequestRef;
using platform::Value;

namespace {

// An address that does not parse gives an empty optional, which is passed on to requestWithURL as
// it is.
std::optional<platform::net::Url> urlOf(const std::string& address) { return platform::net::Url::parse(address); }

// CacheUse::None leaves the request without the shared cache; FallBack sets fall-back-on-failure
// with permanent storage; FallBackKeepingTaken adds the skip-write bit, so the load itself stores
// nothing until keepTakenReply.
void useSharedCache(HttpRequest& request, CacheUse use) {
    if (use == CacheUse::None) return;
    request.setDownloadCache(common::http::HttpDownloadCache::sharedCache());
    int policy = common::http::FallBackToCacheOnFailureCachePolicy;
    if (use == CacheUse::FallBackKeepingTaken) policy |= common::http::SkipCacheWriteCachePolicy;
    request.setCachePolicy(policy);
    request.setCacheStoragePolicy(common::http::PermanentCacheStoragePolicy);
}

// Stores a reply the caller took, for later loads that fail; a copy that answered already is.
void keepTakenReply(HttpRequest& request) {
    // A request without a cache has nowhere to store; a reply served from the cache is already
    // stored there.
    const auto cache = request.downloadCache();
    if (!cache || request.didUseCachedResponse()) return;
    // The skip-write bit useSharedCache set is cleared before storing, leaving the plain fall-back
    // policy on the request.
    request.setCachePolicy(request.cachePolicy() & ~common::http::SkipCacheWriteCachePolicy);
    cache->storeResponseForRequest(request, request.secondsToCache());
}

// A Form body gets a form-data request with each pair posted (setPostValue takes the value first);
// Raw appends the bytes; any other body kind sends no body.
HttpRequestRef loaderRequestWithBody(const BackendCall& call) {
    if (call.body == BackendCall::Body::Form) {
        HttpFormDataRequestRef form = HttpFormDataRequest::requestWithURL(urlOf(call.url));
        for (const auto& [name, value] : call.form) form->setPostValue(value, name);
        return form;
    }
    HttpRequestRef request = HttpRequest::requestWithURL(urlOf(call.url));
    if (call.body == BackendCall::Body::Raw) request->appendPostData(call.rawBody);
    return request;
}

// Each optional setting is applied only when present, so an explicit zero time-out is set while an
// absent one keeps the request's default; an empty method keeps the default method too.
void loaderApplySettings(HttpRequest& request, const BackendCall& call) {
    if (!call.method.empty()) request.setRequestMethod(call.method);
    for (const auto& [name, value] : call.headers) request.addRequestHeader(name, value);
    useSharedCache(request, call.cache);
    if (call.timeOutSeconds) request.setTimeOutSeconds(*call.timeOutSeconds);
    if (call.overallTimeOutSeconds) request.setOverallTimeOutSeconds(*call.overallTimeOutSeconds);
    if (call.retriesOnTimeout) request.setNumberOfTimesToRetryOnTimeout(*call.retriesOnTimeout);
    // Turns off both reuse and resending, so the request opens its own connection and is not sent
    // again on a dropped one.
    if (call.freshConnection) {
        request.setShouldResendOnDeadConnection(false);
        request.setShouldAttemptPersistentConnection(false);
    }
    if (call.userInfo) request.setUserInfo(call.userInfo);
}

// The body kind decides the request's class, so it is built before any setting is applied.
HttpRequestRef loaderBuildRequest(const BackendCall& call) {
    HttpRequestRef request = loaderRequestWithBody(call);
    loaderApplySettings(*request, call);
    return request;
}

// Both blocks hold only a weak pointer, so the request does not keep itself alive through its own
// blocks; once it is gone `done` is not called.
void loaderSetReplyBlocks(const HttpRequestRef& request, AsyncLoader::ReplyBlock done) {
    std::weak_ptr<HttpRequest> weak = request;
    // This lambda copies `done` before the failure block below moves it away; swapping the two
    // would leave the completion block with an empty function.
    request->setCompletionBlock([weak, done] {
        if (auto r = weak.lock(); r && done) done(BackendReply(r, false));
    });
    request->setFailedBlock([weak, done = std::move(done)] {
        if (auto r = weak.lock(); r && done) done(BackendReply(r, true));
    });
}

// The generic calls' split of a reply: `finish` for an answer, `failure` (logged as
// "fail:%@" when asked) with the load's error.
AsyncLoader::ReplyBlock loaderSplitReply(std::function<void(const BackendReply&)> finish,
                                         AsyncLoader::FailureBlock failure, bool logFailure) {
    return [finish = std::move(finish), failure = std::move(failure), logFailure](const BackendReply& reply) {
        if (!reply.failed()) {
            finish(reply);
            return;
        }
        // A failed reply without an error logs an absent value, and failure then gets a null
        // error.
        if (logFailure) platform::logf("fail:%@", reply.failure() ? Value(reply.failure()) : Value());
        if (failure) failure(reply.failure());
    };
}

// Every GET logs its address before starting; only failure logging depends on the caller.
HttpRequestRef startGet(const std::string& address, CacheUse cacheUse, std::function<void(const BackendReply&)> finish,
                        AsyncLoader::FailureBlock failure, bool logFailure) {
    platform::logf("url:%@", address);
    BackendCall call = BackendCall::get(address);
    call.cache = cacheUse;
    return AsyncLoader::start(call, loaderSplitReply(std::move(finish), std::move(failure), logFailure));
}

// The unchecked cast relies on formPost producing a Form body, for which loaderRequestWithBody
// made an HttpFormDataRequest.
HttpFormDataRequestRef startPost(const std::string& address, const platform::DictRef& param,
                                 std::function<void(const BackendReply&)> finish, AsyncLoader::FailureBlock failure) {
    return std::static_pointer_cast<HttpFormDataRequest>(AsyncLoader::start(
        BackendCall::formPost(address, param), loaderSplitReply(std::move(finish), std::move(failure), false)));
}

// Success gets reply.json() even when the body is not JSON, as an absent value.
std::function<void(const BackendReply&)> deliverJson(AsyncLoader::JsonBlock success) {
    return [success = std::move(success)](const BackendReply& reply) {
        if (success) success(reply.json());
    };
}

// The poster identity is read at the moment of posting; "sid" carries the application version.
platform::DictRef feedbackFields(const std::string& text) {
    PosterIdentity poster = PosterIdentity::current();
    return platform::Dictionary::of({{"content", text},
                                     {"domain", platform::Bundle::bundleIdentifier()},
                                     {"mod", "feedback"},
                                     {"sid", App::applicationVersion()},
                                     {"uid", poster.uid},
                                     {"username", poster.username}});
}

// Whether the backend took the feedback; the error to report when it did not.
platform::ErrorRef feedbackRefusal(const BackendReply& answer) {
    // Traced: {"status":2,"msg":"x"} gives error code 2 with "x"; {"status":0,"msg":""} gives code
    // 0 with "Feedback was not accepted"; {"status":1} or a reply without "status" counts as
    // taken.
    if (!answer.isHttpSuccess()) return answer.statusError(kFeedbackErrorDomain);
    const Value& reply = answer.json();
    if (!reply.isDictionary() || !reply.dict()->has("status")) return nullptr;  // no StatusReply: delivered
    if (reply["status"].intValue() == 1) return nullptr;
    Value msg = reply["msg"];
    return platform::Error::make(kFeedbackErrorDomain, reply["status"].intValue(),
                                 msg.isString() && !msg.str().empty() ? msg.str() : "Feedback was not accepted");
}

}  // namespace

Value AsyncLoader::jsonFromResponse(const HttpRequest& request) { return common::http::jsonFromResponse(request); }

HttpRequestRef AsyncLoader::prepare(const BackendCall& call, ReplyBlock done) {
    HttpRequestRef request = loaderBuildRequest(call);
    loaderSetReplyBlocks(request, std::move(done));
    return request;
}

HttpRequestRef AsyncLoader::start(const BackendCall& call, ReplyBlock done) {
    HttpRequestRef request = prepare(call, std::move(done));
    if (call.queue) call.queue->addOperation(request);
    else request->startAsynchronous();
    return request;
}

// No blocks are set; the caller reads the outcome from the returned reply, failed whenever the
// request ended with an error.
BackendReply AsyncLoader::run(const BackendCall& call) {
    HttpRequestRef request = loaderBuildRequest(call);
    request->startSynchronous();
    const bool failed = request->error() != nullptr;
    return BackendReply(std::move(request), failed);
}

HttpRequestRef AsyncLoader::prepareCachedPicture(const platform::net::Url& url, const platform::ObjectRef& delegate) {
    const auto cache = common::http::HttpDownloadCache::sharedCache();
    HttpRequestRef request = HttpRequest::requestWithURL(url);
    request->setDelegate(delegate);
    request->setDownloadCache(cache);
    request->setCachePolicy(common::http::PreferCachedCopyCachePolicy);
    request->setCacheStoragePolicy(common::http::PermanentCacheStoragePolicy);
    // The destination path comes from the cache for this request, so it is computed after the URL
    // and cache are set, and the download lands in the cache's own file.
    request->setDownloadDestinationPath(cache->pathToStoreCachedResponseDataForRequest(*request));
    return request;
}

HttpRequestRef AsyncLoader::loadConfig(const std::string& url, const platform::DictRef&, TakeBlock success,
                                       FailureBlock failure) {
    auto finish = [success = std::move(success)](const BackendReply& reply) {
        // Only a true answer from success stores the reply; a false one, or an empty success
        // block, leaves the previous stored copy in place.
        if (success && success(reply.json())) keepTakenReply(*reply.handle());
    };
    return startGet(url, CacheUse::FallBackKeepingTaken, finish, std::move(failure), true);
}

HttpRequestRef AsyncLoader::loadJSONData(const std::string& url, const platform::DictRef& param, JsonBlock success,
                                         FailureBlock failure) {
    // Only this loader folds `param` into the address; the other GETs ignore it.
    return startGet(Utils::url(url, param), CacheUse::None, deliverJson(std::move(success)), std::move(failure), false);
}

HttpRequestRef AsyncLoader::loadDataString(const std::string& url, const platform::DictRef&, bool cached,
                                           StringBlock success, FailureBlock failure) {
    auto finish = [success = std::move(success)](const BackendReply& reply) {
        if (success) success(reply.text());
    };
    return startGet(url, cached ? CacheUse::FallBack : CacheUse::None, finish, std::move(failure), true);
}

HttpRequestRef AsyncLoader::loadData(const std::string& url, const platform::DictRef&, bool cached, StringBlock success,
                                     FailureBlock failure) {
    auto finish = [success = std::move(success)](const BackendReply& reply) {
        if (success) success(reply.body());
    };
    return startGet(url, cached ? CacheUse::FallBack : CacheUse::None, finish, std::move(failure), true);
}

HttpFormDataRequestRef AsyncLoader::post(const std::string& url, const platform::DictRef& param, JsonBlock success,
                                         FailureBlock failure) {
    return startPost(url, param, deliverJson(std::move(success)), std::move(failure));
}

HttpFormDataRequestRef AsyncLoader::feedback(const std::string& text, JsonBlock success, FailureBlock failure) {
    // The finish lambda copies `failure` before startPost receives it by move, so a refusal and a
    // failed load reach the same failure block.
    auto finish = [success = std::move(success), failure](const BackendReply& reply) {
        if (platform::ErrorRef refusal = feedbackRefusal(reply)) {
            if (failure) failure(refusal);
        } else if (success) {
            success(reply.json());
        }
    };
    return startPost(endpoints::feedback(), feedbackFields(text), finish, std::move(failure));
}

}  // namespace app::core
