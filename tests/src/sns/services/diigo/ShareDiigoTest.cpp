// The bookmark sharer against its loopback service over TLS: the login checks the credentials
// in a Basic header (a password with ":" and "/" arrives as typed), the service's refusals give
// their alerts, and a save sends every field and reads the reply. No log line shows the
// password or the key, not even inside a Basic value.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/ui/Automation.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "src/sns/services/diigo/ShareDiigo.h"
#include "tests/src/sns/services/ServiceSharerFixture.h"
#include "tests/src/sns/sharing/SharerOutcomes.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/SecretCanaries.h"
#include "tests/support/providers/DiigoTestProvider.h"

namespace sns::services::diigo {
namespace {

using sharing::ShareCenter;
using sharing::ShareFormController;
using sharing::ShareItem;
using sharing::test::SharerOutcomes;

// The space in the user name shows that the Basic credential carries the name exactly as typed.
constexpr const char* kUser = "reader 1";

class ShareDiigoTest : public services::test::ServiceSharerFixture {
protected:
    void SetUp() override {
        ServiceSharerFixture::SetUp();
        // The provider serves TLS, so the test CA must be trusted before the sharer can connect.
        trustTestCa();
        setKeys("diigo", {{"URL", platform::Value(service.baseUrl())}, {"Key", platform::Value(service.key())}});
        // Points the fixture at the provider's canaries: the values that no log line may contain.
        canaries = &service.canaries();
    }

    // The query's "&", the non-ASCII title and the text's "%" and "&" all need escaping in a form
    // body. The save test compares each field to show it arrives unchanged.
    static sharing::ShareItemRef link() {
        auto item = ShareItem::URL(platform::net::Url::parse("http://127.0.0.1/news/1?a=b&c=d"), "大桥 通车");
        item->setTags("bridge,city");
        item->setText("50% done & open");
        return item;
    }
    std::shared_ptr<ShareFormController> shownForm() const { return shownOnSharer<ShareFormController>(); }
    bool waitForOutcome(const SharerOutcomes& outcomes, size_t count) {
        // The wait pumps the run loop without advancing the clock. Use it only where no timed step
        // is needed to reach the reports.
        return tvapp::test::pumpUntil([&] { return outcomes.all.size() >= count; });
    }
    // Every screen and alert closed, no login stored, nothing saved so far.
    void startOver() {
        // Alerts are closed through their cancel button and screens without animation. The pending
        // pump lets those dismissals finish before logout runs.
        for (const auto& alert : platform::ui::UIAlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        if (home->presentedViewController()) home->dismissViewControllerAnimated(false);
        tvapp::test::pumpPending();
        sharing::SharerClass::named("ShareDiigo")->logout();
        // The provider keeps every save across cases, so the save test compares against this count
        // rather than the total.
        savedBefore = service.saved().size();
    }
    // The stored login uses "username" as its first key and the provider's own password.
    void storeLogin() { storeAuthValues("ShareDiigo", {{"username", kUser}, {"password", service.password()}}); }

    tvapp::test::DiigoTestProvider service{kUser};
    size_t savedBefore = 0;
};

TEST_F(ShareDiigoTest, LoginSendsTheCredentialsAsTypedInABasicHeaderAndAlertsOnRefusal) {
    const struct {
        const char* name;
        std::string password;
        int status;  // 0: the service's own answer
        std::vector<std::string> alerts;
        bool stored;
    } cases[] = {
        {"accepted", service.password(), 0, {}, true},
        {"wrong password",
         "pa:ss",
         0,
         {"Login Error: Sorry, Diigo did not accept your credentials. Please try again."},
         false},
        {"service error",
         service.password(),
         500,
         {"Login Error: Sorry, Diigo encountered an error. Please try again."},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        // Status 0 lets the provider judge the credentials itself. 500 forces a service error
        // whatever was typed.
        service.setStatus(c.status);
        SharerOutcomes outcomes;
        auto sharer = sharing::Sharer::shareItem("ShareDiigo", link());
        auto login = shownForm();
        ASSERT_TRUE(login);
        ASSERT_TRUE(platform::ui::Automation::typeText(cell(*login, 0)->textField(), kUser));
        ASSERT_TRUE(platform::ui::Automation::typeText(cell(*login, 1)->textField(), c.password));
        ASSERT_TRUE(login->navigationItem()->rightBarButtonItem()->sendAction());
        // One outcome is enough here, because the first report after saving the form is the
        // login's "auth" report.
        ASSERT_TRUE(waitForOutcome(outcomes, 1));

        EXPECT_EQ(outcomes.all.back(), c.stored ? "auth YES" : "auth NO");
        EXPECT_EQ(alerts(), c.alerts);
        EXPECT_EQ(service.credentialsSeen().back(), std::string(kUser) + ":" + c.password) << "as typed, in Basic";
        EXPECT_EQ(ShareCenter::getAuthValueForKey("password", "ShareDiigo").has_value(), c.stored);
        if (c.stored) {
            ASSERT_TRUE(tvapp::test::pumpUntil([&] {
                // Each poll moves the clock by 0.05, so the sharer's timed return can run. The
                // loop ends once a form other than the login form is on top.
                clock.advance(0.05);  // the sharer comes back with the share form on top
                return shownForm() && shownForm() != login;
            })) << "the share resumes with its form";
            auto form = shownForm();
            EXPECT_EQ(cell(*form, 3)->textLabel()->text(), "Shared");
        }
        // The password may only travel in the Basic header, so no request target may contain it.
        for (const auto& request : service.requests())
            EXPECT_EQ(request.target.find(service.password()), std::string::npos) << "never in the address";
    }
}

TEST_F(ShareDiigoTest, SaveSendsEveryFieldAndReadsTheReply) {
    const struct {
        const char* name;
        const char* shared;  // the switch's value
        int status;          // 0: the service's own answer
        const char* reply;
        const char* outcome;
        const char* sentShared;  // "" when nothing is saved
    } cases[] = {
        {"shared", "1", 0, R"({"message":"Saved 1 bookmark."})", "finished", "yes"},
        {"private", "0", 0, R"({"message":"Saved 1 bookmark."})", "finished", "no"},
        {"empty reply", "0", 0, "", "finished", "no"},
        {"reply without a bookmark", "0", 0, R"({"message":"over quota"})", "failed", "no"},
        {"refused", "0", 401, "", "failed", ""},
        {"service error", "0", 503, "", "failed", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        storeLogin();
        service.setStatus(c.status);
        service.setSaveReply(c.reply);
        SharerOutcomes outcomes;
        auto sharer = sharing::SharerClass::named("ShareDiigo")->create();
        auto item = link();
        // The switch's value is "1" or "0" on the item. On the wire it becomes "yes" or "no", as
        // sentShared expects.
        item->setCustomValue(c.shared, "shared");
        sharer->setItem(item);
        ASSERT_TRUE(sharer->send());
        // Two reports are expected: "started" and then the final outcome.
        ASSERT_TRUE(waitForOutcome(outcomes, 2));

        EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", c.outcome}));
        const auto saved = service.saved();
        // *c.sentShared tests for a non-empty string. The count is taken relative to savedBefore.
        ASSERT_EQ(saved.size() - savedBefore, *c.sentShared ? 1u : 0u);
        if (*c.sentShared) {
            EXPECT_EQ(saved.back().at("url"), "http://127.0.0.1/news/1?a=b&c=d");
            EXPECT_EQ(saved.back().at("title"), "大桥 通车");
            EXPECT_EQ(saved.back().at("tags"), "bridge,city");
            EXPECT_EQ(saved.back().at("desc"), "50% done & open");
            EXPECT_EQ(saved.back().at("shared"), c.sentShared);
        }
        // A 401 keeps the send pending behind a new login and reports the relogin message. Any
        // other failure reports the general save message.
        if (c.status == 401) {
            EXPECT_EQ(sharer->pendingAction(), sharing::SharePendingSend) << "relogin, then send";
            EXPECT_EQ(outcomes.lastError->localizedDescription(), "Could not authenticate you. Please relogin.");
        } else if (std::string(c.outcome) == "failed") {
            EXPECT_EQ(outcomes.lastError->localizedDescription(), "There was a problem saving to Diigo.");
        }
    }
}

}  // namespace
}  // namespace sns::services::diigo
