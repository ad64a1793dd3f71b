/*
 * Sends the provider's reads as GET requests with a query, and comments and forwards as form
 * calls, tagging each with its kind. Replies come back through AsyncLoader to requestFinished or
 * requestFailed. These look the tag up in a table that pairs each kind with a reply handler and a
 * failure operation, then call the owned delegate. The timeline's next_cursor is stored in DBCache
 * between calls, so getMoreConfigwithid continues from the last page either timeline call loaded.
 * Only the latest read and the latest write are held.
 */
#include "src/app/weibo/WeiboDemoNetWorking.h"

#include <algorithm>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "src/app/core/AsyncLoader.h"
#include "src/app/core/DBCache.h"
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

constexpr const char* kNextCursorKey = "nextcursor";
constexpr const char* kNetworkFailed = "网络连接出错";
constexpr int kRepeatedComment = 20019;

// Gives nil when no token is stored; read then leaves access_token out, while write adds the field
// anyway.
Value demoToken() {
    const auto token = core::SinaStoredAccessToken();
    return token ? Value(token->reveal()) : Value();
}

// True only for a dictionary reply that has the key, so a reply that is not a dictionary counts as
// missing it.
bool demoHas(const Value& reply, const char* key) { return reply.isDictionary() && !reply[key].isNil(); }

// A reply that is not a dictionary yields nil, which the handlers below treat as no error.
Value errorOf(const Value& reply) { return reply.isDictionary() ? reply["error"] : Value(); }

// A page of statuses, its cursor kept for the next page; false when the reply holds none.
bool keepStatusesCursor(const Value& reply) {
    if (!demoHas(reply, "statuses")) return false;
    (void)core::DBCache::setValue(reply["next_cursor"], kNextCursorKey);
    return true;
}

using Delegate = WeiboDemoNetWorkingDelegate;

void timelineReply(Delegate& d, const Value& reply) {
    // Statuses in the reply win over an error; only when they are missing does the error text
    // choose between tokeninvalid and the generic failure.
    const std::string error = errorOf(reply).str();
    if (keepStatusesCursor(reply)) d.receiveConfigSuccess(reply["statuses"]);
    else if (error == "invalid_access_token" || error == "expired_token") d.tokeninvalid();
    else d.receiveConfigFaile(Value("出错"));
}

void moreTimelineReply(Delegate& d, const Value& reply) {
    if (keepStatusesCursor(reply)) d.receivemoreConfigSuccess(reply["statuses"]);
    else d.receivemoreConfigFaile(Value("加载出错"));
}

void commentReply(Delegate& d, const Value& reply) {
    // A missing "error" counts as success, so a reply that is not a dictionary is passed on as a
    // success too.
    if (errorOf(reply).isNil()) d.receiveCommentSuccess(reply);
    else
        d.receiveCommentFaile(
            Value(reply["error_code"].intValue() == kRepeatedComment ? "重复评论，暂不支持" : "评论失败"));
}

void repostReply(Delegate& d, const Value& reply) {
    if (errorOf(reply).isNil()) d.receiveRepostSuccess(reply);
    else d.receiveRepostFaile(Value("分享失败"));
}

void avatarListReply(Delegate& d, const Value& reply) {
    const Value error = errorOf(reply);
    if (!error.isNil()) d.receiveAvatarWeibolistFaile(error);
    else d.receiveAvatarWeibolistSuccess(reply.isDictionary() ? reply["statuses"] : Value());
}

void commentListReply(Delegate& d, const Value& reply) {
    if (demoHas(reply, "comments")) d.receiveCommentWeibolistSuccess(reply["comments"]);
    else d.receiveCommentWeibolistFaile(Value("出错"));
}

void singleWeiboReply(Delegate& d, const Value& reply) {
    if (errorOf(reply).isNil()) d.receiveSingleWeibolistSuccess(reply);
    else d.receiveSingleWeibolistFaile(Value("加载出错"));
}

// What each kind tells the delegate of its reply and of a failed load. The user timeline
// (kWeiboList) tells nothing, so it has no row.
struct KindOutcomes {
    int kind;
    void (*reply)(Delegate&, const Value&);
    void (Delegate::*failure)(const Value&);
};
constexpr KindOutcomes kKindOutcomes[] = {
    {WeiboDemoNetWorking::kConfig, timelineReply, &Delegate::receiveConfigFaile},
    {WeiboDemoNetWorking::kMoreConfig, moreTimelineReply, &Delegate::receivemoreConfigFaile},
    {WeiboDemoNetWorking::kComment, commentReply, &Delegate::receiveCommentFaile},
    {WeiboDemoNetWorking::kRepost, repostReply, &Delegate::receiveRepostFaile},
    {WeiboDemoNetWorking::kAvatarWeiboList, avatarListReply, &Delegate::receiveAvatarWeibolistFaile},
    {WeiboDemoNetWorking::kCommentList, commentListReply, &Delegate::receiveCommentWeibolistFaile},
    {WeiboDemoNetWorking::kSingleWeibo, singleWeiboReply, &Delegate::receiveSingleWeibolistFaile},
};

const KindOutcomes* outcomesOf(int kind) {
    // kWeiboList has no row and yields null, so its replies and failures tell the delegate
    // nothing.
    const auto* row = std::ranges::find(kKindOutcomes, kind, &KindOutcomes::kind);
    return row == std::ranges::end(kKindOutcomes) ? nullptr : row;
}

}  // namespace

std::shared_ptr<WeiboDemoNetWorking> WeiboDemoNetWorking::initwithDelegate(
    std::shared_ptr<WeiboDemoNetWorkingDelegate> delegate) {
    return std::shared_ptr<WeiboDemoNetWorking>(new WeiboDemoNetWorking(std::move(delegate)));
}

WeiboDemoNetWorking::~WeiboDemoNetWorking() {
    // Clearing the delegates before cancelling keeps a cancelled request from calling back into an
    // object that is being destroyed.
    if (getRequest_) getRequest_->clearDelegatesAndCancel();
    if (postRequest_) postRequest_->clearDelegatesAndCancel();
}

void WeiboDemoNetWorking::getConfig() {
    read(kConfig, core::endpoints::sinaHomeTimeline(), {{"access_token", demoToken()}});
}

void WeiboDemoNetWorking::getMoreConfigwithid(const Value&) {
    const auto cursor = core::DBCache::valueForKey(kNextCursorKey);
    read(kMoreConfig, core::endpoints::sinaHomeTimeline(),
         {{"access_token", demoToken()}, {"max_id", cursor ? Value(*cursor) : Value()}});
}

void WeiboDemoNetWorking::getWeiboListwith(const Value& uid) {
    read(kWeiboList, core::endpoints::sinaUserTimeline(), {{"uid", uid}, {"access_token", demoToken()}});
}

void WeiboDemoNetWorking::getAvatarWeiboListwith(const Value& uid) {
    read(kAvatarWeiboList, core::endpoints::sinaUserTimeline(), {{"uid", uid}, {"access_token", demoToken()}});
}

void WeiboDemoNetWorking::getWeiboCommentListwith(const Value& statusId) {
    read(kCommentList, core::endpoints::sinaCommentsShow(), {{"id", statusId}, {"access_token", demoToken()}});
}

void WeiboDemoNetWorking::getSingleWeibo(const Value& statusId) {
    read(kSingleWeibo, core::endpoints::sinaStatusShow(), {{"id", statusId}, {"access_token", demoToken()}});
}

void WeiboDemoNetWorking::CommentWeibo(const std::string& text, const Value& statusId) {
    write(kComment, core::endpoints::sinaCommentCreate(), {{"id", statusId}, {"comment", Value(text)}});
}

void WeiboDemoNetWorking::RepostWeibo(const std::string& text, const Value& statusId) {
    write(kRepost, core::endpoints::sinaStatusRepost(), {{"id", statusId}, {"status", Value(text)}});
}

void WeiboDemoNetWorking::read(Kind kind, const std::string& endpoint,
                               const std::vector<std::pair<const char*, Value>>& params) {
    // Every read names the application with the read key first; optional parameters whose value is
    // nil are skipped, e.g. max_id before any cursor has been stored.
    platform::DictRef query = platform::Dictionary::of({{"source", core::SinaReadAppKey().reveal()}});
    for (const auto& [name, value] : params)
        if (!value.isNil()) query->set(name, value);
    getRequest_ = start(kind, BackendCall::get(core::Utils::url(endpoint, query)));
}

void WeiboDemoNetWorking::write(Kind kind, const std::string& endpoint,
                                std::vector<std::pair<std::string, Value>> fields) {
    BackendCall call = BackendCall::get(endpoint);
    call.body = BackendCall::Body::Form;
    // The form fields go in a fixed order: application key, token, then the caller's fields.
    call.form.emplace_back("source", Value(core::SinaAppKey().reveal()));
    call.form.emplace_back("access_token", demoToken());
    for (auto& field : fields) call.form.push_back(std::move(field));
    postRequest_ = start(kind, std::move(call));
}

HttpRequestRef WeiboDemoNetWorking::start(Kind kind, BackendCall call) {
    TVAPP_DCHECK_MAIN_THREAD();
    // The kind is recorded before the address check, so requestKind reflects the latest attempt
    // even when it is refused.
    requestKind_ = kind;
    const std::weak_ptr<WeiboDemoNetWorking> weak = selfAs<WeiboDemoNetWorking>();
    // A refused address is failed on a later run-loop turn, so the caller's code after the request
    // finishes before the delegate hears of it; nothing is sent.
    if (!sns::clients::sina::SinaTransportPolicy::maySendSecretsTo(call.url)) {
        platform::RunLoop::main().post([weak, kind] {
            if (auto self = weak.lock()) self->requestFailed(kind);
        });
        return nullptr;
    }
    call.userInfo = platform::Dictionary::of({{"tag", static_cast<int>(kind)}});
    return AsyncLoader::start(call, [weak](const BackendReply& reply) {
        auto self = weak.lock();
        if (!self) return;
        // The kind is read back from the request's user info, so each reply is dispatched by the
        // tag it was sent with.
        const int tag = reply.request().userInfo()->get("tag").intValue();
        if (reply.failed()) self->requestFailed(tag);
        else self->requestFinished(tag, reply.json());
    });
}

void WeiboDemoNetWorking::requestFinished(int kind, const Value& reply) {
    // The strong reference keeps the object alive while the delegate runs, even if the delegate
    // drops its last other owner.
    const std::shared_ptr<WeiboDemoNetWorking> keep = selfAs<WeiboDemoNetWorking>();
    const KindOutcomes* outcomes = outcomesOf(kind);
    if (delegate_ && outcomes) outcomes->reply(*delegate_, reply);
}

void WeiboDemoNetWorking::requestFailed(int kind) {
    const std::shared_ptr<WeiboDemoNetWorking> keep = selfAs<WeiboDemoNetWorking>();
    const KindOutcomes* outcomes = outcomesOf(kind);
    if (delegate_ && outcomes) (delegate_.get()->*outcomes->failure)(Value(kNetworkFailed));
}

}  // namespace app::weibo
