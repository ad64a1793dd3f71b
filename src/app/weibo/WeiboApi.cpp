/*
 * Turns each WeiboApi call into a BackendCall started through AsyncLoader. weiboRead builds cached
 * GETs against the mirror's endpoints and hands on one key of the JSON; weiboWrite builds form
 * posts that carry the application key and the stored token. Both wrap their callbacks with
 * weiboReply, which sends a failed reply to weiboFailed (log, then failure) and any other reply to
 * the success path. weiboQuery drops nil arguments so that absent ids never reach the query.
 */
#include "src/app/weibo/WeiboApi.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "src/app/core/AsyncLoader.h"
#include "src/app/core/Endpoints.h"
#include "src/app/core/MainThread.h"
#include "src/app/core/SinaAppCredentials.h"
#include "src/app/core/Utils.h"
#include "src/sns/clients/sina/SinaTransportPolicy.h"

namespace app::weibo {

using common::http::HttpRequestRef;
using core::AsyncLoader;
using core::BackendCall;
using core::BackendReply;
using platform::Value;

namespace {

// The English locale is fixed so that day and month names parse whatever the device's locale is.
constexpr const char* kCreatedAtPattern = "EEE MMM d HH:mm:ss zzzz yyyy";
constexpr const char* kCreatedAtLocale = "en_US";
constexpr const char* kShownPattern = "yyyy-MM-dd HH:mm:ss";

// The error is logged even when no failure callback is given.
void weiboFailed(const platform::ErrorRef& error, const WeiboApi::FailureBlock& failure) {
    platform::logf("[DEBUG] %@", platform::fmt("fail:%@", error ? Value(error) : Value()));
    if (failure) failure(error);
}

AsyncLoader::ReplyBlock weiboReply(std::function<void(const BackendReply&)> answered, WeiboApi::FailureBlock failure) {
    return [answered = std::move(answered), failure = std::move(failure)](const BackendReply& reply) {
        // Exactly one path runs for each reply: failure or the success handler.
        if (reply.failed()) weiboFailed(reply.failure(), failure);
        else answered(reply);
    };
}

// A read of the mirror: the value under `key` of the reply (the whole reply for an empty key).
HttpRequestRef weiboRead(const std::string& endpoint, const platform::DictRef& params, const char* key,
                         WeiboApi::ValueBlock success, WeiboApi::FailureBlock failure) {
    TVAPP_DCHECK_MAIN_THREAD();
    BackendCall call = BackendCall::get(params ? core::Utils::url(endpoint, params) : endpoint);
    call.cache = core::CacheUse::FallBack;
    const std::string wanted = key;
    auto answered = [wanted, success = std::move(success)](const BackendReply& reply) {
        const Value& json = reply.json();
        // An empty key hands on the whole JSON; a non-object reply gives an empty Value whatever
        // the key.
        Value value = wanted.empty() ? json : json.isDictionary() ? json[wanted] : Value();
        // JSON null reads as absent.
        if (value.isNil()) value = Value();
        // Feed reads additionally log the statuses they hand on.
        if (wanted == "statuses") platform::logf("[DEBUG] %@", value);
        if (success) success(value);
    };
    return AsyncLoader::start(call, weiboReply(std::move(answered), std::move(failure)));
}

// The pairs given, those with a value.
platform::DictRef weiboQuery(std::initializer_list<std::pair<const char*, const Value*>> pairs) {
    // With uid nil and maxmid 5 the query is {"maxmid": 5}; with both nil it is null, and
    // weiboRead then uses the bare endpoint.
    platform::DictRef query = platform::Dictionary::make();
    for (const auto& [name, value] : pairs)
        if (!value->isNil()) query->set(name, *value);
    return query->empty() ? nullptr : query;
}

// A write to the provider: "source", "access_token", then the fields.
HttpRequestRef weiboWrite(const std::string& endpoint, std::vector<std::pair<std::string, Value>> fields,
                          WeiboApi::ValueBlock success, WeiboApi::FailureBlock failure) {
    TVAPP_DCHECK_MAIN_THREAD();
    // A refused address sends nothing and returns null; the failure is posted to the main run
    // loop, so it runs after this call has returned.
    if (!sns::clients::sina::SinaTransportPolicy::maySendSecretsTo(endpoint)) {
        platform::RunLoop::main().post([failure = std::move(failure)] {
            weiboFailed(sns::clients::sina::SinaTransportPolicy::insecureTransportError(), failure);
        });
        return nullptr;
    }
    const auto token = core::SinaStoredAccessToken();
    BackendCall call = BackendCall::get(endpoint);
    call.body = BackendCall::Body::Form;
    call.form.emplace_back("source", Value(core::SinaAppKey().reveal()));
    // Without a stored token the field is still sent, carrying an empty Value.
    call.form.emplace_back("access_token", token ? Value(token->reveal()) : Value());
    // The call's own fields follow "source" and "access_token", in the order given.
    for (auto& field : fields) call.form.push_back(std::move(field));
    auto answered = [success = std::move(success)](const BackendReply& reply) {
        // Success gets the parsed body whatever the HTTP status, so an error object from the
        // provider arrives here too.
        if (success) success(reply.json());
    };
    return AsyncLoader::start(call, weiboReply(std::move(answered), std::move(failure)));
}

}  // namespace

HttpRequestRef WeiboApi::loadFriends(ValueBlock success, FailureBlock failure) {
    return weiboRead(core::endpoints::snsFriends(), nullptr, "users", std::move(success), std::move(failure));
}

HttpRequestRef WeiboApi::loadFeedsWithUid(const Value& uid, const Value& maxmid, ValueBlock success,
                                          FailureBlock failure) {
    return weiboRead(core::endpoints::snsFeeds(), weiboQuery({{"uid", &uid}, {"maxmid", &maxmid}}), "statuses",
                     std::move(success), std::move(failure));
}

HttpRequestRef WeiboApi::loadStatusWithMid(const Value& mid, ValueBlock success, FailureBlock failure) {
    return weiboRead(core::endpoints::snsStatus(), weiboQuery({{"mid", &mid}}), "", std::move(success),
                     std::move(failure));
}

HttpRequestRef WeiboApi::loadCommentsWithMid(const Value& mid, const Value& maxcid, ValueBlock success,
                                             FailureBlock failure) {
    return weiboRead(core::endpoints::snsComments(), weiboQuery({{"mid", &mid}, {"maxcid", &maxcid}}), "comments",
                     std::move(success), std::move(failure));
}

HttpRequestRef WeiboApi::shareToSinaWithContent(const std::string& text, ValueBlock success, FailureBlock failure) {
    return weiboWrite(core::endpoints::sinaStatusUpdate(), {{"status", Value(text)}}, std::move(success),
                      std::move(failure));
}

HttpRequestRef WeiboApi::forwardToSinaWeibo(const Value& statusId, const std::string& text, ValueBlock success,
                                            FailureBlock failure) {
    return weiboWrite(core::endpoints::sinaStatusRepost(), {{"id", statusId}, {"status", Value(text)}},
                      std::move(success), std::move(failure));
}

HttpRequestRef WeiboApi::commentToSinaWeibo(const Value& statusId, const std::string& text, ValueBlock success,
                                            FailureBlock failure) {
    return weiboWrite(core::endpoints::sinaCommentCreate(), {{"id", statusId}, {"comment", Value(text)}},
                      std::move(success), std::move(failure));
}

std::optional<double> WeiboApi::dateOfCreatedAt(const std::string& text) {
    return platform::DateFormatter(kCreatedAtPattern, kCreatedAtLocale).parse(text);
}

std::string WeiboApi::shownDate(const std::string& createdAt) {
    const std::optional<double> at = dateOfCreatedAt(createdAt);
    if (!at) return {};
    std::string shown = platform::DateFormatter(kShownPattern).format(*at);
    // Dropping the last three characters removes ":ss": "2013-05-01 12:30:00" becomes "2013-05-01
    // 12:30"; text of three characters or fewer gives "".
    return shown.size() > 3 ? shown.substr(0, shown.size() - 3) : std::string();
}

}  // namespace app::weibo
