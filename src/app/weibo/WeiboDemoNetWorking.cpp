#include "src/app/weibo/WeiboDemoNetWorking.h"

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

Value demoToken() {
    const auto token = core::SinaStoredAccessToken();
    return token ? Value(token->reveal()) : Value();
}

bool demoHas(const Value& reply, const char* key) { return reply.isDictionary() && !reply[key].isNil(); }

}  // namespace

std::shared_ptr<WeiboDemoNetWorking> WeiboDemoNetWorking::initwithDelegate(
    std::shared_ptr<WeiboDemoNetWorkingDelegate> delegate) {
    return std::shared_ptr<WeiboDemoNetWorking>(new WeiboDemoNetWorking(std::move(delegate)));
}

WeiboDemoNetWorking::~WeiboDemoNetWorking() {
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
    platform::DictRef query = platform::Dictionary::of({{"source", core::SinaReadAppKey().reveal()}});
    for (const auto& [name, value] : params)
        if (!value.isNil()) query->set(name, value);
    getRequest_ = start(kind, BackendCall::get(core::Utils::url(endpoint, query)));
}

void WeiboDemoNetWorking::write(Kind kind, const std::string& endpoint,
                                std::vector<std::pair<std::string, Value>> fields) {
    BackendCall call = BackendCall::get(endpoint);
    call.body = BackendCall::Body::Form;
    call.form.emplace_back("source", Value(core::SinaAppKey().reveal()));
    call.form.emplace_back("access_token", demoToken());
    for (auto& field : fields) call.form.push_back(std::move(field));
    postRequest_ = start(kind, std::move(call));
}

HttpRequestRef WeiboDemoNetWorking::start(Kind kind, BackendCall call) {
    TVAPP_DCHECK_MAIN_THREAD();
    requestKind_ = kind;
    const std::weak_ptr<WeiboDemoNetWorking> weak = selfAs<WeiboDemoNetWorking>();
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
        const int tag = reply.request().userInfo()->get("tag").intValue();
        if (reply.failed()) self->requestFailed(tag);
        else self->requestFinished(tag, reply.json());
    });
}

void WeiboDemoNetWorking::requestFinished(int kind, const Value& reply) {
    const std::shared_ptr<WeiboDemoNetWorking> keep = selfAs<WeiboDemoNetWorking>();
    WeiboDemoNetWorkingDelegate* d = delegate_.get();
    if (!d) return;
    const Value error = reply.isDictionary() ? reply["error"] : Value();
    switch (kind) {
        case kConfig:
        case kMoreConfig:
            if (demoHas(reply, "statuses")) {
                (void)core::DBCache::setValue(reply["next_cursor"], kNextCursorKey);
                if (kind == kConfig) d->receiveConfigSuccess(reply["statuses"]);
                else d->receivemoreConfigSuccess(reply["statuses"]);
            } else if (kind == kConfig && (error.str() == "invalid_access_token" || error.str() == "expired_token")) {
                d->tokeninvalid();
            } else if (kind == kConfig) {
                d->receiveConfigFaile(Value("出错"));
            } else {
                d->receivemoreConfigFaile(Value("加载出错"));
            }
            break;
        case kComment:
            if (!error.isNil())
                d->receiveCommentFaile(
                    Value(reply["error_code"].intValue() == kRepeatedComment ? "重复评论，暂不支持" : "评论失败"));
            else d->receiveCommentSuccess(reply);
            break;
        case kRepost:
            if (!error.isNil()) d->receiveRepostFaile(Value("分享失败"));
            else d->receiveRepostSuccess(reply);
            break;
        case kAvatarWeiboList:
            if (!error.isNil()) d->receiveAvatarWeibolistFaile(error);
            else d->receiveAvatarWeibolistSuccess(reply.isDictionary() ? reply["statuses"] : Value());
            break;
        case kCommentList:
            if (demoHas(reply, "comments")) d->receiveCommentWeibolistSuccess(reply["comments"]);
            else d->receiveCommentWeibolistFaile(Value("出错"));
            break;
        case kSingleWeibo:
            if (!error.isNil()) d->receiveSingleWeibolistFaile(Value("加载出错"));
            else d->receiveSingleWeibolistSuccess(reply);
            break;
        default:  // kWeiboList and anything else
            break;
    }
}

void WeiboDemoNetWorking::requestFailed(int kind) {
    const std::shared_ptr<WeiboDemoNetWorking> keep = selfAs<WeiboDemoNetWorking>();
    WeiboDemoNetWorkingDelegate* d = delegate_.get();
    if (!d) return;
    const Value message(kNetworkFailed);
    switch (kind) {
        case kConfig: d->receiveConfigFaile(message); break;
        case kComment: d->receiveCommentFaile(message); break;
        case kRepost: d->receiveRepostFaile(message); break;
        case kAvatarWeiboList: d->receiveAvatarWeibolistFaile(message); break;
        case kMoreConfig: d->receivemoreConfigFaile(message); break;
        case kCommentList: d->receiveCommentWeibolistFaile(message); break;
        case kSingleWeibo: d->receiveSingleWeibolistFaile(message); break;
        default: break;
    }
}

}  // namespace app::weibo
