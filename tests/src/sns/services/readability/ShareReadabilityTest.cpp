// The reading-list sharer against a loopback peer that verifies every signature: the xAuth
// login through its form (the password a Secret that only the access leg's body carries), a
// refused login showing the service's text and keeping the form, the Favorite and Archive
// switches going in the same bookmark request and kept per sharer, 202 finishing, the
// service's messages shown, and "unauthenticated" logging in again with the send pending.
// No log line holds the password, a token or a secret.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UISwitch.h"
#include "src/sns/services/readability/ShareReadability.h"
#include "tests/src/sns/services/ServiceSharerFixture.h"
#include "tests/src/sns/sharing/SharerOutcomes.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/providers/ReadabilityTestProvider.h"

namespace sns::services::readability {
namespace {

using sharing::ShareCenter;
using sharing::ShareFormController;
using sharing::ShareItem;
using sharing::test::SharerOutcomes;

// The query's "&" must survive: the bookmark's url field is compared with this string unchanged.
const char* const kLink = "http://127.0.0.1/news/7?a=1&b=2";

class ShareReadabilityTest : public test::ServiceSharerFixture {
protected:
    // Each test starts with the sharer pointed at the loopback peer and its consumer pair.
    void SetUp() override {
        ServiceSharerFixture::SetUp();
        configurator->values["readabilityURL"] = platform::Value(service.baseUrl());
        configurator->values["readabilityConsumerKey"] = platform::Value(service.consumerKey());
        configurator->values["readabilitySecret"] = platform::Value(service.consumerSecret());
        canaries = &service.peer().canaries();
    }
    // Stores a token the peer issued, so the sharer is authorised and goes straight to the
    // bookmark form.
    void storeLogin() { storeAccessToken("ShareReadability", service.issueAccessToken()); }
    std::shared_ptr<ShareFormController> shownForm() const { return shownOnSharer<ShareFormController>(); }
    // Waits until a form other than `previous` is up (the sharer comes back after a login).
    std::shared_ptr<ShareFormController> nextForm(const std::shared_ptr<ShareFormController>& previous) {
        EXPECT_TRUE(tvapp::test::pumpUntil([&] {
            // Each poll moves the fixture's clock 0.05 s so timed steps can fire. The pointer
            // comparison means the form already up does not count as the next one.
            clock.advance(0.05);
            return shownForm() && shownForm() != previous;
        }));
        return shownForm();
    }
    // Cell 0 takes the username and cell 1 the password; the right bar button submits.
    void logIn(ShareFormController& login, const std::string& password) {
        ASSERT_TRUE(platform::ui::Automation::typeText(cell(login, 0)->textField(), service.username()));
        ASSERT_TRUE(platform::ui::Automation::typeText(cell(login, 1)->textField(), password));
        ASSERT_TRUE(login.navigationItem()->rightBarButtonItem()->sendAction());
    }
    // Sets the bookmark form's switches and taps Done.
    static void bookmark(ShareFormController& form, bool favorite, bool archive) {
        // Cell 0 is Favorite and cell 1 Archive, as the first test checks by their labels.
        cell(form, 0)->toggle()->setOn(favorite);
        cell(form, 1)->toggle()->setOn(archive);
        ASSERT_TRUE(form.navigationItem()->rightBarButtonItem()->sendAction());
    }
    static sharing::ShareItemRef link() { return ShareItem::URL(platform::net::Url::parse(kLink), "t"); }

    tvapp::test::ReadabilityTestProvider service;
};

TEST_F(ShareReadabilityTest, AnXAuthLoginThenTheBookmarkWithItsSwitches) {
    SharerOutcomes outcomes;
    auto sharer = sharing::Sharer::shareItem("ShareReadability", link());
    auto login = shownForm();
    ASSERT_TRUE(login) << "xAuth is on by default: the login form";
    EXPECT_EQ(sharer->authorizationFormCaption(), "Create a free account at 127.0.0.1");
    logIn(*login, service.password());
    auto form = nextForm(login);
    ASSERT_TRUE(form);
    // After the login only "auth YES" is reported; sending waits for the bookmark form's Done.
    EXPECT_EQ(outcomes.all, std::vector<std::string>{"auth YES"});
    EXPECT_EQ(cell(*form, 0)->textLabel()->text(), "Favorite");
    EXPECT_EQ(cell(*form, 1)->textLabel()->text(), "Archive");
    bookmark(*form, true, false);
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return outcomes.all.size() >= 3; }));
    EXPECT_EQ(outcomes.all, (std::vector<std::string>{"auth YES", "started", "finished"})) << "202 finishes";
    ASSERT_EQ(service.bookmarks().size(), 1u);
    EXPECT_EQ(service.bookmarks()[0],
              (std::map<std::string, std::string>{{"url", kLink}, {"favorite", "1"}, {"archive", "0"}}));
    // The streamed message is evaluated only when the expectation fails, so front() runs only on a
    // non-empty list.
    EXPECT_TRUE(service.refusals().empty()) << service.refusals().front();
}

// A wrong password shows the service's text and reports nothing. The same form stays up as both
// the shown and the pending form, and the sharer stays unauthorised.
TEST_F(ShareReadabilityTest, ARefusedLoginShowsTheServicesTextAndKeepsTheForm) {
    SharerOutcomes outcomes;
    auto sharer = sharing::Sharer::shareItem("ShareReadability", link());
    auto login = shownForm();
    ASSERT_TRUE(login);
    logIn(*login, "wrong-password");
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !alerts().empty(); }));
    EXPECT_EQ(alerts(), std::vector<std::string>{"Access Error: Invalid username or password."});
    EXPECT_TRUE(outcomes.all.empty()) << "no authorisation report: the person may try again";
    EXPECT_EQ(shownForm(), login);
    EXPECT_EQ(sharer->pendingForm(), login);
    EXPECT_FALSE(sharer->isAuthorized());
}

TEST_F(ShareReadabilityTest, TheSwitchesGoInTheSameRequestAndAreKept) {
    // All four combinations of the two switches.
    const struct { bool favorite, archive; } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.favorite) + std::to_string(c.archive));
        storeLogin();
        SharerOutcomes outcomes;
        auto sharer = sharing::Sharer::shareItem("ShareReadability", link());
        auto form = shownForm();
        ASSERT_TRUE(form);
        bookmark(*form, c.favorite, c.archive);
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return outcomes.all.size() >= 2; }));
        EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "finished"}));
        const auto sent = service.bookmarks().back();
        EXPECT_EQ(sent.at("favorite"), c.favorite ? "1" : "0");
        EXPECT_EQ(sent.at("archive"), c.archive ? "1" : "0");
        // The switch states are also kept in user defaults under the sharer's keys, so the next
        // form can start from them.
        const auto defaults = platform::UserDefaults::standardUserDefaults();
        EXPECT_EQ(defaults->boolForKey("ShareReadability_isFavorite"), c.favorite);
        EXPECT_EQ(defaults->boolForKey("ShareReadability_shouldArchive"), c.archive);
        // Dismisses the form between cases, so the next share's form is the one shownForm finds.
        if (home->presentedViewController()) home->dismissViewControllerAnimated(false);
        tvapp::test::pumpPending();
    }
}

TEST_F(ShareReadabilityTest, RefusalsShowTheServicesMessagesOrAskForANewLogin) {
    const struct {
        const char* name;
        int status;
        const char* body;
        const char* outcome;
        const char* error;  // nullptr: none; "relogin": a new login with the send pending
    } cases[] = {
        {"accepted", 202, "", "finished", nullptr},
        {"success despite the status", 409, R"({"success": 1})", "finished", nullptr},
        {"messages list", 400, R"({"success": 0, "messages": ["Invalid URL."]})", "failed", "Invalid URL."},
        {"messages by field", 409, R"({"success": 0, "messages": {"url": ["Already bookmarked."]}})", "failed",
         "Already bookmarked."},
        {"no message", 500, R"({"success": 0})", "failed", nullptr},
        {"unauthenticated", 401, R"({"success": 0, "messages": ["unauthenticated"]})", "failed", "relogin"},
        {"no text", 500, "", "failed", "relogin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeLogin();
        service.setBookmarkReply(c.status, c.body);
        SharerOutcomes outcomes;
        auto sharer =
            std::dynamic_pointer_cast<ShareReadability>(sharing::SharerClass::named("ShareReadability")->create());
        sharer->setItem(link());
        // With no share delegate set, the outcomes still reach SharerOutcomes, as the checks below
        // require.
        sharer->setShareDelegate(nullptr);
        ASSERT_TRUE(sharer->isAuthorized());
        EXPECT_TRUE(sharer->send());
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return outcomes.all.size() >= 2; }));
        EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", c.outcome}));
        // "relogin" marks the cases that leave the send pending behind a new login.
        const bool relogin = c.error && std::string(c.error) == "relogin";
        EXPECT_EQ(sharer->pendingAction(), relogin ? sharing::SharePendingSend : sharing::SharePendingNone);
        if (relogin) {
            ASSERT_TRUE(outcomes.lastError);
            EXPECT_EQ(outcomes.lastError->localizedDescription(), "Could not authenticate you. Please relogin.");
        } else if (c.error) {
            ASSERT_TRUE(outcomes.lastError);
            EXPECT_EQ(outcomes.lastError->domain(), "Readability");
            EXPECT_EQ(outcomes.lastError->code(), 2);
            EXPECT_EQ(outcomes.lastError->localizedDescription(), c.error);
        } else {
            EXPECT_FALSE(outcomes.lastError);
        }
    }
}

TEST_F(ShareReadabilityTest, AnExpiredLoginLogsInAgainAndTheBookmarkGoesAfterwards) {
    const auto [key, secret] = service.issueAccessToken();
    // Appending "x" to the issued key makes the peer answer unauthenticated while the sharer still
    // counts as authorised.
    storeAccessToken("ShareReadability", {key + "x", secret});
    SharerOutcomes outcomes;
    auto sharer = sharing::Sharer::shareItem("ShareReadability", link());
    auto form = shownForm();
    ASSERT_TRUE(form);
    bookmark(*form, false, true);
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return outcomes.all.size() >= 2; }));
    EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "failed"})) << "the peer answers unauthenticated";
    EXPECT_EQ(sharer->pendingAction(), sharing::SharePendingSend);
    // The failure alerts are cancelled so the login form can come up.
    for (const auto& alert : platform::ui::UIAlertView::visibleAlertViews())
        alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
    auto login = nextForm(form);
    ASSERT_TRUE(login) << "the login form comes up again";
    logIn(*login, service.password());
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return outcomes.all.size() >= 5; }));
    // The resend starts again before "auth YES" is reported, then finishes once the new login is
    // done.
    EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "failed", "started", "auth YES", "finished"}));
    // The rejected first attempt stored nothing; only the send after the new login added a
    // bookmark, with Archive on.
    EXPECT_EQ(service.bookmarks().size(), 1u) << "the bookmark went once, after the new login";
    EXPECT_EQ(service.bookmarks().back().at("archive"), "1");
}

TEST_F(ShareReadabilityTest, ThePasswordAndSignedCallsGoOverPlainHttpOnlyToThisMachine) {
    // A plain-http address for a host other than this machine: the login ends in an "Access Error"
    // alert with no outcome.
    configurator->values["readabilityURL"] = platform::Value("http://readability.example");
    SharerOutcomes outcomes;
    auto sharer = sharing::Sharer::shareItem("ShareReadability", link());
    auto login = shownForm();
    ASSERT_TRUE(login);
    logIn(*login, service.password());
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].rfind("Access Error: ", 0), 0u) << alerts()[0];
    EXPECT_TRUE(outcomes.all.empty());

    // With a stored token, the send fails at once with code -1022, as the outcomes read right
    // after send() show, and the peer records no request at all.
    storeLogin();
    auto sender = sharing::SharerClass::named("ShareReadability")->create();
    sender->setItem(link());
    sender->setShareDelegate(nullptr);
    ASSERT_TRUE(sender->isAuthorized());
    EXPECT_TRUE(sender->send());
    EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "failed"}));
    ASSERT_TRUE(outcomes.lastError);
    EXPECT_EQ(outcomes.lastError->code(), -1022);
    EXPECT_TRUE(service.peer().requests().empty());
}

TEST_F(ShareReadabilityTest, LogoutRemovesTheUserInformationAndTheToken) {
    storeLogin();
    platform::UserDefaults::standardUserDefaults()->setObject(kShareReadabilityUserInfo, platform::Value("someone"));
    // Logging out must clear both the stored user information and the token, so the class no
    // longer counts as authorised.
    ShareCenter::logoutOfService("ShareReadability");
    EXPECT_FALSE(platform::UserDefaults::standardUserDefaults()->objectForKey(kShareReadabilityUserInfo).present());
    EXPECT_FALSE(sharing::SharerClass::named("ShareReadability")->isServiceAuthorized());
}

}  // namespace
}  // namespace sns::services::readability
