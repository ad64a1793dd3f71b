// The feed reader sharer against its loopback service: the ClientLogin reply's lines become
// the session, its cookies and its authorisation header; a share without a session logs in
// with the stored login first; the edit carries the token escaped; the login's errors become
// their alerts and each status of the token and edit calls comes to its outcome. No session
// value, token or password is logged.
#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISwitch.h"
#include "src/sns/services/googlereader/ShareGoogleReader.h"
#include "tests/src/sns/services/credential/CredentialSharerFixture.h"
#include "tests/support/providers/GoogleReaderTestProvider.h"

namespace sns::services::googlereader {
namespace {

using sharing::ShareItem;
using sharing::test::SharerOutcomes;

// Fixture over the loopback Google Reader provider; the base constructor gets the sharer's
// registered name, the configuration key "googleReaderURL" and "email", the same key under which a
// later test stores the user with setAuthValue.
class ShareGoogleReaderTest : public test::CredentialSharerFixture<tvapp::test::GoogleReaderTestProvider> {
protected:
    ShareGoogleReaderTest() : CredentialSharerFixture("ShareGoogleReader", "googleReaderURL", "email") {}

    void SetUp() override {
        CredentialSharerFixture::SetUp();
        // Points the accounts URL at the same loopback service, so the forced
        // "/accounts/ClientLogin" replies and the reader API calls are both answered there.
        configurator->values["googleReaderAccountsURL"] = platform::Value(service.baseUrl());
        // The "&" in the app name must survive form encoding: it comes back whole inside the
        // login's "source" and the edit's "srcTitle".
        configurator->values["appName"] = platform::Value("News & More");
        // The query's "&" would split into extra form fields if left unescaped; the edit's
        // "srcUrl" must read back exactly this string.
        configurator->values["appURL"] = platform::Value("https://tvapp.example.org/?a=1&b=2");
    }
    // URL, title and text each hold an "&", so any field sent without escaping would come back cut
    // short in the service's parsed fields.
    static sharing::ShareItemRef link() {
        auto item = ShareItem::URL(platform::net::Url::parse("http://127.0.0.1/news/1?a=b&c=d"), "Bridge & tunnel");
        item->setText("Worth a read & more");
        return item;
    }
    // Pumps the run loop on a moving clock until the named outcome is recorded; callers wrap it in
    // ASSERT_TRUE and treat false as the report never arriving.
    bool waitForReport(const SharerOutcomes& outcomes, const std::string& outcome) {
        return pumpMovingClock([&] { return outcomes.has(outcome); });
    }
};

TEST_F(ShareGoogleReaderTest, TheLoginReplyBecomesSessionCookiesAndAuthorisation) {
    // The session reply plus one more line, "Welcome back", that has no "=". The session must skip
    // that line, which is why it holds 3 entries and not 4.
    service.force("/accounts/ClientLogin", 200, {}, service.sessionReply() + "Welcome back\n");
    SharerOutcomes outcomes;
    // The cast yields null if the created sharer is not a ShareGoogleReader; the ASSERT below
    // stops the test there rather than dereferencing it.
    auto sharer = std::dynamic_pointer_cast<ShareGoogleReader>(logInThroughForm(link(), service.password(), outcomes));
    ASSERT_TRUE(sharer);
    EXPECT_EQ(outcomes.all.back(), "auth YES");
    ASSERT_TRUE(sharer->session());
    EXPECT_EQ(sharer->session()->count(), 3u) << "a line without \"=\" is no entry";
    const auto cookies = sharer->sessionCookies();
    ASSERT_EQ(cookies.size(), 3u);
    for (const auto& cookie : cookies) {
        // Each cookie is scoped to the service host with a leading dot and to the root path, so it
        // applies to every reader API path on that host.
        EXPECT_EQ(cookie->domain(), ".127.0.0.1");
        EXPECT_EQ(cookie->path(), "/");
        EXPECT_FALSE(cookie->isSessionOnly()) << "long-lived";
    }

    // Status 0 returns ClientLogin to the service's own answer before the send, so the token call
    // is checked against the session already taken from the earlier login.
    service.force("/accounts/ClientLogin", 0);
    ASSERT_TRUE(sharer->send());
    ASSERT_TRUE(waitForReport(outcomes, "finished"));
    // The last token call's raw request: the session has to reach the reader API both as the
    // GoogleLogin header and as the three cookies, in SID, LSID, Auth order.
    const auto token = service.calls("/reader/api/0/token").back().raw;
    EXPECT_EQ(token.header("Authorization").value_or(""), "GoogleLogin auth=" + service.auth());
    EXPECT_EQ(token.header("Cookie").value_or(""),
              "SID=" + service.sid() + "; LSID=" + service.lsid() + "; Auth=" + service.auth());
}

// With only a stored login and no session, the send must log in inside itself: "auth YES" falls
// between "started" and "finished" in the recorded outcomes.
TEST_F(ShareGoogleReaderTest, AShareWithoutASessionLogsInFirstThenSends) {
    storeLogin();
    SharerOutcomes outcomes;
    auto sharer = sharing::SharerClass::named("ShareGoogleReader")->create();
    auto item = link();
    // The custom value "1" under "share" must come out as the edit's share field "true", while
    // linkify stays "false".
    item->setCustomValue("1", "share");
    sharer->setItem(item);
    ASSERT_TRUE(sharer->send());
    ASSERT_TRUE(waitForReport(outcomes, "finished"));
    EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "auth YES", "finished"}));

    // The login's form fields: "source" joins "ShareFramework-", the configured app name and
    // "-2.1", and the "&" in the app name arrives intact.
    const auto login = service.calls("/accounts/ClientLogin").back().fields;
    EXPECT_EQ(login.at("Email"), service.user());
    EXPECT_EQ(login.at("source"), "ShareFramework-News & More-2.1");
    EXPECT_EQ(login.at("accountType"), "GOOGLE");
    const auto edit = service.calls("/reader/api/0/item/edit").back().fields;
    // "T" is compared after the service decodes the form, so the token only matches if the sharer
    // escaped it for the body and the escaping round-trips.
    EXPECT_EQ(edit.at("T"), service.token());
    EXPECT_EQ(edit.at("snippet"), "Worth a read & more");
    EXPECT_EQ(edit.at("srcTitle"), "News & More");
    EXPECT_EQ(edit.at("srcUrl"), "https://tvapp.example.org/?a=1&b=2");
    EXPECT_EQ(edit.at("title"), "Bridge & tunnel");
    EXPECT_EQ(edit.at("url"), "http://127.0.0.1/news/1?a=b&c=d");
    EXPECT_EQ(edit.at("linkify"), "false");
    EXPECT_EQ(edit.at("share"), "true");
}

TEST_F(ShareGoogleReaderTest, ThePublicSwitchIsSentAndRemembered) {
    storeLogin();
    SharerOutcomes outcomes;
    auto sharer = sharing::Sharer::shareItem("ShareGoogleReader", link());
    // Cell 0 of the shown share form is the "Note" field and cell 1 carries the "Public" switch;
    // tapping it and sending must both store the choice under "ShareGoogleReader_isPublic" and
    // send share "true".
    auto form = shownForm();
    ASSERT_TRUE(form) << "the share form";
    EXPECT_EQ(cell(*form, 0)->textLabel()->text(), "Note");
    auto toggle = cell(*form, 1)->toggle();
    ASSERT_TRUE(toggle) << "\"Public\" is a switch";
    ASSERT_TRUE(platform::ui::Automation::tapView(toggle));
    ASSERT_TRUE(form->navigationItem()->rightBarButtonItem()->sendAction());
    ASSERT_TRUE(waitForReport(outcomes, "finished"));
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()->boolForKey("ShareGoogleReader_isPublic"));
    EXPECT_EQ(service.calls("/reader/api/0/item/edit").back().fields.at("share"), "true");
}

// Case rows: "bad login" forces nothing (0) and relies on the service refusing "wrong"; a 403 with
// an "Error=" line shows that line's value; a 500 with an empty body falls back to the generic
// message.
TEST_F(ShareGoogleReaderTest, LoginErrorsBecomeAlerts) {
    const struct {
        const char* name;
        bool rightPassword;
        int forced;
        const char* body;
        std::vector<std::string> alerts;
    } cases[] = {
        {"bad login", false, 0, "", {"Login Error: Incorrect username and password"}},
        {"other error", true, 403, "Error=CaptchaRequired\n", {"Login Error: CaptchaRequired"}},
        {"no error given", true, 500, "", {"Login Error: There was an error logging into Google Reader"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts over, so alerts() and the outcomes hold only what this case produced.
        startOver();
        service.force("/accounts/ClientLogin", c.forced, {}, c.body);
        SharerOutcomes outcomes;
        logInThroughForm(link(), c.rightPassword ? service.password() : "wrong", outcomes);
        EXPECT_EQ(alerts(), c.alerts);
        EXPECT_EQ(outcomes.all.back(), "auth NO");
        // A failed login leaves no password stored for the sharer.
        EXPECT_FALSE(sharing::ShareCenter::getAuthValueForKey("password", "ShareGoogleReader"));
    }
}

// The stored password is refused during the send. The share fails with the relogin message and
// keeps SharePendingSend, so a new login sends again; the login form asks for it, so no alert
// appears.
TEST_F(ShareGoogleReaderTest, ARefusedStoredLoginAsksForANewOneWithTheSendPending) {
    ASSERT_TRUE(sharing::ShareCenter::setAuthValue(platform::Secret(service.user()), "email", "ShareGoogleReader"));
    ASSERT_TRUE(sharing::ShareCenter::setAuthValue(platform::Secret("stale"), "password", "ShareGoogleReader"));
    SharerOutcomes outcomes;
    auto sharer = sharing::SharerClass::named("ShareGoogleReader")->create();
    sharer->setItem(link());
    ASSERT_TRUE(sharer->send());
    ASSERT_TRUE(waitForReport(outcomes, "failed"));
    EXPECT_EQ(outcomes.lastError->localizedDescription(), "Could not authenticate you. Please relogin.");
    EXPECT_EQ(sharer->pendingAction(), sharing::SharePendingSend);
    EXPECT_TRUE(alerts().empty()) << "the login form asks, no alert";
}

// Each row forces one status on the token or edit call. A 500 on the token call carrying an
// X-Error header reports that header's text as the message; every row expects pending action 0.
TEST_F(ShareGoogleReaderTest, TokenAndEditStatusesComeToTheirOutcomes) {
    const struct {
        const char* name;
        const char* path;
        int forced;
        tvapp::test::CredentialTestPeer::Headers headers;
        const char* message;
        int pending;
    } cases[] = {
        {"token refused", "/reader/api/0/token", 401, {}, "Could not authenticate you. Please relogin.", 0},
        {"token error with reason", "/reader/api/0/token", 500, {{"X-Error", "Quota exceeded"}}, "Quota exceeded", 0},
        {"edit refused", "/reader/api/0/item/edit", 401, {}, "Could not authenticate you. Please relogin.", 0},
        {"edit error",
         "/reader/api/0/item/edit",
         503,
         {},
         "The service encountered an error. Please try again later.",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        service.force(c.path, c.forced, c.headers);
        storeLogin();
        SharerOutcomes outcomes;
        auto sharer = sharing::SharerClass::named("ShareGoogleReader")->create();
        sharer->setItem(link());
        ASSERT_TRUE(sharer->send());
        ASSERT_TRUE(waitForReport(outcomes, "failed"));
        EXPECT_EQ(outcomes.lastError->localizedDescription(), c.message);
        EXPECT_EQ(sharer->pendingAction(), c.pending);
        // Returns the forced path to the service's own answer, so its status does not carry into
        // the next case, which may force the other path.
        service.force(c.path, 0);
    }
}

}  // namespace
}  // namespace sns::services::googlereader
