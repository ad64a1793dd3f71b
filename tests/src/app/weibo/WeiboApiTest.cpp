// The microblog calls against the fixture backend: reads from the mirror (queries with only the
// arguments given, ids exact past 2^53, the part of the reply each hands over, the stored copy
// when the backend is gone), writes to the provider (fields in order with the keychain's
// token, any JSON reply a success, a refused connection a failure, no token over plain http to
// another machine), and the provider's dates read in English under a Chinese locale.
#include "src/app/weibo/WeiboApi.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/foundation/Locale.h"
#include "platform/foundation/UserDefaults.h"
#include "src/app/core/BackendSettings.h"
#include "src/sns/clients/sina/SinaTokenStore.h"
#include "tests/src/app/weibo/WeiboFixture.h"
#include "tools/fixture-backend/MicroblogFixtures.h"

namespace {

using app::weibo::WeiboApi;
using platform::Value;
using tools::fixture::MicroblogFixtures;

// Ids are kept as unsigned 64-bit integers because kNewest is above 2^53, where a double can no
// longer hold every integer; the expected queries below spell it as "3456789012345678901", so a
// single lost digit would show up as a mismatch.
constexpr unsigned long long kNewest = MicroblogFixtures::kNewestStatusId;
// The mirror's path prefix: each read case only names the script under it, and requestsTo is
// always asked about kMirror + path.
const std::string kMirror = "/tarn/api2/mod/sns/";

// Read and write calls report through a pair of callbacks, not a return value, so each test goes
// through run and then looks at the Outcome.
class WeiboApiTest : public app::weibo::test::WeiboFixture {
protected:
    // Runs a call and waits for whichever callback comes; "ok" or "fail".
    struct Outcome {
        // The tag is "ok" or "fail", and it stays empty until a callback fires; run polls for
        // exactly that change, so an empty how means the call has not answered yet.
        std::string how;
        Value value;
        platform::ErrorRef error;
    };
    template <class Call>
    Outcome run(Call call) {
        // The outcome sits on the heap and is shared by both lambdas, so a callback that fires
        // after waitFor gives up still writes to live memory and not to a dead stack frame.
        auto outcome = std::make_shared<Outcome>();
        // Each lambda uses the comma operator to set the tag and the payload in one statement; if
        // both callbacks were to fire, the later one would overwrite the tag.
        call([outcome](const Value& v) { outcome->how = "ok", outcome->value = v; },
             [outcome](const platform::ErrorRef& e) { outcome->how = "fail", outcome->error = e; });
        waitFor([&] { return !outcome->how.empty(); }, "the call");
        return *outcome;
    }
    // A Value made from the integer itself carries every digit; by contrast, "id(kNewest)" is sent
    // as mid=3456789012345678901 in the cases below.
    static Value id(unsigned long long n) { return Value(n); }
};

// Each row ties one read call to the mirror script it must reach, the exact query it must send
// (empty means no arguments at all, not empty ones) and a check on the part of the reply the call
// hands over.
TEST_F(WeiboApiTest, ReadsSendOnlyTheArgumentsGivenAndHandOverTheirPart) {
    const struct {
        const char* name;
        std::function<void(WeiboApi::ValueBlock, WeiboApi::FailureBlock)> call;
        std::string path, query;
        std::function<void(const Value&)> check;
    } cases[] = {
        {"friends", [](auto ok, auto no) { WeiboApi::loadFriends(ok, no); }, "friends.php", "",
         [](const Value& v) {
             ASSERT_EQ(v.array()->count(), 3u);
             EXPECT_EQ(v[0]["name"].str(), "本台新闻");
         }},
        {"every feed, newest page", [](auto ok, auto no) { WeiboApi::loadFeedsWithUid(Value(), Value(), ok, no); },
         "feeds.php", "",
         [](const Value& v) {
             ASSERT_EQ(v.array()->count(), 10u);
             // description() is used instead of a number so that the id is compared digit for
             // digit, with no conversion through floating point.
             EXPECT_EQ(v[0]["id"].description(), "3456789012345678901");
         }},
        {"one account", [](auto ok, auto no) { WeiboApi::loadFeedsWithUid(Value("2803301701"), Value(), ok, no); },
         "feeds.php", "uid=2803301701",
         [](const Value& v) {
             ASSERT_GT(v.array()->count(), 0u);
             for (const auto& status : *v.array()) EXPECT_EQ(status["user"]["idstr"].str(), "2803301701");
         }},
        {"older than a status", [](auto ok, auto no) { WeiboApi::loadFeedsWithUid(Value(), id(kNewest), ok, no); },
         "feeds.php", "maxmid=3456789012345678901",
         [](const Value& v) { EXPECT_EQ(v[0]["mid"].str(), std::to_string(kNewest - 1000003)); }},
        {"a status, exact", [](auto ok, auto no) { WeiboApi::loadStatusWithMid(id(kNewest), ok, no); }, "status.php",
         "mid=3456789012345678901",
         [](const Value& v) {
             EXPECT_EQ(v["id"].description(), "3456789012345678901");
             // For a single status the whole reply object comes back, so nested fields such as
             // user are still dictionaries.
             EXPECT_TRUE(v["user"].isDictionary()) << "the whole reply";
         }},
        {"comments, newest page", [](auto ok, auto no) { WeiboApi::loadCommentsWithMid(id(kNewest), Value(), ok, no); },
         "comments.php", "mid=3456789012345678901", [](const Value& v) { EXPECT_EQ(v.array()->count(), 10u); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared for each case, so the size check of 1 counts only this call's request
        // and nothing left over from the previous row.
        backend().clearRequests();
        auto outcome = run(c.call);
        ASSERT_EQ(outcome.how, "ok");
        c.check(outcome.value);
        auto sent = requestsTo(kMirror + c.path);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]["method"].str(), "GET");
        EXPECT_EQ(sent[0]["query"].str(), c.query);
    }
}

// The paging cursor is the id of the last comment on the previous page. The fixture gives 10, then
// 9, then an empty page, and the loop expects that the third request returns nothing.
TEST_F(WeiboApiTest, CommentsPageByTheLastId) {
    std::vector<size_t> pages;
    Value maxcid;
    for (int page = 0; page < 3; ++page) {
        auto outcome = run([&](auto ok, auto no) { WeiboApi::loadCommentsWithMid(id(kNewest), maxcid, ok, no); });
        ASSERT_EQ(outcome.how, "ok");
        pages.push_back(outcome.value.array()->count());
        // When a page comes back empty, maxcid is left unchanged; this only matters on the last
        // iteration, where nothing else is requested.
        if (outcome.value.array()->count() > 0)
            maxcid = outcome.value.array()->get(outcome.value.array()->count() - 1)["id"];
        // Newest first: the times fall as the ids do.
        std::optional<double> later;
        // later is reset for each page, so times are compared only within one page; the first
        // comment of a page is never compared with the last comment of the page before it.
        for (const Value& comment : *outcome.value.array()) {
            const auto at = WeiboApi::dateOfCreatedAt(comment["created_at"].str());
            ASSERT_TRUE(at);
            if (later) EXPECT_LT(*at, *later) << comment["id"].description();
            later = at;
        }
    }
    EXPECT_EQ(pages, (std::vector<size_t>{10, 9, 0}));
}

TEST_F(WeiboApiTest, RepliesWithoutTheirPartGiveNil) {
    const struct {
        const char* body;
        int status;
    } cases[] = {{"{}", 200}, {"[1,2]", 200}, {"<html>Bad Gateway</html>", 502}, {R"({"users":null})", 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        plan(kMirror + "friends.php", c.body, c.status);
        auto outcome = run([](auto ok, auto no) { WeiboApi::loadFriends(ok, no); });
        // Even a 502 counts as "ok": the call hands over an absent value instead of calling the
        // failure callback.
        EXPECT_EQ(outcome.how, "ok");
        EXPECT_TRUE(outcome.value.isAbsent());
    }
}

TEST_F(WeiboApiTest, WithTheBackendStoppedTheStoredCopyAnswers) {
    // The test starts its own backend process and points the mirror base URL at it, so it can stop
    // that process without affecting the shared fixture backend.
    auto own = std::make_unique<tvapp::test::FixtureBackendProcess>();
    platform::UserDefaults::standardUserDefaults()->setObject(app::core::kSnsApiBaseURLKey, own->apiBase());
    // This first read succeeds against the live process and leaves a stored copy for uid
    // 1904178193 behind.
    ASSERT_EQ(run([](auto ok, auto no) { WeiboApi::loadFeedsWithUid(Value("1904178193"), Value(), ok, no); }).how,
              "ok");
    own->stop();
    // The process has been stopped, so this answer for the same uid can only come from the stored
    // copy.
    auto outcome = run([](auto ok, auto no) { WeiboApi::loadFeedsWithUid(Value("1904178193"), Value(), ok, no); });
    ASSERT_EQ(outcome.how, "ok");
    EXPECT_GT(outcome.value.array()->count(), 0u);
    // Nothing stored for another address: the failure reaches its callback.
    outcome = run([](auto ok, auto no) { WeiboApi::loadFeedsWithUid(Value("2803301701"), Value(), ok, no); });
    EXPECT_EQ(outcome.how, "fail");
}

// Every write must send the fields in a fixed order, starting with source and access_token, and
// any JSON reply, including one that carries an error_code, arrives at the success callback.
TEST_F(WeiboApiTest, WritesCarryTheStoredTokenAndAnyJsonReplyIsASuccess) {
    logIn();
    const std::string token =
        sns::clients::sina::SinaTokenStore::read(app::core::SinaAppKey().reveal()).accessToken->reveal();
    const struct {
        const char* name;
        std::function<void(WeiboApi::ValueBlock, WeiboApi::FailureBlock)> call;
        std::string path;
        std::vector<std::string> fields;
        std::string want;  // the reply's "text", or its "error_code"
    } cases[] = {
        {"a new status",
         [](auto ok, auto no) { WeiboApi::shareToSinaWithContent("今晚八点直播", ok, no); },
         "/sina/2/statuses/update.json",
         {"source", "access_token", "status"},
         "今晚八点直播"},
        {"the same again",
         [](auto ok, auto no) { WeiboApi::shareToSinaWithContent("今晚八点直播", ok, no); },
         "/sina/2/statuses/update.json",
         {"source", "access_token", "status"},
         "20019"},
        {"a forward",
         [](auto ok, auto no) { WeiboApi::forwardToSinaWeibo(id(kNewest), "转发一下", ok, no); },
         "/sina/2/statuses/repost.json",
         {"source", "access_token", "id", "status"},
         "转发一下"},
        {"a comment",
         [](auto ok, auto no) { WeiboApi::commentToSinaWeibo(id(kNewest), "说得好", ok, no); },
         "/sina/2/comments/create.json",
         {"source", "access_token", "id", "comment"},
         "说得好"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend().clearRequests();
        auto outcome = run(c.call);
        ASSERT_EQ(outcome.how, "ok");
        // The compared value is the reply's error_code if one is present, and its text otherwise,
        // which matches the meaning of the want column.
        EXPECT_EQ(outcome.value.dict()->has("error_code") ? outcome.value["error_code"].description()
                                                          : outcome.value["text"].str(),
                  c.want);
        auto sent = requestsTo(c.path);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(fieldNames(sent[0]), c.fields);
        EXPECT_EQ(sent[0]["form"]["source"].str(), "7081562349");
        EXPECT_EQ(sent[0]["form"]["access_token"].str(), token);
        // Only forwards and comments send an id, and it has to arrive as the exact decimal string.
        if (sent[0]["form"].dict()->has("id")) EXPECT_EQ(sent[0]["form"]["id"].str(), "3456789012345678901");
    }
}

TEST_F(WeiboApiTest, WritesThatCannotBeAnswered) {
    // No token stored: out it goes, and the provider's refusal is the reply.
    auto outcome = run([](auto ok, auto no) { WeiboApi::shareToSinaWithContent("无令牌", ok, no); });
    ASSERT_EQ(outcome.how, "ok");
    EXPECT_EQ(outcome.value["error_code"].intValue(), 21332);

    logIn();
    // The process is stopped at once, so its origin refuses connections. The first case relies on
    // that, and the second uses plain http to a host that is not the local one.
    auto gone = std::make_unique<tvapp::test::FixtureBackendProcess>();
    gone->stop();
    auto defaults = platform::UserDefaults::standardUserDefaults();
    const struct {
        const char* name;
        std::string base;
        long code;
    } cases[] = {
        {"a refused connection", gone->origin() + "/sina", 1},
        {"plain http to another machine", "http://api.weibo.invalid/sina", -1022},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Pointing the provider base URL at each address in turn sends the comment call there. The
        // table gives the exact error code expected in each case.
        defaults->setObject(app::core::kSinaApiBaseURLKey, c.base);
        outcome = run([](auto ok, auto no) { WeiboApi::commentToSinaWeibo(id(kNewest), "送不出去", ok, no); });
        ASSERT_EQ(outcome.how, "fail");
        EXPECT_EQ(outcome.error->code(), c.code);
    }
}

// The locale and time zone are pinned to China. The provider's English day and month names must
// still parse, and shownDate formats the result in Shanghai time.
TEST_F(WeiboApiTest, ProviderDatesReadInEnglishUnderAChineseLocale) {
    platform::ScopedLocale pinned("zh_CN", "Asia/Shanghai");
    const struct {
        const char* text;
        std::optional<double> at;
        const char* shown;
    } cases[] = {
        {"Wed May 01 12:30:00 +0800 2013", 1367382600, "2013-05-01 12:30"},
        {"Tue Dec 31 23:59:59 +0000 2013", 1388534399, "2014-01-01 07:59"},
        {"Sun Feb 3 08:05:00 +0800 2013", 1359849900, "2013-02-03 08:05"},
        {"2013-05-01 12:30:00", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WeiboApi::dateOfCreatedAt(c.text), c.at);
        EXPECT_EQ(WeiboApi::shownDate(c.text), c.shown);
    }
}

}  // namespace
