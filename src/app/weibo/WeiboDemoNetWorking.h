#pragma once
// WeiboDemoNetWorking: a small client reading timelines, statuses and comments straight from
// the microblog provider and posting comments and forwards there, each outcome told to one
// delegate through fixed operations. No screen makes it; it completes the module's second
// road to the provider.
//
// The token is the one the engine keeps in the keychain. Reads name the application with the
// read key (SinaReadAppKey), writes with its own key (SinaAppKey). Every request carries the
// user info {"tag": kind} and its reply is dispatched by that tag:
//   1 getConfig           home timeline            receiveConfigSuccess (statuses; "nextcursor"
//                                                  kept from "next_cursor"), tokeninvalid for
//                                                  "invalid_access_token" / "expired_token",
//                                                  else receiveConfigFaile("出错")
//   6 getMoreConfigwithid as 1 from max_id = the kept "nextcursor"
//                                                  receivemoreConfigSuccess / "加载出错"
//   4 getWeiboListwith    a user's timeline        nothing
//   5 getAvatarWeiboListwith the same              receiveAvatarWeibolistSuccess (statuses) /
//                                                  ...Faile (the "error" value)
//   7 getWeiboCommentListwith a status's comments  receiveCommentWeibolistSuccess (comments) /
//                                                  "出错"
//   8 getSingleWeibo      one status               receiveSingleWeibolistSuccess (reply) / "加载出错"
//   2 CommentWeibo        a comment (form)         receiveCommentSuccess (reply) / "重复评论，暂不支持"
//                                                  for 20019, else "评论失败"
//   3 RepostWeibo         a forward (form)         receiveRepostSuccess (reply) / "分享失败"
// A failed load tells each kind's failure operation "网络连接出错" (kind 4: nothing). A
// provider address that may not carry the token fails the same way without sending anything.
//
// The delegate is owned. Letting the object go cancels both of its requests; nothing is told
// after that. Main thread only.
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "src/app/core/BackendCall.h"
#include "src/common/http/HttpRequest.h"

namespace app::weibo {

// The delegate's operations (empty bodies: a delegate takes those it wants).
class WeiboDemoNetWorkingDelegate {
public:
    virtual ~WeiboDemoNetWorkingDelegate() = default;
    virtual void receiveConfigSuccess(const platform::Value& /*statuses*/) {}
    virtual void receiveConfigFaile(const platform::Value& /*message*/) {}
    virtual void tokeninvalid() {}
    virtual void receivemoreConfigSuccess(const platform::Value& /*statuses*/) {}
    virtual void receivemoreConfigFaile(const platform::Value& /*message*/) {}
    virtual void receiveCommentSuccess(const platform::Value& /*reply*/) {}
    virtual void receiveCommentFaile(const platform::Value& /*message*/) {}
    virtual void receiveRepostSuccess(const platform::Value& /*reply*/) {}
    virtual void receiveRepostFaile(const platform::Value& /*message*/) {}
    virtual void receiveAvatarWeibolistSuccess(const platform::Value& /*statuses*/) {}
    virtual void receiveAvatarWeibolistFaile(const platform::Value& /*error*/) {}
    virtual void receiveCommentWeibolistSuccess(const platform::Value& /*comments*/) {}
    virtual void receiveCommentWeibolistFaile(const platform::Value& /*message*/) {}
    virtual void receiveSingleWeibolistSuccess(const platform::Value& /*reply*/) {}
    virtual void receiveSingleWeibolistFaile(const platform::Value& /*message*/) {}
};

class WeiboDemoNetWorking : public platform::Object {
public:
    enum Kind : int {
        kConfig = 1,
        kComment = 2,
        kRepost = 3,
        kWeiboList = 4,
        kAvatarWeiboList = 5,
        kMoreConfig = 6,
        kCommentList = 7,
        kSingleWeibo = 8,
    };

    // initwithDelegate:.
    static std::shared_ptr<WeiboDemoNetWorking> initwithDelegate(std::shared_ptr<WeiboDemoNetWorkingDelegate> delegate);
    ~WeiboDemoNetWorking() override;

    void getConfig();
    // From the kept cursor; the argument is not used.
    void getMoreConfigwithid(const platform::Value& unused);
    void getWeiboListwith(const platform::Value& uid);
    void getAvatarWeiboListwith(const platform::Value& uid);
    void getWeiboCommentListwith(const platform::Value& statusId);
    void getSingleWeibo(const platform::Value& statusId);
    void CommentWeibo(const std::string& text, const platform::Value& statusId);
    void RepostWeibo(const std::string& text, const platform::Value& statusId);

    const std::shared_ptr<WeiboDemoNetWorkingDelegate>& VardaDelegate() const noexcept { return delegate_; }
    const common::http::HttpRequestRef& httpRequset() const noexcept { return getRequest_; }
    const common::http::HttpRequestRef& httpDataRequest() const noexcept { return postRequest_; }
    int requestKind() const noexcept { return requestKind_; }

    std::string className() const override { return "WeiboDemoNetWorking"; }

private:
    explicit WeiboDemoNetWorking(std::shared_ptr<WeiboDemoNetWorkingDelegate> delegate)
        : delegate_(std::move(delegate)) {}
    void read(Kind kind, const std::string& endpoint,
              const std::vector<std::pair<const char*, platform::Value>>& params);
    void write(Kind kind, const std::string& endpoint, std::vector<std::pair<std::string, platform::Value>> fields);
    // Starts the call with its kind as tag; a call whose address may not carry the token fails
    // on a later turn instead, and none is returned.
    common::http::HttpRequestRef start(Kind kind, core::BackendCall call);
    void requestFinished(int kind, const platform::Value& reply);
    void requestFailed(int kind);

    std::shared_ptr<WeiboDemoNetWorkingDelegate> delegate_;
    common::http::HttpRequestRef getRequest_;
    common::http::HttpRequestRef postRequest_;
    int requestKind_ = 0;
};

}  // namespace app::weibo
