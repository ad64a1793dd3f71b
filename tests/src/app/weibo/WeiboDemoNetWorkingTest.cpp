// The direct provider client against the fixture provider: each kind's reply dispatched to its
// delegate operation (by the request's tag), the cursor kept between pages, refused tokens,
// repeated comments, failed loads, and nothing told once the object is gone.
#include "src/app/weibo/WeiboDemoNetWorking.h"

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "src/app/core/BackendSettings.h"
#include "src/app/core/DBCache.h"
#include "tests/src/app/weibo/WeiboFixture.h"
#include "tools/fixture-backend/MicroblogFixtures.h"

namespace {

using app::weibo::WeiboDemoNetWorking;
using platform::Value;

// The newest fixture status id, wrapped once in a Value for every call below.
const Value kNewest(tools::fixture::MicroblogFixtures::kNewestStatusId);

// Every operation as "name argument" (arrays as their count).
class Told : public app::weibo::WeiboDemoNetWorkingDelegate {
public:
    // One entry per delegate operation, in call order. run clears the list before each call.
    std::vector<std::string> events;
    // Formats an entry as its name followed by its argument: an array as its count, a string as
    // itself, a dictionary as "{}", and anything else as "-".
    void note(const char* name, const Value& v) {
        events.push_back(std::string(name) + " " +
                         (v.isArray()        ? std::to_string(v.array()->count())
                          : v.isString()     ? v.str()
                          : v.isDictionary() ? "{}"
                                             : "-"));
    }
    void receiveConfigSuccess(const Value& v) override { note("receiveConfigSuccess", v); }
    void receiveConfigFaile(const Value& v) override { note("receiveConfigFaile", v); }
    // Records only the name, because this operation receives no argument.
    void tokeninvalid() override { events.emplace_back("tokeninvalid"); }
    void receivemoreConfigSuccess(const Value& v) override { note("receivemoreConfigSuccess", v); }
    void receivemoreConfigFaile(const Value& v) override { note("receivemoreConfigFaile", v); }
    void receiveCommentSuccess(const Value& v) override { note("receiveCommentSuccess", v); }
    void receiveCommentFaile(const Value& v) override { note("receiveCommentFaile", v); }
    void receiveRepostSuccess(const Value& v) override { note("receiveRepostSuccess", v); }
    void receiveRepostFaile(const Value& v) override { note("receiveRepostFaile", v); }
    void receiveAvatarWeibolistSuccess(const Value& v) override { note("receiveAvatarWeibolistSuccess", v); }
    void receiveAvatarWeibolistFaile(const Value& v) override { note("receiveAvatarWeibolistFaile", v); }
    void receiveCommentWeibolistSuccess(const Value& v) override { note("receiveCommentWeibolistSuccess", v); }
    void receiveCommentWeibolistFaile(const Value& v) override { note("receiveCommentWeibolistFaile", v); }
    void receiveSingleWeibolistSuccess(const Value& v) override { note("receiveSingleWeibolistSuccess", v); }
    void receiveSingleWeibolistFaile(const Value& v) override { note("receiveSingleWeibolistFaile", v); }
};

using Action = std::function<void(WeiboDemoNetWorking&)>;

class WeiboDemoNetWorkingTest : public app::weibo::test::WeiboFixture {
protected:
    // Runs one call and waits until the request it started has ended (and a little for the
    // kind that tells nothing).
    std::vector<std::string> run(const Action& act) {
        // Clearing first means the returned list holds only what this call reported.
        told->events.clear();
        act(*client);
        // Comments and reposts are tracked by httpDataRequest and every other kind by httpRequset,
        // so run has to choose the right one based on requestKind.
        auto request = client->requestKind() == WeiboDemoNetWorking::kComment ||
                               client->requestKind() == WeiboDemoNetWorking::kRepost
                           ? client->httpDataRequest()
                           : client->httpRequset();
        // If no request was started, there is nothing to wait for; the pumpPending after this
        // still delivers any report already queued.
        if (request) waitFor([&] { return request->isFinished(); }, "the request");
        // Pumping after the request ends delivers the delegate call that follows it; the same pump
        // is also the short pause before concluding that getWeiboListwith reports nothing.
        tvapp::test::pumpPending();
        return told->events;
    }

    std::shared_ptr<Told> told = std::make_shared<Told>();
    // The client is given the recorder as its delegate when it is created, and each test works
    // with this one pair.
    std::shared_ptr<WeiboDemoNetWorking> client = WeiboDemoNetWorking::initwithDelegate(told);
};

// Each row may script one reply (an empty planPath means the fixture's default) and expects at
// most one report. The rows share backend state: "2 the same again" fails only because the row
// before it posted the same comment.
TEST_F(WeiboDemoNetWorkingTest, EachKindReachesItsOperation) {
    logIn();
    const std::string home = "/sina/2/statuses/home_timeline.json";
    const struct {
        const char* name;
        std::string planPath, planBody;
        Action act;
        std::string want;  // empty: nothing told
    } cases[] = {
        {"1 timeline", "", "", [](auto& c) { c.getConfig(); }, "receiveConfigSuccess 10"},
        {"6 more", "", "", [](auto& c) { c.getMoreConfigwithid(Value("ignored")); }, "receivemoreConfigSuccess 10"},
        {"1 no statuses", home, "{}", [](auto& c) { c.getConfig(); }, "receiveConfigFaile 出错"},
        {"6 no statuses", home, R"({"error":"x"})", [](auto& c) { c.getMoreConfigwithid(Value()); },
         "receivemoreConfigFaile 加载出错"},
        {"4 tells nothing", "", "", [](auto& c) { c.getWeiboListwith(Value("1904178193")); }, ""},
        {"5 a user's statuses", "", "", [](auto& c) { c.getAvatarWeiboListwith(Value("1904178193")); },
         "receiveAvatarWeibolistSuccess 9"},
        {"5 an error", "/sina/2/statuses/user_timeline.json", R"({"error":"User does not exists!"})",
         [](auto& c) { c.getAvatarWeiboListwith(Value("1")); }, "receiveAvatarWeibolistFaile User does not exists!"},
        {"7 comments", "", "", [](auto& c) { c.getWeiboCommentListwith(kNewest); },
         "receiveCommentWeibolistSuccess 10"},
        {"7 no comments", "/sina/2/comments/show.json", "[]", [](auto& c) { c.getWeiboCommentListwith(kNewest); },
         "receiveCommentWeibolistFaile 出错"},
        {"8 a status", "", "", [](auto& c) { c.getSingleWeibo(kNewest); }, "receiveSingleWeibolistSuccess {}"},
        {"8 an unknown one", "", "", [](auto& c) { c.getSingleWeibo(Value("12")); },
         "receiveSingleWeibolistFaile 加载出错"},
        {"2 a comment", "", "", [](auto& c) { c.CommentWeibo("直播很精彩", kNewest); }, "receiveCommentSuccess {}"},
        {"2 the same again", "", "", [](auto& c) { c.CommentWeibo("直播很精彩", kNewest); },
         "receiveCommentFaile 重复评论，暂不支持"},
        {"2 on no status", "", "", [](auto& c) { c.CommentWeibo("找不到", Value("12")); },
         "receiveCommentFaile 评论失败"},
        {"3 a forward", "", "", [](auto& c) { c.RepostWeibo("转发", kNewest); }, "receiveRepostSuccess {}"},
        {"3 refused", "", "", [](auto& c) { c.RepostWeibo("转发", Value("12")); }, "receiveRepostFaile 分享失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.planPath.empty()) plan(c.planPath, c.planBody);
        EXPECT_EQ(run(c.act), c.want.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.want});
    }
}

TEST_F(WeiboDemoNetWorkingTest, TheCursorCarriesTheNextPageAndTheKeysNameTheApplication) {
    logIn();
    ASSERT_EQ(run([](auto& c) { c.getConfig(); }), std::vector<std::string>{"receiveConfigSuccess 10"});
    // The timeline load stores a nextcursor value in DBCache; the following "more" call must send
    // it back as max_id.
    const auto cursor = app::core::DBCache::valueForKey("nextcursor");
    ASSERT_TRUE(cursor);
    backend().clearRequests();
    ASSERT_EQ(run([](auto& c) { c.getMoreConfigwithid(Value()); }),
              std::vector<std::string>{"receivemoreConfigSuccess 10"});
    auto sent = requestsTo("/sina/2/statuses/home_timeline.json");
    ASSERT_EQ(sent.size(), 1u);
    const auto pairs = decodedQuery(sent[0]["query"].str());
    // The query holds exactly three pairs in order: source, access_token and then max_id.
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0], std::make_pair(std::string("source"), std::string("5803917264")));
    EXPECT_EQ(pairs[1].first, "access_token");
    EXPECT_EQ(pairs[2], std::make_pair(std::string("max_id"), *cursor));
    (void)run([](auto& c) { c.RepostWeibo("再转发", kNewest); });
    sent = requestsTo("/sina/2/statuses/repost.json");
    ASSERT_EQ(sent.size(), 1u);
    // The repost form uses the fixed field order, and its source value differs from the timeline
    // query's.
    EXPECT_EQ(fieldNames(sent[0]), (std::vector<std::string>{"source", "access_token", "id", "status"}));
    EXPECT_EQ(sent[0]["form"]["source"].str(), "7081562349");
}

TEST_F(WeiboDemoNetWorkingTest, RefusedTokensAndFailedLoads) {
    // With no token stored, the load reports only tokeninvalid and no ordinary failure.
    EXPECT_EQ(run([](auto& c) { c.getConfig(); }), std::vector<std::string>{"tokeninvalid"}) << "no token stored";
    logIn();
    // The fixture's control endpoint expires the token that logIn stored, so the next load is
    // refused as well.
    backend().control("/_fixture/sina/expire");
    EXPECT_EQ(run([](auto& c) { c.getConfig(); }), std::vector<std::string>{"tokeninvalid"}) << "an expired token";

    auto gone = std::make_unique<tvapp::test::FixtureBackendProcess>();
    gone->stop();
    // From here on, every provider call goes to a stopped process and is refused at connection.
    platform::UserDefaults::standardUserDefaults()->setObject(app::core::kSinaApiBaseURLKey, gone->origin() + "/sina");
    const struct {
        Action act;
        std::string want;
    } cases[] = {
        {[](auto& c) { c.getConfig(); }, "receiveConfigFaile 网络连接出错"},
        {[](auto& c) { c.CommentWeibo("x", kNewest); }, "receiveCommentFaile 网络连接出错"},
        {[](auto& c) { c.RepostWeibo("x", kNewest); }, "receiveRepostFaile 网络连接出错"},
        {[](auto& c) { c.getAvatarWeiboListwith(Value("1")); }, "receiveAvatarWeibolistFaile 网络连接出错"},
        {[](auto& c) { c.getMoreConfigwithid(Value()); }, "receivemoreConfigFaile 网络连接出错"},
        {[](auto& c) { c.getWeiboCommentListwith(kNewest); }, "receiveCommentWeibolistFaile 网络连接出错"},
        {[](auto& c) { c.getSingleWeibo(kNewest); }, "receiveSingleWeibolistFaile 网络连接出错"},
        {[](auto& c) { c.getWeiboListwith(Value("1")); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(run(c.act), c.want.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.want});
    }
    // An address that may not carry the token fails without being asked.
    platform::UserDefaults::standardUserDefaults()->setObject(app::core::kSinaApiBaseURLKey,
                                                              "http://api.weibo.invalid/sina");
    told->events.clear();
    // Polling for the event instead of using run: this address fails before any request is
    // answered, and only the report shows that it has ended.
    client->getSingleWeibo(kNewest);
    waitFor([&] { return !told->events.empty(); }, "the refusal");
    EXPECT_EQ(told->events, std::vector<std::string>{"receiveSingleWeibolistFaile 网络连接出错"});
}

TEST_F(WeiboDemoNetWorkingTest, GoneMidRequestItTellsNothing) {
    logIn();
    // The slow fault keeps both replies in flight while the client is released.
    backend().setFault("slow", 600);
    client->getConfig();
    client->CommentWeibo("慢慢来", kNewest);
    // Holding the requests here keeps them alive after the client is reset, so the test can wait
    // for them to end.
    auto get = client->httpRequset(), post = client->httpDataRequest();
    ASSERT_TRUE(get && post);
    // Releasing the client mid-request must leave the recorder empty, even though both replies
    // still arrive.
    client.reset();
    waitFor([&] { return get->isFinished() && post->isFinished(); }, "both requests to end");
    tvapp::test::pumpPending();
    EXPECT_TRUE(told->events.empty());
    // Clears the fault so that later tests get replies at normal speed.
    backend().setFault("none");
}

}  // namespace
