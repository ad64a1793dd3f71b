// The generic backend calls against the fixture backend (a child process on a loopback port).
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/network/Charset.h"
#include "platform/ui/UIDevice.h"
#include "src/app/core/AsyncLoader.h"
#include "src/app/core/BackendSettings.h"
#include "src/app/core/G.h"
#include "tests/src/app/FixtureBackendProcess.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"

namespace {

using app::core::AsyncLoader;
using platform::Dictionary;
using platform::ErrorRef;
using platform::Value;
using tvapp::test::FixtureBackendProcess;
using tvapp::test::pumpUntil;

// The time limit passed to pumpUntil by every Outcome::wait.
constexpr double kWait = 20;

// What the blocks of one call received.
struct Outcome {
    int successes = 0;
    int failures = 0;
    Value json;
    std::optional<std::string> text;
    ErrorRef error;
    bool done() const { return successes + failures > 0; }

    AsyncLoader::JsonBlock onJson() {
        return [this](const Value& v) {
            ++successes;
            json = v;
        };
    }
    // For loadConfig: takes every reply, or none.
    AsyncLoader::TakeBlock onTake(bool take = true) {
        return [this, take](const Value& v) {
            ++successes;
            json = v;
            return take;
        };
    }
    AsyncLoader::StringBlock onText() {
        return [this](const std::optional<std::string>& t) {
            ++successes;
            text = t;
        };
    }
    AsyncLoader::FailureBlock onFailure() {
        return [this](const ErrorRef& e) {
            ++failures;
            error = e;
        };
    }
    // Pumps the run loop until either block has run. A timed-out ASSERT only returns from wait, so
    // tests follow it with their own ASSERT_EQ on the counts.
    void wait() {
        ASSERT_TRUE(pumpUntil([this] { return done(); }, kWait)) << "no block was called in time";
    }
};

// Each test gets its own fixture backend process. TearDown resets G, so values such as the current
// address don't carry over into the next test.
class AsyncLoaderTest : public testing::Test {
protected:
    void TearDown() override { app::core::G::resetForTesting(); }
    FixtureBackendProcess backend_;
    // Members are initialised in declaration order, so backend_ already exists when its apiBase()
    // is read here.
    std::string config_ = backend_.apiBase() + "/config.php";
};

TEST_F(AsyncLoaderTest, LoadConfigParsesAndLogsTheAddress) {
    platform::LogCapture log;
    Outcome o;
    AsyncLoader::loadConfig(config_, nullptr, o.onTake(), o.onFailure());
    o.wait();
    ASSERT_EQ(o.successes, 1);
    // UTF-8 without a charset in the reply: decoded from the bytes, not as Latin-1 text.
    EXPECT_EQ(o.json["apps"][0]["title"].str(), "新闻");
    // loadConfig logs the address it fetches, prefixed with "url:".
    EXPECT_TRUE(log.contains("url:" + config_));
}

// After one successful load the backend is stopped. The second call must still reach the success
// block, with JSON equal to the first reply and no failure.
TEST_F(AsyncLoaderTest, LoadConfigAnswersFromTheStoredCopyWhenTheBackendRefuses) {
    Outcome first;
    AsyncLoader::loadConfig(config_, nullptr, first.onTake(), first.onFailure());
    first.wait();
    ASSERT_EQ(first.successes, 1);

    backend_.stop();  // nothing listens on the port any more
    Outcome second;
    AsyncLoader::loadConfig(config_, nullptr, second.onTake(), second.onFailure());
    second.wait();
    EXPECT_EQ(second.failures, 0);
    ASSERT_EQ(second.successes, 1);
    EXPECT_EQ(second.json, first.json);
}

// Only a reply the caller took is kept: one it refused leaves the last taken copy to answer.
TEST_F(AsyncLoaderTest, LoadConfigKeepsOnlyTheRepliesTheCallerTook) {
    Outcome good;
    AsyncLoader::loadConfig(config_, nullptr, good.onTake(), good.onFailure());
    good.wait();
    ASSERT_EQ(good.successes, 1);

    backend_.setFault("nonjson");  // a portal's page, 200
    Outcome refused;
    // The non-JSON page arrives as an absent value, and onTake(false) refuses it, so the stored
    // copy from the good reply stays.
    AsyncLoader::loadConfig(config_, nullptr, refused.onTake(false), refused.onFailure());
    refused.wait();
    ASSERT_EQ(refused.successes, 1);
    EXPECT_FALSE(refused.json.present());

    backend_.stop();
    Outcome offline;
    AsyncLoader::loadConfig(config_, nullptr, offline.onTake(), offline.onFailure());
    offline.wait();
    ASSERT_EQ(offline.successes, 1);
    EXPECT_EQ(offline.json, good.json);
}

// The backend is down and this path was never loaded, so there is no stored copy: only the failure
// block runs, with an error, and "fail:" is logged.
TEST_F(AsyncLoaderTest, FailureWithoutStoredCopyReachesTheFailureBlock) {
    backend_.stop();
    platform::LogCapture log;
    Outcome o;
    AsyncLoader::loadConfig(backend_.apiBase() + "/never-loaded.php", nullptr, o.onTake(), o.onFailure());
    o.wait();
    EXPECT_EQ(o.successes, 0);
    ASSERT_EQ(o.failures, 1);
    ASSERT_TRUE(o.error);
    EXPECT_TRUE(log.contains("fail:"));
}

TEST_F(AsyncLoaderTest, AddressThatIsNoUrlFails) {
    Outcome o;
    // Even for an address with a space in it, loadConfig returns a request; the failure comes
    // later, through the block.
    auto request = AsyncLoader::loadConfig("http://bad host/config.php", nullptr, o.onTake(), o.onFailure());
    ASSERT_TRUE(request);
    o.wait();
    EXPECT_EQ(o.successes, 0);
    EXPECT_EQ(o.failures, 1);
}

// A body that isn't JSON still goes to the success block, with an absent value, not to the failure
// block.
TEST_F(AsyncLoaderTest, NonJsonBodyGivesNothingToSuccess) {
    backend_.setFault("nonjson");
    Outcome o;
    AsyncLoader::loadJSONData(config_, nullptr, o.onJson(), o.onFailure());
    o.wait();
    ASSERT_EQ(o.successes, 1);
    EXPECT_FALSE(o.json.present());
}

// The {file} placeholder is filled from the dictionary. The entries left over are appended to the
// query after the template's own v=1, percent-encoded: "a b&c" becomes a%20b%26c. The path shows
// that apiBase ends in /tarn/api2.
TEST_F(AsyncLoaderTest, LoadJsonDataBuildsTheAddressFromTheTemplate) {
    Outcome o;
    AsyncLoader::loadJSONData(backend_.apiBase() + "/{file}?v=1",
                              Dictionary::of({{"file", "config.php"}, {"q", "a b&c"}}), o.onJson(), o.onFailure());
    o.wait();
    ASSERT_EQ(o.successes, 1);
    EXPECT_TRUE(o.json["apps"].isArray());
    platform::ArrayRef log = backend_.requests();
    ASSERT_EQ(log->count(), 1u);
    EXPECT_EQ(log->at(0)["path"].str(), "/tarn/api2/config.php");
    EXPECT_EQ(log->at(0)["query"].str(), "v=1&q=a%20b%26c");
}

TEST_F(AsyncLoaderTest, LoadDataAndStringFromTheCacheWhenAsked) {
    const std::string about = backend_.apiBase() + "/mod/about/?";
    Outcome bytes, text;
    // Both loads run at the same time and both use the cache; each Outcome is waited on
    // separately.
    AsyncLoader::loadData(about, nullptr, true, bytes.onText(), bytes.onFailure());
    AsyncLoader::loadDataString(about, nullptr, true, text.onText(), text.onFailure());
    bytes.wait();
    text.wait();
    ASSERT_TRUE(bytes.text && text.text);
    EXPECT_NE(bytes.text->find("关于我们"), std::string::npos);
    EXPECT_EQ(*text.text, *bytes.text);  // the reply names utf-8

    backend_.stop();
    Outcome cached, uncached;
    // With the backend stopped, only the call that allows the cache answers: it returns the same
    // text as before, and the uncached call fails.
    AsyncLoader::loadData(about, nullptr, true, cached.onText(), cached.onFailure());
    AsyncLoader::loadData(about, nullptr, false, uncached.onText(), uncached.onFailure());
    cached.wait();
    uncached.wait();
    EXPECT_EQ(cached.text, bytes.text);
    EXPECT_EQ(uncached.failures, 1);
}

// Only the three given fields are sent. The integer 42 arrives as the string "42", and &, = and
// spaces in a value come back unchanged.
TEST_F(AsyncLoaderTest, PostSendsExactlyTheGivenFields) {
    Outcome o;
    auto fields = Dictionary::of({{"sid", 42}, {"content", "a&b=c 好"}, {"mod", "news"}});
    AsyncLoader::post(backend_.apiBase() + "/mod/comment/", fields, o.onJson(), o.onFailure());
    o.wait();
    ASSERT_EQ(o.successes, 1);
    EXPECT_EQ(o.json["status"].intValue(), 1);
    platform::ArrayRef log = backend_.requests();
    ASSERT_EQ(log->count(), 1u);
    EXPECT_EQ(log->at(0)["method"].str(), "POST");
    EXPECT_EQ(log->at(0)["form"], Value(Dictionary::of({{"sid", "42"}, {"content", "a&b=c 好"}, {"mod", "news"}})));
}

// feedback takes no address, so SetUp points the API base environment variable at the fixture
// backend.
class FeedbackTest : public AsyncLoaderTest {
protected:
    void SetUp() override { setenv(app::core::kApiBaseURLEnv, backend_.apiBase().c_str(), 1); }
    void TearDown() override {
        unsetenv(app::core::kApiBaseURLEnv);
        // Calls the base TearDown after unsetting, so G is still reset.
        AsyncLoaderTest::TearDown();
    }
};

// The feedback form has exactly these six fields. username is the current address in G followed by
// the suffix: 浙江杭州 + 手机网友 gives 浙江杭州手机网友. uid is the device's 36-character identifier.
TEST_F(FeedbackTest, SendsTheDocumentedFieldsAsTheAnonymousViewer) {
    app::core::G::setValue("浙江杭州", app::core::kGCurrentAddressKey);
    Outcome o;
    AsyncLoader::feedback("画面很清楚", o.onJson(), o.onFailure());
    o.wait();
    ASSERT_EQ(o.successes, 1) << (o.error ? o.error->localizedDescription() : "");
    EXPECT_EQ(o.json["msg"].str(), "感谢您的反馈");
    platform::ArrayRef log = backend_.requests();
    ASSERT_EQ(log->count(), 1u);
    EXPECT_EQ(log->at(0)["path"].str(), "/tarn/api2/mod/comment/");
    const std::string uid = platform::ui::UIDevice::currentDevice()->uniqueIdentifier();
    EXPECT_EQ(uid.size(), 36u);
    EXPECT_EQ(log->at(0)["form"], Value(Dictionary::of({{"content", "画面很清楚"},
                                                        {"domain", platform::Bundle::bundleIdentifier()},
                                                        {"mod", "feedback"},
                                                        {"sid", "1.0"},
                                                        {"uid", uid},
                                                        {"username", "浙江杭州手机网友"}})));
}

// Nothing has set an address in G, because the base TearDown reset it after the last test, so
// username is the suffix alone.
TEST_F(FeedbackTest, WithoutAnAddressTheNameIsTheSuffixAlone) {
    Outcome o;
    AsyncLoader::feedback("x", o.onJson(), o.onFailure());
    o.wait();
    EXPECT_EQ(backend_.requests()->at(0)["form"]["username"].str(), "手机网友");
}

// An HTTP 500 goes to the failure block with an error in kFeedbackErrorDomain whose code is the
// HTTP status.
TEST_F(FeedbackTest, HttpErrorStatusIsAFailure) {
    backend_.setFault("500");
    Outcome o;
    AsyncLoader::feedback("x", o.onJson(), o.onFailure());
    o.wait();
    EXPECT_EQ(o.successes, 0);
    ASSERT_EQ(o.failures, 1);
    EXPECT_EQ(o.error->domain(), app::core::kFeedbackErrorDomain);
    EXPECT_EQ(o.error->code(), 500);
}

TEST_F(FeedbackTest, RefusedStatusReplyIsAFailureWithItsMessage) {
    Outcome o;
    // The fixture backend refuses empty content, and the error's description carries the message
    // from its reply.
    AsyncLoader::feedback("", o.onJson(), o.onFailure());  // the backend wants a text
    o.wait();
    EXPECT_EQ(o.successes, 0);
    ASSERT_EQ(o.failures, 1);
    EXPECT_EQ(o.error->localizedDescription(), "内容不能为空");
}

// A 200 reply that isn't JSON counts as delivered, with an absent value.
TEST_F(FeedbackTest, OtherSuccessfulRepliesCountAsDelivered) {
    backend_.setFault("nonjson");
    Outcome o;
    AsyncLoader::feedback("x", o.onJson(), o.onFailure());
    o.wait();
    EXPECT_EQ(o.successes, 1);
    EXPECT_FALSE(o.json.present());
}

// The backend's word on a feedback: only a "status" present and not 1, or an HTTP error, is a
// refusal; any other reply (an object without "status" too) counts as delivered.
TEST_F(FeedbackTest, OnlyAStatusOtherThanOneOrAnHttpErrorRefuses) {
    struct Reply {
        std::string body;
        int status = 200;
    };
    // The route handler reads reply on the server's threads while the loop below writes it.
    std::mutex replyLock;  // guards reply, read on the server's threads
    Reply reply;
    tvapp::test::HttpTestServer server;
    server.route("/tarn/api2/mod/comment/", [&](const tvapp::test::TestRequest&) {
        std::lock_guard<std::mutex> lock(replyLock);
        return tvapp::test::TestResponse::text(reply.body, reply.status, "application/json");
    });
    // This points the API base at this test's own server; FeedbackTest's TearDown unsets it again.
    setenv(app::core::kApiBaseURLEnv, server.url("/tarn/api2").c_str(), 1);
    const struct {
        const char* name;
        Reply reply;
        bool delivered;
        // A "status" of "2", sent as text, still gives code 2, and a status of 0 gives code 0. An
        // HTTP 503 is a refusal even when the body says status 1, and its code is the HTTP status.
        int code;  // of the refusal
    } cases[] = {
        {"object without status", {R"({"msg":"收到"})"}, true, 0},
        {"status 1", {R"({"status":1})"}, true, 0},
        {"status 0", {R"({"status":0,"msg":"不收"})"}, false, 0},
        {"status 2 as text", {R"({"status":"2"})"}, false, 2},
        {"HTTP 503 with status 1", {R"({"status":1})", 503}, false, 503},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The lock is released before feedback is called, so the server's handler can take it.
            std::lock_guard<std::mutex> lock(replyLock);
            reply = c.reply;
        }
        Outcome o;
        AsyncLoader::feedback("x", o.onJson(), o.onFailure());
        o.wait();
        EXPECT_EQ(o.successes, c.delivered ? 1 : 0);
        if (!c.delivered) {
            ASSERT_EQ(o.failures, 1);
            EXPECT_EQ(o.error->domain(), app::core::kFeedbackErrorDomain);
            EXPECT_EQ(o.error->code(), c.code);
        }
    }
}

// Replies that name a charset other than UTF-8 are converted before parsing; bytes that are
// not text in the named charset give nothing.
TEST(AsyncLoaderCharset, ConvertsDeclaredCharsetsBeforeParsing) {
    tvapp::test::HttpTestServer server;
    auto gbk = platform::net::Charset::named("gbk")->encode("{\"city\":\"杭州\"}");
    ASSERT_TRUE(gbk);
    server.route("/gbk", tvapp::test::TestResponse::text(*gbk, 200, "application/json; charset=GBK"));
    server.route("/latin1",
                 tvapp::test::TestResponse::text("{\"n\":\"caf\xe9\"}", 200, "text/plain; charset=iso-8859-1"));
    server.route("/bad", tvapp::test::TestResponse::text("{\"n\":\"\xff\xfe\"}", 200, "application/json"));
    Outcome a, b, c;
    AsyncLoader::loadJSONData(server.url("/gbk"), nullptr, a.onJson(), a.onFailure());
    AsyncLoader::loadJSONData(server.url("/latin1"), nullptr, b.onJson(), b.onFailure());
    AsyncLoader::loadJSONData(server.url("/bad"), nullptr, c.onJson(), c.onFailure());
    a.wait();
    b.wait();
    c.wait();
    EXPECT_EQ(a.json["city"].str(), "杭州");
    EXPECT_EQ(b.json["n"].str(), "café");
    EXPECT_EQ(c.successes, 1);
    EXPECT_FALSE(c.json.present());
}

// ApiBaseURL takes the environment first, then the user default, then the built-in value. A stored
// value loses its trailing slash. A stored SNS value that isn't http is ignored, and SnsApiBaseURL
// then falls back to the built-in value, not to the stored API base. An environment value that
// isn't a URL is passed over in favour of the user default.
TEST(BackendSettings, EnvironmentThenUserDefaultsThenBuiltIn) {
    tvapp::test::TempAppRoot root;
    // Unset first, so a value inherited from the process environment can't override.
    unsetenv(app::core::kApiBaseURLEnv);
    EXPECT_EQ(app::core::ApiBaseURL(), app::core::kDefaultApiBaseURL);
    EXPECT_EQ(app::core::SnsApiBaseURL(), app::core::kDefaultApiBaseURL);
    platform::UserDefaults::standardUserDefaults()->setObject(app::core::kApiBaseURLKey,
                                                              "https://tv.example.cn/tarn/api2/");
    EXPECT_EQ(app::core::ApiBaseURL(), "https://tv.example.cn/tarn/api2");
    platform::UserDefaults::standardUserDefaults()->setObject(app::core::kSnsApiBaseURLKey, "ftp://x/tarn/api2");
    EXPECT_EQ(app::core::SnsApiBaseURL(), app::core::kDefaultApiBaseURL);  // not http: ignored
    setenv(app::core::kApiBaseURLEnv, "http://127.0.0.1:9/tarn/api2", 1);
    EXPECT_EQ(app::core::ApiBaseURL(), "http://127.0.0.1:9/tarn/api2");
    setenv(app::core::kApiBaseURLEnv, "not a url", 1);
    EXPECT_EQ(app::core::ApiBaseURL(), "https://tv.example.cn/tarn/api2");
    unsetenv(app::core::kApiBaseURLEnv);
}

}  // namespace
