// The settings row that binds an outside account: the microblog account through the fixture
// provider's consent page and back out (the provider's cookies alone deleted, and counted, not
// shown, in the log), the sharer accounts bound only by a successful authorisation of their
// own class, the Tencent row bound by a real login against the fixture backend, and a row
// whose sharer nobody registered.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/network/HttpCookie.h"
#include "platform/network/HttpCookieStorage.h"
#include "platform/reachability/NetworkReachability.h"
#include "platform/reachability/ScriptedReachabilitySource.h"
#include "platform/security/Keychain.h"
#include "platform/security/MemoryKeychainForTesting.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/WebResourceLoader.h"
#include "src/app/account/BindingCell.h"
#include "src/app/account/SettingRootViewController.h"
#include "src/app/core/SinaAppCredentials.h"
#include "src/common/ext/HttpWebResourceLoader.h"
#include "src/common/ext/TableView.h"
#include "src/sns/clients/sina/SinaAuthorize.h"
#include "src/sns/clients/sina/SinaAuthorizeWebView.h"
#include "src/sns/services/ServiceSharers.h"
#include "src/sns/services/tencent/TencentOAuthView.h"
#include "src/sns/sharing/builtin/FrameworkSharers.h"
#include "src/sns/sharing/lifecycle/DefaultShareConfigurator.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "tests/src/app/FixtureBackendProcess.h"
#include "tests/src/app/account/AccountScreensFixture.h"
#include "tests/src/sns/sharing/SharingFixture.h"
#include "tests/src/sns/sharing/TestSharer.h"
#include "tools/fixture-backend/TencentRoutes.h"

namespace app::account {
namespace {

using platform::ui::Automation;
using platform::ui::NSIndexPath;
using sns::sharing::test::ScopedTestSharerClass;

// Adds web loading and an empty cookie jar to the account screens fixture; the binding rows are
// read from section 1 of a freshly opened settings screen.
class BindingCellTest : public test::AccountScreensFixture {
protected:
    // The HTTP web loader is installed after the base setup has made the window, and the
    // process-wide jar is emptied so the unbind check sees only the two cookies the test sets
    // itself.
    void SetUp() override {
        AccountScreensFixture::SetUp();
        common::http::HttpWebResourceLoader::install();
        platform::net::HttpCookieStorage::shared().removeAll();
    }
    // The loaders, the web pages and the cookies go first; the base TearDown after them dismisses
    // the presented screen and resets the window.
    void TearDown() override {
        platform::ui::WebResourceLoading::removeAllLoadersForTesting();
        platform::ui::UIWebView::clearPagesForTesting();
        platform::net::HttpCookieStorage::shared().removeAll();
        AccountScreensFixture::TearDown();
    }

    // Asks the table for the cell on every call instead of keeping one, because the table reloads
    // when the consent page goes. In the tests below row 0 is the microblog row, row 1 the
    // ShareTencentWeibo row and row 2 the 人人网 row; a missing cell or a cell of another class gives
    // null.
    std::shared_ptr<BindingCell> row(const std::shared_ptr<SettingRootViewController>& s, int type) {
        return std::dynamic_pointer_cast<BindingCell>(
            s->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(type, 1)));
    }
    // An empty string when the button has no normal title and "<no button>" when the accessory is
    // some other view, so a failed expectation shows which case it met.
    static std::string buttonTitle(const std::shared_ptr<BindingCell>& cell) {
        auto button = std::dynamic_pointer_cast<platform::ui::UIButton>(cell->accessoryView());
        return button ? button->titleForState(platform::ui::UIControlStateNormal).value_or("") : "<no button>";
    }
    // Pumps the pending work once after presenting, so the table has built its cells before row()
    // asks for them.
    std::shared_ptr<SettingRootViewController> open() {
        auto screen = present(SettingRootViewController::create());
        tvapp::test::pumpPending();
        return screen;
    }
};

TEST_F(BindingCellTest, TheMicroblogAccountBindsThroughTheProviderAndUnbindsWithItsCookiesOnly) {
    auto s = open();
    auto cell = row(s, 0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textLabel()->text(), "新浪微博");
    EXPECT_TRUE(cell->imageView()->image());
    EXPECT_EQ(buttonTitle(cell), "Binding");

    // A tap while unbound starts the authorisation; the test reaches the consent page's web view
    // through the cell's sinaEngine right after the tap.
    ASSERT_TRUE(Automation::tapView(cell->accessoryView()));
    auto page = cell->sinaEngine()->authorize()->webView()->webView();
    // Both parts are needed: before its first load starts the view is not loading either, but it
    // has no page URL yet.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !page->isLoading() && !page->pageURL().empty(); }))
        << "the consent page";
    // The consent is given by tapping the page's 授权 link; a failing tap prints the whole screen to
    // show what the page held instead.
    ASSERT_TRUE(page->tapLinkWithText("授权")) << Automation::dumpScreen();
    // The table is read again when the page goes: the row may show another cell now.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return row(s, 0)->binding(); })) << "bound";
    cell = row(s, 0);
    EXPECT_EQ(buttonTitle(cell), "Logout");
    EXPECT_EQ(boxText(s->indicatorView()), "Binding successfull");
    // Binding stores the access token; SinaStoredAccessToken reads it back here, and the logout
    // below must clear it again.
    EXPECT_TRUE(core::SinaStoredAccessToken());

    // Two cookies: one on the provider's host and path, which the logout must delete, and one on
    // another domain, which must survive it.
    auto& jar = platform::net::HttpCookieStorage::shared();
    jar.setCookie(platform::net::HttpCookie::make(
        {.name = "provider", .value = "secret-session-9", .domain = "127.0.0.1", .path = "/sina"}));
    jar.setCookie(platform::net::HttpCookie::make({.name = "kept", .value = "1", .domain = "news.example.org"}));
    // The capture starts here, so the log checks below see only the logout's lines and not the
    // bind's.
    platform::LogCapture logs;
    // The same accessory button, on the re-fetched cell and now titled Logout, unbinds.
    ASSERT_TRUE(Automation::tapView(cell->accessoryView()));
    tvapp::test::pumpPending();

    EXPECT_FALSE(cell->binding());
    EXPECT_EQ(buttonTitle(cell), "Binding");
    EXPECT_EQ(boxText(s->indicatorView()), "Logout success");
    EXPECT_FALSE(core::SinaStoredAccessToken()) << "no keychain items";
    ASSERT_EQ(jar.cookies().size(), 1u);
    EXPECT_EQ(jar.cookies().front()->name(), "kept") << "another host's cookie stays";
    EXPECT_TRUE(logs.contains("cookies:2")) << logs.joined();
    EXPECT_TRUE(logs.contains("cookies1:1")) << logs.joined();
    EXPECT_FALSE(logs.contains("secret-session-9")) << "counts, never cookies";
}

// Sharer rows need the sharing configuration, a keychain, reachability and the registered sharers;
// each is process-wide, so SetUp installs them and TearDown puts them back.
class BindingCellSharerTest : public BindingCellTest {
protected:
    // The configuration is reset first so the shared instance comes from the default configurator
    // made here, not from one a previous test left.
    void SetUp() override {
        BindingCellTest::SetUp();
        sns::sharing::ShareConfiguration::resetForTesting();
        sns::sharing::ShareConfiguration::sharedInstanceWithConfigurator(
            sns::sharing::DefaultShareConfigurator::create());
        platform::security::Keychain::setStorageForTesting(keychain);
        // The scripted source reports reachable by default and is made the process's current
        // source.
        network->setDefaultFlags(platform::reachability::kFlagReachable);
        platform::reachability::ReachabilitySource::setCurrent(network);
        sns::sharing::registerFrameworkSharers();
        sns::services::registerServiceSharers();
    }
    // The base TearDown runs first, while the in-memory keychain and the scripted network are
    // still installed, so the screens close against the same storage and network source they
    // opened with; only then are the globals cleared.
    void TearDown() override {
        BindingCellTest::TearDown();
        platform::reachability::ReachabilitySource::setCurrent(nullptr);
        platform::security::Keychain::setStorageForTesting(nullptr);
        sns::sharing::ShareCenter::resetForTesting();
        sns::sharing::ShareConfiguration::resetForTesting();
    }
    // Posts kShareAuthDidFinish with the sharer as the object. An absent value posts no user info
    // at all, which is the "no user info" case, rather than a dictionary holding an empty success.
    static void postAuthorisation(const sns::sharing::SharerRef& sharer, platform::Value success) {
        platform::DictRef info = success.present() ? platform::Dictionary::of({{"success", success}}) : nullptr;
        platform::NotificationCenter::defaultCenter().post(sns::sharing::kShareAuthDidFinish, sharer, info);
    }

    // A new keychain and network source per test, since gtest builds a fresh fixture object for
    // each test.
    std::shared_ptr<platform::security::MemoryKeychainForTesting> keychain =
        std::make_shared<platform::security::MemoryKeychainForTesting>();
    std::shared_ptr<platform::reachability::ScriptedReachabilitySource> network =
        platform::reachability::ScriptedReachabilitySource::create();
};

TEST_F(BindingCellSharerTest, ASharerAccountBindsOnlyOnASuccessfulAuthorisationOfItsOwnClass) {
    // Test sharer classes under both names for the rest of this test; tencent->calls records what
    // the cell calls on its class.
    ScopedTestSharerClass tencent("ShareTencentWeibo");
    ScopedTestSharerClass renren("ShareRenRen");
    // Only the first case binds: the row's own class posting success true. In "another account's
    // class" a ShareRenRen sharer posts success true and row 1 must stay unbound, so the row has
    // to tell the poster's class apart.
    const struct {
        const char* name;
        const char* poster;
        platform::Value success;
        bool bound;
    } cases[] = {
        {"its own class, success", "ShareTencentWeibo", platform::Value(true), true},
        {"its own class, failure", "ShareTencentWeibo", platform::Value(false), false},
        {"its own class, no user info", "ShareTencentWeibo", platform::Value(), false},
        {"another account's class", "ShareRenRen", platform::Value(true), false},
    };
    auto s = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = row(s, 1);
        ASSERT_TRUE(cell);
        // Each case starts unbound, so a bind left by an earlier case cannot make a later one
        // pass.
        cell->setBinding(false);
        postAuthorisation(sns::sharing::Sharer::create(c.poster), c.success);
        // Read right after the post with no pump: the notification must change the row
        // synchronously.
        EXPECT_EQ(cell->binding(), c.bound);
        EXPECT_EQ(buttonTitle(cell), c.bound ? "Logout" : "Binding");
    }

    // Bound by a stored login; the button logs the service out.
    ASSERT_TRUE(sns::sharing::ShareCenter::setAuthValue(platform::Secret("pw"), "password", "ShareTencentWeibo"));
    // With a password now stored for ShareTencentWeibo, setting the account type again must make
    // the row read bound.
    auto cell = row(s, 1);
    cell->setAccountType(1);
    ASSERT_TRUE(cell->binding());
    // Tapping while bound logs the service out, which removes the stored password as well.
    ASSERT_TRUE(Automation::tapView(cell->accessoryView()));
    EXPECT_FALSE(cell->binding());
    EXPECT_FALSE(sns::sharing::ShareCenter::getAuthValueForKey("password", "ShareTencentWeibo"));

    // Unbound, the button starts the service's own authorisation.
    ASSERT_TRUE(Automation::tapView(cell->accessoryView()));
    // The last call on the test class shows the unbound cell asked it to prompt for authorisation.
    EXPECT_EQ(tencent->calls.back(), "promptAuthorization");
}

// The real Tencent sharer against the fixture backend program's Tencent routes on this machine.
class BindingCellTencentTest : public BindingCellSharerTest {
protected:
    // Replaces the default configuration with one whose ShareTencentWeibo keys and URLs point at
    // this fixture's own backend process under /tencent; the reset is needed because the base
    // SetUp already made a shared instance. The callback URL is the text "null".
    void SetUp() override {
        BindingCellSharerTest::SetUp();
        auto configurator = sns::sharing::test::SettableConfigurator::create();
        const std::string tencent = backend.origin() + "/tencent";
        configurator->values["tencentWeiboConsumerKey"] = platform::Value(tools::fixture::kTencentConsumerKey);
        configurator->values["tencentWeiboConsumerSecret"] = platform::Value(tools::fixture::kTencentConsumerSecret);
        configurator->values["tencentWeiboCallbackUrl"] = platform::Value("null");
        configurator->values["tencentWeiboOpenURL"] = platform::Value(tencent);
        configurator->values["tencentWeiboApiURL"] = platform::Value(tencent);
        sns::sharing::ShareConfiguration::resetForTesting();
        sns::sharing::ShareConfiguration::sharedInstanceWithConfigurator(configurator);
    }
    // The helper's current view is either the OAuth view itself or a navigation controller holding
    // it on top; anything else gives null.
    static std::shared_ptr<sns::services::tencent::TencentOAuthView> shownPage() {
        auto shown = sns::sharing::ShareCenter::currentHelper()->currentView();
        auto nav = std::dynamic_pointer_cast<platform::ui::UINavigationController>(shown);
        return std::dynamic_pointer_cast<sns::services::tencent::TencentOAuthView>(nav ? nav->topViewController()
                                                                                       : shown);
    }

    // This member hides the base fixture's backend() inside this class, so backend.origin() in
    // SetUp is this process's. Members are built before SetUp runs, so the process and the log
    // capture exist from the fixture's start.
    tvapp::test::FixtureBackendProcess backend;
    platform::LogCapture logs;
};

TEST_F(BindingCellTencentTest, TheRowReadsBoundAfterALoginThroughTheAuthorisePage) {
    auto s = open();
    auto cell = row(s, 1);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textLabel()->text(), "腾讯微博");
    ASSERT_FALSE(cell->binding());
    ASSERT_TRUE(Automation::tapView(cell->accessoryView()));

    std::shared_ptr<platform::ui::UIWebView> page;
    // Sets page on every poll so the test holds it once the HTML arrives; the view, and then its
    // web view, may not exist during the first polls.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] {
        auto view = shownPage();
        page = view ? view->webView() : nullptr;
        return page && !page->isLoading() && !page->pageHTML().empty();
    })) << "the authorise page";
    ASSERT_TRUE(page->tapLinkWithText("授权")) << page->pageHTML();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return row(s, 1)->binding(); })) << "bound";
    EXPECT_EQ(buttonTitle(row(s, 1)), "Logout");
    // A new sharer of the class reads authorised, so the login is kept in storage, not only in the
    // cell.
    EXPECT_TRUE(sns::sharing::Sharer::create("ShareTencentWeibo")->isAuthorized());
    const auto key = sns::sharing::ShareCenter::getAuthValueForKey("accessKey", "ShareTencentWeibo");
    const auto secret = sns::sharing::ShareCenter::getAuthValueForKey("accessSecret", "ShareTencentWeibo");
    ASSERT_TRUE(key && secret);
    // The stored key and secret are revealed only to search the captured log for them; neither
    // they nor the consumer secret may appear in it.
    EXPECT_FALSE(logs.contains(key->reveal())) << "the token in the log";
    EXPECT_FALSE(logs.contains(secret->reveal())) << "the token's secret in the log";
    EXPECT_FALSE(logs.contains(tools::fixture::kTencentConsumerSecret));
}

// No ScopedTestSharerClass for ShareRenRen exists before the tap, so row 2 has no sharer class
// behind it.
TEST_F(BindingCellSharerTest, ARowWhoseSharerNobodyRegisteredReadsUnboundAndItsButtonDoesNothing) {
    auto s = open();
    auto cell = row(s, 2);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textLabel()->text(), "人人网");
    EXPECT_FALSE(cell->binding());
    ASSERT_TRUE(Automation::tapView(cell->accessoryView()));
    tvapp::test::pumpPending();
    EXPECT_FALSE(cell->binding());
    EXPECT_EQ(front(), s) << "nothing shown";

    // A destroyed cell hears nothing more.
    ScopedTestSharerClass renren("ShareRenRen");
    // The temporary is the only strong reference, so the cell is destroyed before the weak pointer
    // is checked; the post afterwards must reach nothing the cell left behind, and the test passes
    // by returning without fault.
    std::weak_ptr<BindingCell> gone = BindingCell::create();
    EXPECT_TRUE(gone.expired());
    postAuthorisation(sns::sharing::Sharer::create("ShareRenRen"), platform::Value(true));
}

}  // namespace
}  // namespace app::account
