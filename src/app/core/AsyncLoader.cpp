#include "src/app/core/AsyncLoader.h"

#include <cctype>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/network/Charset.h"
#include "src/app/core/App.h"
#include "src/app/core/BackendSettings.h"
#include "src/app/core/PosterIdentity.h"
#include "src/app/core/Utils.h"
#include "src/common/http/HttpDownloadCache.h"
#include "src/common/json/JSONDeserializing.h"

namespace app::core {

using common::http::HttpFormDataRequest;
using common::http::HttpFormDataRequestRef;
using common::http::HttpRequest;
using common::http::HttpRequestRef;
using platform::Value;

namespace {

constexpr const char* kFeedbackPathFormat = "%@/mod/comment/?";

// The "Content-Type" field, whatever the case of its name.
std::string contentTypeOf(const platform::DictRef& headers) {
    if (!headers) return {};
    for (const auto& entry : *headers) {
        if (entry.key.size() != 12) continue;
        bool same = true;
        for (size_t i = 0; i < 12 && same; ++i)
            same = std::tolower(static_cast<unsigned char>(entry.key[i])) == "content-type"[i];
        if (same) return entry.value.str();
    }
    return {};
}

std::optional<platform::net::Url> urlOf(const std::string& address) { return platform::net::Url::parse(address); }

// How a GET uses the shared download cache.
enum class CacheUse {
    None,
    FallBack,              // a failed load answers from the stored copy; every reply is stored
    FallBackKeepingTaken,  // the same, but a reply is stored only once the caller took it
};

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
    const auto cache = request.downloadCache();
    if (!cache || request.didUseCachedResponse()) return;
    request.setCachePolicy(request.cachePolicy() & ~common::http::SkipCacheWriteCachePolicy);
    cache->storeResponseForRequest(request, request.secondsToCache());
}

// Failure: logs "fail:%@" when asked, then the caller's block with the request's error.
void setFailure(const HttpRequestRef& request, AsyncLoader::FailureBlock failure, bool logIt) {
    std::weak_ptr<HttpRequest> weak = request;
    request->setFailedBlock([weak, failure = std::move(failure), logIt] {
        auto r = weak.lock();
        if (!r) return;
        if (logIt) platform::logf("fail:%@", r->error() ? Value(r->error()) : Value());
        if (failure) failure(r->error());
    });
}

// Completion: `finish` with the request, when it is still there.
void setCompletion(const HttpRequestRef& request, std::function<void(HttpRequest&)> finish) {
    std::weak_ptr<HttpRequest> weak = request;
    request->setCompletionBlock([weak, finish = std::move(finish)] {
        if (auto r = weak.lock()) finish(*r);
    });
}

HttpRequestRef startGet(const std::string& address, CacheUse cacheUse, std::function<void(HttpRequest&)> finish,
                        AsyncLoader::FailureBlock failure, bool logFailure) {
    platform::logf("url:%@", address);
    HttpRequestRef request = HttpRequest::requestWithURL(urlOf(address));
    useSharedCache(*request, cacheUse);
    setCompletion(request, std::move(finish));
    setFailure(request, std::move(failure), logFailure);
    request->startAsynchronous();
    return request;
}

HttpFormDataRequestRef startPost(const std::string& address, const platform::DictRef& param,
                                 std::function<void(HttpRequest&)> finish, AsyncLoader::FailureBlock failure) {
    HttpFormDataRequestRef request = HttpFormDataRequest::requestWithURL(urlOf(address));
    if (param)
        for (const auto& entry : *param) request->setPostValue(entry.value, entry.key);
    setCompletion(request, std::move(finish));
    setFailure(request, std::move(failure), false);
    request->startAsynchronous();
    return request;
}

std::function<void(HttpRequest&)> deliverJson(AsyncLoader::JsonBlock success) {
    return [success = std::move(success)](HttpRequest& r) {
        if (success) success(AsyncLoader::jsonFromResponse(r));
    };
}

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
platform::ErrorRef feedbackRefusal(const HttpRequest& request, const Value& reply) {
    const int status = request.responseStatusCode();
    if (status < 200 || status > 299)
        return platform::Error::make(kFeedbackErrorDomain, status, platform::fmt("HTTP status %d", status));
    if (!reply.isDictionary() || !reply.dict()->has("status")) return nullptr;  // no StatusReply: delivered
    if (reply["status"].intValue() == 1) return nullptr;
    Value msg = reply["msg"];
    return platform::Error::make(kFeedbackErrorDomain, reply["status"].intValue(),
                                 msg.isString() && !msg.str().empty() ? msg.str() : "Feedback was not accepted");
}

}  // namespace

Value AsyncLoader::jsonFromResponse(const HttpRequest& request) {
    std::optional<std::string> bytes = request.responseData();
    if (!bytes) return Value();
    std::string mimeType, charset;
    HttpRequest::parseMimeType(&mimeType, &charset, contentTypeOf(request.responseHeaders()));
    if (!charset.empty()) {
        auto encoding = platform::net::Charset::named(charset);
        if (encoding && *encoding != platform::net::Charset::utf8()) {
            auto text = encoding->decode(*bytes);
            return text ? common::json::deserializing::objectFromJSONString(*text) : Value();
        }
    }
    return common::json::deserializing::objectFromJSONString(*bytes);
}

HttpRequestRef AsyncLoader::loadConfig(const std::string& url, const platform::DictRef&, TakeBlock success,
                                       FailureBlock failure) {
    auto finish = [success = std::move(success)](HttpRequest& r) {
        if (success && success(jsonFromResponse(r))) keepTakenReply(r);
    };
    return startGet(url, CacheUse::FallBackKeepingTaken, finish, std::move(failure), true);
}

HttpRequestRef AsyncLoader::loadJSONData(const std::string& url, const platform::DictRef& param, JsonBlock success,
                                         FailureBlock failure) {
    return startGet(Utils::url(url, param), CacheUse::None, deliverJson(std::move(success)), std::move(failure), false);
}

HttpRequestRef AsyncLoader::loadDataString(const std::string& url, const platform::DictRef&, bool cached,
                                           StringBlock success, FailureBlock failure) {
    auto finish = [success = std::move(success)](HttpRequest& r) {
        if (success) success(r.responseString());
    };
    return startGet(url, cached ? CacheUse::FallBack : CacheUse::None, finish, std::move(failure), true);
}

HttpRequestRef AsyncLoader::loadData(const std::string& url, const platform::DictRef&, bool cached, StringBlock success,
                                     FailureBlock failure) {
    auto finish = [success = std::move(success)](HttpRequest& r) {
        if (success) success(r.responseData());
    };
    return startGet(url, cached ? CacheUse::FallBack : CacheUse::None, finish, std::move(failure), true);
}

HttpFormDataRequestRef AsyncLoader::post(const std::string& url, const platform::DictRef& param, JsonBlock success,
                                         FailureBlock failure) {
    return startPost(url, param, deliverJson(std::move(success)), std::move(failure));
}

HttpFormDataRequestRef AsyncLoader::feedback(const std::string& text, JsonBlock success, FailureBlock failure) {
    auto finish = [success = std::move(success), failure](HttpRequest& r) {
        Value reply = jsonFromResponse(r);
        if (platform::ErrorRef refusal = feedbackRefusal(r, reply)) {
            if (failure) failure(refusal);
        } else if (success) {
            success(reply);
        }
    };
    return startPost(platform::fmt(kFeedbackPathFormat, ApiBaseURL()), feedbackFields(text), finish,
                     std::move(failure));
}

}  // namespace app::core
