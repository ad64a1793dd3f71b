// The engine against the fixture provider, on the virtual clock: the keychain items a log-in
// leaves (and nothing else), other engines seeing them after a refresh, expiry by the clock
// removing them before the delegate hears, log-out, the calls (a picture as multipart "pic"),
// a log-in that cannot be stored whole, and the stored expiry read as a decimal prefix.
#include "src/sns/clients/sina/SinaEngine.h"

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/security/Keychain.h"
#include "platform/security/MemoryKeychainForTesting.h"
#include "platform/ui/UIImage.h"
#include "src/sns/clients/sina/KeychainUtils.h"
#include "src/sns/clients/sina/SinaTokenStore.h"
#include "src/sns/sharing/oauth/StringAdditions.h"
#include "tests/src/sns/clients/sina/SinaFixture.h"
#include "tests/support/VirtualClock.h"
#include "tools/fixture-backend/FixturePictures.h"

namespace {

using platform::Value;
using platform::security::Keychain;
using platform::security::KeychainItem;
using sns::clients::sina::SinaEngine;
using sns::clients::sina::SinaTokenStore;
namespace fixture = tools::fixture;

// All items the engine stores sit under this service and carry it as their label; the engine's URL
// scheme is the same text without the trailing suffix.
constexpr const char* kService = "SINA_7081562349_WeiBoServiceName";

// The stored items: "account=text" in the order added, with their labels checked.
std::vector<std::string> storedItems() {
    // The query names only the service, so items of every account under it are listed; the status
    // is ignored, and if nothing is found the list stays empty.
    std::vector<KeychainItem> items;
    (void)Keychain::findAll(platform::security::KeychainQuery{kService, std::nullopt, std::nullopt}, items);
    std::vector<std::string> out;
    for (const auto& item : items) {
        EXPECT_EQ(item.label.value_or(""), kService);
        out.push_back(item.account + "=" + (item.data ? item.data->reveal() : "<none>"));
    }
    return out;
}

// Records each delegate callback as one line of text, so a test can compare the whole sequence and
// order of what the engine reported.
class Heard : public platform::Object, public sns::clients::sina::SinaEngineDelegate {
public:
    void engineAlreadyLoggedIn(SinaEngine&) override { events.push_back("already"); }
    void engineDidLogIn(SinaEngine&) override { events.push_back("in"); }
    void engineDidFailToLogInWithError(SinaEngine&, const platform::ErrorRef& e) override {
        events.push_back("fail " + e->domain() + " " + std::to_string(e->code()));
    }
    void engineDidLogOut(SinaEngine&) override { events.push_back("out"); }
    void engineNotAuthorized(SinaEngine&) override { events.push_back("not authorized"); }
    void engineAuthorizeExpired(SinaEngine&) override {
        // Counting the stored items at the moment of the notice lets a test prove the items were
        // removed before the delegate was told.
        events.push_back("expired, items left: " + std::to_string(storedItems().size()));
    }
    void engineRequestDidFailWithError(SinaEngine&, const platform::ErrorRef& e) override {
        events.push_back("request failed " + std::to_string(e->code()));
    }
    void engineRequestDidSucceedWithResult(SinaEngine&, const Value& result) override {
        events.push_back("result " + result["text"].str());
    }
    // Every engine made by the fixture shares this one delegate, so events from several engines
    // land in the same list.
    std::vector<std::string> events;
};

class SinaEngineTest : public sns::clients::sina::test::SinaFixture {
protected:
    // The redirect is set explicitly after creation, so tests that want the default must clear it
    // with an empty string.
    std::shared_ptr<SinaEngine> engine() {
        auto e =
            SinaEngine::create(fixture::kSinaAppKey, platform::Secret(fixture::kSinaAppSecret), apiBase(), redirect());
        e->setRedirectURI(redirect());
        e->setRootViewController(root);
        e->setDelegate(heard);
        return e;
    }
    // Logs in with the password grant and waits for the outcome.
    void logIn(const std::shared_ptr<SinaEngine>& e) {
        const size_t before = heard->events.size();
        e->logInUsingUserID(fixture::kSinaUserName, platform::Secret(fixture::kSinaPassword));
        // Any new event ends the wait, failure included, so callers check which event arrived.
        waitFor([&] { return heard->events.size() > before; }, "the log-in");
    }
    void waitForEvents(size_t n) {
        waitFor([&] { return heard->events.size() >= n; }, "the engine's delegate");
    }

    // The virtual clock starts at this time, so a stored expiry equals this value plus the token's
    // lifetime in seconds.
    tvapp::test::VirtualClock clock{1700000000.0};
    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
};

TEST_F(SinaEngineTest, ALogInLeavesTheThreeItemsAndOtherEnginesSeeItAfterRefresh) {
    auto first = engine();
    auto second = engine();
    EXPECT_FALSE(first->isLoggedIn());
    logIn(first);
    EXPECT_EQ(heard->events, std::vector<std::string>{"in"});
    ASSERT_TRUE(first->accessToken());
    const std::string token = first->accessToken()->reveal();
    // The three items are added in this order, and the expiry is written with six decimal places.
    EXPECT_EQ(storedItems(), (std::vector<std::string>{"WeiBoUserID=1404376560", "WeiBoAccessToken=" + token,
                                                       "WeiBoExpireTime=1857679999.000000"}));
    EXPECT_EQ(first->urlSchemeString(), "SINA_7081562349");
    EXPECT_TRUE(first->isLoggedIn());
    // The second engine was created before the log-in and keeps its own state until refresh reads
    // the keychain again.
    EXPECT_FALSE(second->isLoggedIn());
    second->refresh();
    EXPECT_TRUE(second->isLoggedIn());
    EXPECT_EQ(second->userID(), std::optional<std::string>(fixture::kSinaUserId));
    EXPECT_EQ(second->expireTime(), 1700000000.0 + fixture::kSinaTokenLifetime);
    // The token store reads the same items by app key, so it agrees with the engine.
    EXPECT_EQ(SinaTokenStore::read(fixture::kSinaAppKey).accessToken->reveal(), token);
}

TEST_F(SinaEngineTest, ALifetimeOfZeroExpiresASecondLaterAndTheItemsGoFirst) {
    // The provider is made to hand out a lifetime of zero, so the token expires at the very second
    // it was issued.
    plan("/oauth2/access_token", R"({"access_token":"2.00TvZero","uid":"1404376560","expires_in":0})");
    auto e = engine();
    logIn(e);
    // Being logged in only checks for a stored token; expiry is tested when a call is made.
    EXPECT_TRUE(e->isLoggedIn()) << "the clock is not looked at";
    clock.advance(1);
    EXPECT_TRUE(e->isLoggedIn());
    // Sending is what checks the expiry; the items are removed before the delegate hears, and no
    // request goes out.
    e->sendWeiBoWithText("第一条", nullptr);
    EXPECT_EQ(heard->events, (std::vector<std::string>{"in", "expired, items left: 0"}));
    EXPECT_FALSE(e->isLoggedIn());
    EXPECT_TRUE(storedItems().empty());
    EXPECT_FALSE(lastForm("/2/statuses/update.json")) << "nothing was sent";
}

// The token is good through the second it expires at, and expired only after it.
TEST_F(SinaEngineTest, ATokenExpiresOnlyAfterItsExpirySecond) {
    const struct {
        double after;  // seconds after the expiry
        bool expired;
    } cases[] = {{-1, false}, {0, false}, {0.5, true}, {1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        // The plan is set on every pass because each pass logs in afresh while the clock keeps
        // moving forward.
        plan("/oauth2/access_token", R"({"access_token":"2.00TvMinute","uid":"1404376560","expires_in":60})");
        auto e = engine();
        logIn(e);
        ASSERT_TRUE(e->isLoggedIn());
        ASSERT_EQ(e->expireTime(), clock.now() + 60);
        clock.advance(60 + c.after);
        EXPECT_EQ(e->isAuthorizeExpired(), c.expired);
        // Checking expiry also removes the three items when the token is expired.
        EXPECT_EQ(storedItems().size(), c.expired ? 0u : 3u);
        // Logging out at the end of each pass keeps the next pass from finding leftover items.
        e->logOut();
    }
}

TEST_F(SinaEngineTest, LogOutLeavesNoToken) {
    auto e = engine();
    logIn(e);
    e->logOut();
    EXPECT_EQ(heard->events, (std::vector<std::string>{"in", "out"}));
    EXPECT_TRUE(storedItems().empty());
    EXPECT_FALSE(e->accessToken());
    EXPECT_FALSE(SinaTokenStore::read(fixture::kSinaAppKey).accessToken);
    // No wait is needed here: with no token the engine reports "not authorized" without making a
    // request.
    e->sendWeiBoWithText("还在吗", nullptr);
    EXPECT_EQ(heard->events.back(), "not authorized");
}

TEST_F(SinaEngineTest, CallsCarryTheTokenAndAPictureGoesAsMultipartPic) {
    auto e = engine();
    logIn(e);
    // The image is a 2×2 RGB PNG: twelve bytes, three per pixel, each set to 128.
    e->sendWeiBoWithText("今晚的节目", platform::ui::UIImage::imageWithData(
                                           fixture::writeRgbPng({2, 2, std::vector<uint8_t>(12, 128)})));
    waitForEvents(2);
    EXPECT_EQ(heard->events.back(), "result 今晚的节目");
    const platform::DictRef upload = lastForm("/2/statuses/upload.json");
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->get("status").str(), "今晚的节目");
    EXPECT_EQ(upload->get("pic").str().rfind("<file file.png, ", 0), 0u) << upload->get("pic").str();
    EXPECT_EQ(upload->get("access_token").str(), e->accessToken()->reveal());

    e->sendWeiBoWithText("没有图", nullptr);
    waitForEvents(3);
    EXPECT_EQ(heard->events.back(), "result 没有图");
    // The same text twice: the provider's error reaches the delegate.
    e->sendWeiBoWithText("没有图", nullptr);
    waitForEvents(4);
    EXPECT_EQ(heard->events.back(), "request failed 100");
}

TEST_F(SinaEngineTest, LoggingInWhenLoggedIn) {
    for (const bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "not exclusive");
        heard->events.clear();
        auto e = engine();
        logIn(e);
        e->setIsUserExclusive(exclusive);
        // A second log-in always reports "already"; the exclusive flag decides only whether the
        // page is still presented.
        e->logIn();
        EXPECT_EQ(heard->events, (std::vector<std::string>{"in", "already"}));
        EXPECT_EQ(root->presentedViewController() != nullptr, !exclusive) << "the page opens all the same";
        if (root->presentedViewController()) root->dismissViewControllerAnimated(false);
        // The dismissal is allowed to finish before logging out, so the next pass starts with
        // nothing presented.
        tvapp::test::pumpPending();
        e->logOut();
    }
}

// An engine with no redirect address of its own names the default; a set one wins. Both the
// page and the token request carry it.
TEST_F(SinaEngineTest, AGrantNamesTheDefaultRedirectAddressWhenNoneIsSet) {
    const std::string own = origin() + "/elsewhere/callback";
    for (const std::string& set : {std::string(), own}) {
        SCOPED_TRACE(set.empty() ? "none set" : "one set");
        auto e = engine();
        e->setRedirectURI(set);
        // An empty setting falls back to the default, which stays the fixture's redirect whichever
        // value was set.
        const std::string expected = set.empty() ? redirect() : own;
        EXPECT_EQ(e->defaultRedirectURI(), redirect());
        logIn(e);
        const platform::DictRef form = lastForm("/oauth2/access_token");
        ASSERT_TRUE(form);
        EXPECT_EQ(form->get("redirect_uri").str(), expected);
        e->logOut();

        // After logging out, logIn presents the page, so its request URL can be checked for the
        // URL-encoded redirect.
        e->logIn();
        ASSERT_TRUE(e->authorize());
        EXPECT_EQ(e->authorize()->redirectURI(), expected);
        const std::string page = e->authorize()->webView()->webView()->request().url;
        EXPECT_NE(page.find("redirect_uri=" + sns::sharing::oauth::URLEncodedString(expected)), std::string::npos)
            << page;
        root->dismissViewControllerAnimated(false);
        tvapp::test::pumpPending();
    }
}

// A keychain that fails the change that would add one account's item.
class FailingKeychain final : public platform::security::KeychainStorage {
public:
    explicit FailingKeychain(std::string failingAccount) : failing_(std::move(failingAccount)) {}
    platform::security::KeychainStatus read(std::vector<KeychainItem>& items) override { return inner_.read(items); }
    // The wrapped change is applied to the inner memory keychain, but a change that grew the list
    // and added the named account last is reported as an I/O error even though it succeeded.
    platform::security::KeychainStatus modify(const Change& change) override {
        return inner_.modify([&](std::vector<KeychainItem>& items) {
            const size_t before = items.size();
            const platform::security::KeychainStatus status = change(items);
            if (status == platform::security::kKeychainSuccess && items.size() > before &&
                items.back().account == failing_)
                return platform::security::kKeychainIOError;
            return status;
        });
    }

private:
    std::string failing_;
    platform::security::MemoryKeychainForTesting inner_;
};

TEST_F(SinaEngineTest, ALogInThatCannotBeStoredWholeLeavesNothing) {
    // The expiry item is the last of the three a log-in adds, so the two earlier ones are written
    // before the failure; the test then requires that none of them remain.
    Keychain::setStorageForTesting(std::make_shared<FailingKeychain>(sns::clients::sina::kSinaExpireTimeAccount));
    auto e = engine();
    logIn(e);
    // The keychain error reaches the delegate as a failed log-in with the helper's error domain
    // and code.
    EXPECT_EQ(heard->events, std::vector<std::string>{"fail KeychainUtilsErrorDomain -36"});
    EXPECT_TRUE(storedItems().empty());
    EXPECT_FALSE(e->isLoggedIn());
    // A fresh engine reads the keychain, so it shows that nothing was left behind for other
    // engines.
    auto other = engine();
    EXPECT_FALSE(other->isLoggedIn());
    // The failing storage is handed back so later tests use the ordinary one.
    Keychain::setStorageForTesting(nullptr);
}

TEST_F(SinaEngineTest, TheStoredExpiryIsReadAsADecimalPrefix) {
    const struct {
        const char* text;
        double expiry;
        bool loggedIn;
    } cases[] = {
        {"1700003600.500000", 1700003600.5, true},
        {"1700003600abc", 1700003600, true},
        {"  42", 42, true},
        {"soon", 0, false},
        {"", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        using sns::clients::sina::KeychainUtils;
        ASSERT_TRUE(KeychainUtils::storeUsername("WeiBoUserID", platform::Secret("1"), kService, true));
        ASSERT_TRUE(KeychainUtils::storeUsername("WeiBoAccessToken", platform::Secret("2.00TvT"), kService, true));
        (void)KeychainUtils::deleteItemForUsername("WeiBoExpireTime", kService);
        if (*c.text)
            ASSERT_TRUE(KeychainUtils::storeUsername("WeiBoExpireTime", platform::Secret(c.text), kService, true));
        // A new engine is created for each case so it reads the items just stored.
        auto e = engine();
        EXPECT_EQ(e->expireTime(), c.expiry);
        EXPECT_EQ(e->isLoggedIn(), c.loggedIn);
    }
}

}  // namespace
