// The Tencent microblog sharer against the fixture backend's Tencent and short-URL routes,
// in-process over TLS, every leg and post checked by the loopback verifier: the login in the
// web view (a verifier with "%2B"), the detail screens' shares and how each ends, the picture
// post, the 140-unit limit, the client address, the verifier page's rule, the refusal of plain
// http beyond this machine, and the logout. No log line holds a token, a secret or a verifier.
#include "src/sns/services/tencent/ShareTencentWeibo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/UserDefaults.h"
#include "platform/network/HttpCookie.h"
#include "platform/network/HttpCookieStorage.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITextView.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/sns/connectorkit/ServiceTransportPolicy.h"
#include "src/sns/services/tencent/TencentOAuthView.h"
#include "src/sns/sharing/lifecycle/ShareOAuthSharer.h"
#include "tests/src/sns/services/MicroblogSharerFixture.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/SecretCanaries.h"

namespace sns::services::tencent {
namespace {

using platform::Value;
using sharing::ShareCenter;
using sharing::ShareItem;

constexpr const char* kLongLink = "http://127.0.0.1/news/1?a=b&c=%E4%B8%AD%20d";

class ShareTencentWeiboTest : public services::test::MicroblogSharerFixture {
protected:
    ShareTencentWeiboTest() : MicroblogSharerFixture("ShareTencentWeibo") {}

    // The backend is started once for the whole suite, with TLS. Each test then only trusts its
    // authority and reads its address in SetUp.
    static void SetUpTestSuite() { startBackend(/*tls=*/true); }

    // The order matters: the base SetUp runs first, then the CA is trusted. The origin taken from
    // it is what points both OpenURL and ApiURL at the backend's /tencent routes.
    void SetUp() override {
        MicroblogSharerFixture::SetUp();
        trustTestCa();
        origin = backendUrl("");
        // CallbackUrl is the literal four-letter string "null", not an empty value. The consumer
        // key and secret are the fixture's own, so the backend can check the signatures made with
        // them.
        setKeys("tencentWeibo", {{"ConsumerKey", Value(tools::fixture::kTencentConsumerKey)},
                                 {"ConsumerSecret", Value(tools::fixture::kTencentConsumerSecret)},
                                 {"CallbackUrl", Value("null")},
                                 {"OpenURL", Value(origin + "/tencent")},
                                 {"ApiURL", Value(origin + "/tencent")}});
        shortenThroughBackend("5803917264");
        loadPagesOverHttp();
    }
    void TearDown() override {
        // The picture-encoder hook is static. Clearing it here keeps a hook set by one test from
        // reaching the next, even when an assertion left that test early.
        ShareTencentWeibo::setPictureEncoderForTesting(nullptr);
        // The secrets the backend issued, the test's logins among them.
        for (const std::string& secret : backend_->tencent().issuedSecrets()) issuedSecrets.watch(secret);
        // The consumer secret is watched too. It is never issued by the backend, so the loop above
        // would miss it.
        issuedSecrets.watch(tools::fixture::kTencentConsumerSecret);
        // The issued secrets are gathered first and handed over through canaries. Only then does
        // the base TearDown run.
        canaries = &issuedSecrets;
        MicroblogSharerFixture::TearDown();
    }
    // Gives the fixture a key and secret pair that the backend's Tencent route itself issued, so a
    // stored login is one the backend knows.
    std::pair<std::string, std::string> issueAccessToken() override { return backend_->tencent().issueAccessToken(); }

    // Null while no Tencent OAuth view is on top, which is why the waits check it before touching
    // its web view.
    static std::shared_ptr<TencentOAuthView> shownPage() { return shownOnTop<TencentOAuthView>(); }
    // Requests the backend logged for the path since the test began.
    size_t requestsTo(const std::string& path) const {
        // Parses the whole request log on every call. A log that is not an array counts as no
        // requests.
        const Value log = common::json::deserializing::objectFromJSONString(backend_->requestLogJson());
        size_t count = 0;
        for (const Value& entry :
             log.isArray() ? std::vector<Value>(log.array()->begin(), log.array()->end()) : std::vector<Value>())
            if (entry.dict()->get("path").str() == path) ++count;
        // With no mark for the path the raw count stands. Otherwise the mark is subtracted.
        const auto mark = baseline.find(path);
        // std::min keeps the size_t subtraction from wrapping. For example, a count of 3 with a
        // mark of 1 gives 2, and a count of 0 with a mark of 2 gives 0, not a huge number.
        return count - std::min(count, mark == baseline.end() ? size_t{0} : mark->second);
    }
    // Only these six paths are marked. Any other path passed to requestsTo counts from the start
    // of the test.
    void markRequests() {
        for (const char* path :
             {"/sina/short_url/shorten.json", "/tencent/cgi-bin/request_token", "/tencent/cgi-bin/authorize",
              "/tencent/cgi-bin/access_token", "/tencent/api/t/add", "/tencent/api/t/add_pic"}) {
            // Erasing first makes requestsTo return the raw count for the path. Without it, the
            // old mark would be subtracted again. For example, a raw 5 with an old mark of 3 would
            // store 2 instead of 5.
            baseline.erase(path);
            baseline[path] = requestsTo(path);
        }
    }

    // The backend's base address with no path. It is set in SetUp and used to build every route
    // the tests name.
    std::string origin;
    // The request count per path at the last markRequests.
    std::map<std::string, size_t> baseline;
    tvapp::test::SecretCanaries issuedSecrets;
};

// Starts with no stored login, so the share has to go through the authorise page before the form
// appears.
TEST_F(ShareTencentWeiboTest, LogsInThroughTheVerifierPageAndTheShareResumes) {
    markRequests();
    const size_t before = backend_->tencent().statuses().size();
    auto sharer = sharing::Sharer::shareItem("ShareTencentWeibo",
                                             ShareItem::URL(platform::net::Url::parse(kLongLink), "大桥通车"));
    ASSERT_TRUE(sharer);
    // The title and the link are read only after the page has finished loading.
    waitFor([&] { return shownPage() && !shownPage()->webView()->isLoading(); }, "the authorise page");
    EXPECT_EQ(shownPage()->title(), kTencentOAuthViewTitle);
    ASSERT_TRUE(shownPage()->webView()->tapLinkWithText("授权"));
    // Also waking on "auth NO" lets a refused login fail the assertions below at once, instead of
    // waiting out the timeout.
    waitFor([&] { return shownTextForm() != nullptr || outcomes.has("auth NO"); }, "the form after the login");

    EXPECT_EQ(outcomes.all, std::vector<std::string>{"auth YES"});
    EXPECT_TRUE(sharing::SharerClass::named("ShareTencentWeibo")->isServiceAuthorized());
    EXPECT_TRUE(ShareCenter::getAuthValueForKey("accessSecret", "ShareTencentWeibo"));
    EXPECT_EQ(requestsTo("/tencent/cgi-bin/request_token"), 1u);
    // The backend saw exactly one authorize request. The redirect to the verifier page was taken
    // by the view rather than loaded.
    EXPECT_EQ(requestsTo("/tencent/cgi-bin/authorize"), 1u) << "the verifier page is never loaded";
    EXPECT_EQ(requestsTo("/tencent/cgi-bin/access_token"), 1u);
    // One shortening happens before the login and a second once the share resumes. The count is 2
    // because of the earlier markRequests.
    EXPECT_EQ(requestsTo("/sina/short_url/shorten.json"), 2u) << "shortened again after the login";
    const std::string text = shownTextForm()->textView()->text();
    // rfind with position 0 is a prefix check: the title, one space, then a link on the short-URL
    // host.
    EXPECT_EQ(text.rfind("大桥通车 http://t.cn/", 0), 0u) << text;

    shownTextForm()->save();
    waitFor([&] { return outcomes.has("finished") || outcomes.has("failed"); }, "the post");
    // Outcomes accumulate across the share, so the login's "auth YES" stays first.
    EXPECT_EQ(outcomes.all, (std::vector<std::string>{"auth YES", "started", "finished"}));
    ASSERT_EQ(backend_->tencent().statuses().size(), before + 1);
    // The backend received the form's text exactly, short link included.
    EXPECT_EQ(backend_->tencent().statuses().back().content, text);
    closeAll();
}

TEST_F(ShareTencentWeiboTest, DetailScreenSharesEndAsTheyShould) {
    const std::string kError = "Error: There was an error while sharing";
    // Each row is one share with its own scripted backend replies and the form text, outcomes and
    // alert it should end with.
    const struct {
        const char* name;
        const char* link;
        bool offline;
        std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> plans;
        size_t shortenings;
        std::string status;  // "" for a short link after the title
        std::vector<std::string> outcome;
        std::string alert;  // "" for none
    } cases[] = {
        {"normal link", kLongLink, false, {}, 1, "", {"started", "finished"}, ""},
        {"empty link", "", false, {}, 1, "新闻 ", {"started", "finished"}, ""},
        {"offline", kLongLink, true, {}, 0, "新闻 http://127.0.0.1/news/1?a=b&c=中 d", {}, ""},
        {"short link 500",
         kLongLink,
         false,
         {{"/sina/short_url/shorten.json", {{"status", "500"}, {"body", "{}"}}}},
         1,
         std::string("新闻 ") + kLongLink,
         {"started", "finished"},
         ""},
        {"ret 4",
         kLongLink,
         false,
         {{"/tencent/api/t/add", {{"body", R"({"ret":4,"msg":"error content"})"}}}},
         1,
         "",
         {"started", "failed"},
         kError},
        {"not JSON",
         kLongLink,
         false,
         {{"/tencent/api/t/add", {{"body", "<html>ok</html>"}, {"type", "text/html"}}}},
         1,
         "",
         {"started", "failed"},
         kError},
        {"refused",
         kLongLink,
         false,
         {{"/tencent/api/t/add", {{"status", "401"}, {"body", "no"}}}},
         1,
         "",
         {"started", "failed"},
         kError},
        {"connection closed",
         kLongLink,
         false,
         {{"/tencent/api/t/add", {{"close", "1"}, {"count", "5"}}}},
         1,
         "",
         {"started", "failed"},
         "Error: "},
    };
    // Counts only non-empty links, so each such link gets a distinct suffix. The empty link keeps
    // no suffix, and its expected text "新闻 " is compared as it stands.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh stored login and fresh marks, so the counts and outcomes checked
        // below belong to that row alone.
        storeLogin();
        markRequests();
        // Set on every row, so the offline row's zero flags cannot carry over to the rows after
        // it. Offline means no shortening, so 0 are expected.
        network->setDefaultFlags(c.offline ? 0 : platform::reachability::kFlagReachable);
        // Plans are scripted per path. "count" in the closed-connection row asks for the close to
        // repeat, five times.
        for (const auto& [path, fields] : c.plans) plan(path, fields);
        const std::string title = "新闻";
        // Each share is a new text, as the service refuses the same one twice.
        const std::string link = c.link[0] ? std::string(c.link) + std::to_string(++n) : std::string();
        auto item = ShareItem::URL(platform::net::Url::parse(link), title);
        ASSERT_TRUE(item->url()) << "an empty link is still a link";
        (void)sharing::Sharer::shareItem("ShareTencentWeibo", item);
        waitFor([&] { return shownTextForm() != nullptr; }, "the form");
        // Shortening was attempted once even when the backend answered 500, but never while
        // offline.
        EXPECT_EQ(requestsTo("/sina/short_url/shorten.json"), c.shortenings);
        const std::string text = shownTextForm()->textView()->text();
        // Where no text is given, a short link should follow the title. Otherwise the exact text
        // is compared. Offline, it is the link with its escapes decoded; after a 500, it is the
        // link as written; both carry the row's suffix.
        if (c.status.empty()) EXPECT_EQ(text.rfind(title + " http://t.cn/", 0), 0u) << text;
        else EXPECT_EQ(text, c.link[0] == 0 ? c.status : c.status + std::to_string(n));
        // The form enforces the 140-unit limit whichever way the link ended up.
        EXPECT_EQ(shownTextForm()->maxTextLength(), 140u);
        // An offline row stops at the form. Its empty outcome list is not compared.
        if (c.offline) {
            closeAll();
            continue;
        }
        shownTextForm()->save();
        waitFor([&] { return outcomes.has("finished") || outcomes.has("failed"); }, "the post");
        EXPECT_EQ(outcomes.all, c.outcome);
        const auto shown = alerts();
        // The else branch uses ASSERT, so a wrong alert count ends this row before shown[0] is
        // read.
        if (c.alert.empty()) EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
        else ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
        // Only a prefix is required. The closed connection needs only "Error: ".
        if (!c.alert.empty()) EXPECT_EQ(shown[0].rfind(c.alert, 0), 0u) << shown[0];
        // Only a finished post is compared against what the backend stored.
        if (c.outcome.back() == "finished") EXPECT_EQ(backend_->tencent().statuses().back().content, text);
        closeAll();
    }
}

TEST_F(ShareTencentWeiboTest, APicturePostSignsItsParametersAndSendsPicAndContent) {
    storeLogin();
    // The caption is 100 letters plus one Chinese character.
    auto item = ShareItem::image(platform::ui::UIImage::imageNamed("news.png"), std::string(100, 'a') + "图");
    (void)sharing::Sharer::shareItem("ShareTencentWeibo", item);
    waitFor([&] { return shownTextForm() != nullptr; }, "the form");
    // The caption counts as 101 units, and a further 25 are taken off for the image: 140 − 101 −
    // 25 = 14.
    EXPECT_EQ(shownTextForm()->counter()->text(), "Image + 14") << "140 - 101 - 25";
    shownTextForm()->save();
    waitFor([&] { return outcomes.has("finished") || outcomes.has("failed"); }, "the post");
    EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "finished"}));
    const auto sent = backend_->tencent().statuses().back();
    EXPECT_TRUE(sent.picture);
    EXPECT_EQ(sent.content, std::string(100, 'a') + "图");
    // Two spaces after the semicolon: the header is compared byte for byte, so that spacing is
    // part of what is checked.
    EXPECT_EQ(sent.contentType, std::string("multipart/form-data;  charset=utf-8; boundary=") + kMicroblogBoundary);
    EXPECT_EQ(sent.pictureHeader,
              "Content-Disposition: form-data; name=\"pic\"; filename=\"pic\"\r\nContent-Type: image/jpg");
    closeAll();
}

TEST_F(ShareTencentWeiboTest, APicturePostDescendsInQualityUntilItFitsAndSendsWhatItMadeLast) {
    // Bytes at each quality in tenths (index 1 for 0.1 up to 9 for 0.9); the first byte names
    // the quality the encoding was made at.
    constexpr size_t kOver = 700001;
    const struct {
        const char* name;
        std::vector<size_t> sizeAtTenths;
        std::vector<long> askedTenths;
    } cases[] = {
        {"fits at 0.9", {0, 9, 9, 9, 9, 9, 9, 9, 9, 700000}, {9}},
        {"fits at 0.7", {0, 9, 9, 9, 9, 9, 9, 500000, kOver, kOver}, {9, 8, 7}},
        {"never fits: 0.1 goes anyway", std::vector<size_t>(10, kOver), {9, 8, 7, 6, 5, 4, 3, 2, 1}},
    };
    // One login serves every row. closeAll between rows leaves it stored.
    storeLogin();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<long> asked;
        // The hook records each quality in tenths and returns that many bytes from the table. Its
        // first byte is the digit of the quality, so the sent picture shows which encoding it was.
        ShareTencentWeibo::setPictureEncoderForTesting([&](const platform::ui::UIImageRef& image, double quality) {
            EXPECT_TRUE(image);
            // lround keeps a quality such as 0.7 from becoming 6 through floating-point
            // truncation.
            const long tenths = std::lround(quality * 10);
            asked.push_back(tenths);
            // .at throws if a quality outside 0 to 0.9 is asked for, making such a call fail the
            // row.
            std::string data(c.sizeAtTenths.at(static_cast<size_t>(tenths)), 'j');
            data[0] = static_cast<char>('0' + tenths);
            return data;
        });
        auto item = ShareItem::image(platform::ui::UIImage::imageNamed("news.png"), std::string("图 ") + c.name);
        (void)sharing::Sharer::shareItem("ShareTencentWeibo", item);
        waitFor([&] { return shownTextForm() != nullptr; }, "the form");
        shownTextForm()->save();
        waitFor([&] { return outcomes.has("finished") || outcomes.has("failed"); }, "the post");
        // Cleared right after the post, before the assertions, so a failed row cannot leave its
        // lambda, which captures this iteration's locals.
        ShareTencentWeibo::setPictureEncoderForTesting(nullptr);
        EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "finished"}));
        // For example, "fits at 0.7" asks 9 (too big), then 8 (too big), then 7 (500000), and
        // stops. "Never fits" goes down to 1 and sends that.
        EXPECT_EQ(asked, c.askedTenths);
        const auto sent = backend_->tencent().statuses().back();
        ASSERT_TRUE(sent.picture);
        // The bytes sent are the last ones encoded, not a stored earlier attempt.
        EXPECT_EQ(sent.pictureBytes.size(), c.sizeAtTenths.at(static_cast<size_t>(c.askedTenths.back())));
        EXPECT_EQ(sent.pictureBytes.front(), '0' + c.askedTenths.back());
        closeAll();
    }
}

// An emoji counts as two units. So 138 letters plus an emoji make 140 and are sent, while 139 plus
// an emoji make 141 and are refused.
TEST_F(ShareTencentWeiboTest, AStatusOf140UnitsIsSentAnd141IsRefused) {
    const struct {
        const char* name;
        std::string status;
        bool sent;
    } cases[] = {
        {"140 letters", std::string(139, 'x') + "y", true},
        {"an emoji as the last two units", std::string(138, 'x') + "😀", true},
        {"141 letters", std::string(141, 'x'), false},
        {"an emoji past the edge", std::string(139, 'z') + "😀", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeLogin();
        const size_t before = backend_->tencent().statuses().size();
        // Created directly, so the form is bypassed and the limit is checked by send alone.
        auto sharer = std::dynamic_pointer_cast<ShareTencentWeibo>(sharing::Sharer::create("ShareTencentWeibo"));
        sharer->setItem(ShareItem::text(c.status));
        sharer->setStatus(c.status);
        sharer->setShareDelegate(nullptr);
        ASSERT_TRUE(sharer->isAuthorized());
        // send returns false over the limit, and nothing reaches the backend, as the status count
        // then shows.
        EXPECT_EQ(sharer->send(), c.sent);
        // Only a post that was started has an outcome to wait for.
        if (c.sent) waitFor([&] { return outcomes.has("finished") || outcomes.has("failed"); }, "the post");
        EXPECT_EQ(backend_->tencent().statuses().size(), before + (c.sent ? 1 : 0));
        if (c.sent) EXPECT_EQ(backend_->tencent().statuses().back().content, c.status);
        closeAll();
    }
}

// The address is read from the configured interface. An interface that does not exist yields the
// string "error".
TEST_F(ShareTencentWeiboTest, TheClientAddressIsTheNamedInterfacesOrError) {
    const struct {
        const char* interface;
        const char* address;
    } cases[] = {{"lo", "127.0.0.1"}, {"tvapp-none0", "error"}};
    for (const auto& c : cases) {
        // The loop leaves the missing interface configured. That is why the post below carries
        // "error".
        configurator->values["tencentWeiboClientInterface"] = Value(c.interface);
        EXPECT_EQ(ShareTencentWeibo::getIPAddress(), c.address) << c.interface;
    }
    // The address sent is the one the post was signed with.
    storeLogin();
    auto sharer = std::dynamic_pointer_cast<ShareTencentWeibo>(sharing::Sharer::create("ShareTencentWeibo"));
    sharer->setItem(ShareItem::text(std::string("地址")));
    sharer->setStatus(std::string("地址"));
    sharer->setShareDelegate(nullptr);
    ASSERT_TRUE(sharer->isAuthorized());
    ASSERT_TRUE(sharer->send());
    waitFor([&] { return outcomes.has("finished") || outcomes.has("failed"); }, "the post");
    // The client address the backend stored is the one the sharer read when it built the post.
    EXPECT_EQ(backend_->tencent().statuses().back().clientIp, "error");
}

TEST_F(ShareTencentWeiboTest, OnlyTheVerifierPageOnTheAuthoriseHostEndsThePage) {
    auto sharer = std::dynamic_pointer_cast<ShareTencentWeibo>(sharing::Sharer::create("ShareTencentWeibo"));
    // A request token the backend never issued, so the access leg that the verifier page starts is
    // bound to be refused.
    sharer->setRequestToken(sharing::oauth::OAuth1Token::create("rt-none", platform::Secret("s")));
    const std::string page = origin + "/tencent/cgi-bin/authorize";
    const struct {
        const char* name;
        std::string address;
        bool loads;
    } cases[] = {
        {"the authorise page", page + "?oauth_token=rt-none", true},
        {"without checkType", page + "?oauth_token=rt-none&v=1", true},
        {"on another host", "https://other.localhost/cgi-bin/authorize?checkType=verifycode&v=1", true},
        {"without authorize", origin + "/tencent/done?checkType=verifycode&v=1", true},
        {"the verifier page", page + "?checkType=verifycode&oauth_token=rt-none&v=1%2B2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh view for each row, all sharing one sharer, so the query variables read below
        // come from the one row that ended the page.
        auto view = TencentOAuthView::create("about:blank", sharer);
        // Returns whether the web view should load the address. Only the verifier page on the
        // authorise path and host, carrying checkType=verifycode, is stopped.
        EXPECT_EQ(view->webViewShouldStartLoadWithRequest(*view->webView(), platform::ui::WebRequest{c.address},
                                                          platform::ui::UIWebViewNavigationTypeLinkClicked),
                  c.loads);
        EXPECT_EQ(view->title(), kTencentOAuthViewTitle);
        // The delegate is cleared exactly when the page is ended, and kept otherwise.
        EXPECT_EQ(view->delegate() == nullptr, !c.loads);
    }
    ASSERT_TRUE(sharer->authorizeResponseQueryVars());
    // The %2B is decoded once to "+" and not treated as a space.
    EXPECT_EQ(sharer->authorizeResponseQueryVars()->get("v").str(), "1+2") << "decoded once";
    // The access leg goes on with a request token the backend never issued, and is refused.
    waitFor([&] { return outcomes.has("auth NO"); }, "the refused access leg");
    closeAll();
}

TEST_F(ShareTencentWeiboTest, PlainHttpBeyondThisMachineCarriesNoToken) {
    storeLogin();
    // Both addresses use plain http on a host beyond this machine. The sharer made after this
    // reads them.
    configurator->values["tencentWeiboApiURL"] = Value("http://open.t.qq.example/tencent");
    configurator->values["tencentWeiboOpenURL"] = Value("http://open.t.qq.example/tencent");
    auto sharer = std::dynamic_pointer_cast<ShareTencentWeibo>(sharing::Sharer::create("ShareTencentWeibo"));
    // With no usable address, neither the request-token address nor the authorise address is
    // formed.
    EXPECT_FALSE(sharer->requestURL());
    EXPECT_FALSE(sharer->authorizeURL());
    sharer->setItem(ShareItem::text(std::string("不走明文")));
    sharer->setStatus(std::string("不走明文"));
    sharer->setShareDelegate(nullptr);
    ASSERT_TRUE(sharer->isAuthorized());
    // send still starts the post. The refusal arrives as a failure with its own error code,
    // without anything being sent.
    ASSERT_TRUE(sharer->send());
    waitFor([&] { return outcomes.has("failed"); }, "the refusal");
    EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "failed"}));
    ASSERT_TRUE(outcomes.lastError);
    EXPECT_EQ(outcomes.lastError->code(), kServiceInsecureTransportError);
}

TEST_F(ShareTencentWeiboTest, LogoutTakesTheTokenAndTheAuthoriseHostsCookiesAndTheNextShareLogsIn) {
    // The logout is run both with and without stored user information.
    for (const bool withUserInfo : {true, false}) {
        SCOPED_TRACE(withUserInfo ? "with user information" : "without");
        storeLogin();
        auto& defaults = *platform::UserDefaults::standardUserDefaults();
        if (withUserInfo) defaults.setObject(kShareTencentWeiboUserInfo, Value("someone"));
        auto& jar = platform::net::HttpCookieStorage::shared();
        const auto authorizeHost = platform::net::Url::parse(origin + "/tencent/cgi-bin/authorize");
        const auto elsewhere = platform::net::Url::parse("http://news.example.org/");
        // One cookie is placed on the authorise host, which logout should remove. The cookie on
        // the unrelated host should stay.
        jar.setCookie(platform::net::HttpCookie::make(
            {.name = "qq", .value = "1", .domain = authorizeHost->host().value_or("")}));
        jar.setCookie(platform::net::HttpCookie::make({.name = "kept", .value = "1", .domain = "news.example.org"}));

        ShareCenter::logoutOfService("ShareTencentWeibo");
        EXPECT_FALSE(defaults.objectForKey(kShareTencentWeiboUserInfo).present());
        EXPECT_FALSE(ShareCenter::getAuthValueForKey("accessKey", "ShareTencentWeibo"));
        // All cookies for the authorise address are gone, while the other host's single cookie
        // stays.
        EXPECT_TRUE(jar.cookiesForUrl(*authorizeHost).empty());
        EXPECT_EQ(jar.cookiesForUrl(*elsewhere).size(), 1u);

        markRequests();
        (void)sharing::Sharer::shareItem("ShareTencentWeibo", ShareItem::text(std::string("再来")));
        waitFor([&] { return shownPage() != nullptr; }, "the authorise page");
        // A new request token means the next share starts a fresh login rather than reusing
        // anything.
        EXPECT_EQ(requestsTo("/tencent/cgi-bin/request_token"), 1u);
        closeAll();
        // The jar is emptied so the second pass starts with only the cookies it sets itself.
        jar.removeAll();
    }
}

}  // namespace
}  // namespace sns::services::tencent
