// The read-later sharer against its loopback service: the login's answers become its alerts,
// a save carries the link, the title, the text without its markup and the stored login, and
// each status of a save's reply comes to its outcome.
#include <gtest/gtest.h>

#include "src/sns/services/instapaper/ShareInstapaper.h"
#include "tests/src/sns/services/credential/CredentialSharerFixture.h"
#include "tests/support/OutsideHost.h"
#include "tests/support/providers/InstapaperTestProvider.h"

namespace sns::services::instapaper {
namespace {

using sharing::ShareItem;
using sharing::test::SharerOutcomes;

class ShareInstapaperTest : public test::CredentialSharerFixture<tvapp::test::InstapaperTestProvider> {
protected:
    ShareInstapaperTest() : CredentialSharerFixture("ShareInstapaper", "instapaperURL", "username") {}

    static sharing::ShareItemRef link() {
        auto item = ShareItem::URL(platform::net::Url::parse("http://127.0.0.1/news/1?a=b&c=d"), "Bridge & \"tunnel\"");
        item->setText("<p>First line</p>\nsecond <b>line</b>");
        return item;
    }
};

TEST_F(ShareInstapaperTest, LoginAnswersBecomeAlerts) {
    expectLoginAnswers(
        "/api/authenticate",
        {{"accepted", true, 0, {}},
         {"refused", false, 0, {"Login Error: Sorry, Instapaper did not accept your credentials. Please try again."}},
         {"service error", true, 503, {"Login Error: Sorry, Instapaper encountered an error. Please try again."}}},
        link);
}

// The outside host is a loopback peer behind a name, so a call that went out would arrive
// there and be answered: the refusal must come before anything is sent.
TEST_F(ShareInstapaperTest, APasswordNeverGoesOverPlainHttpToTheOutside) {
    const tvapp::test::OutsideHost outside(tvapp::test::TestResponse::text("ok", 201));
    configurator->values["instapaperURL"] = platform::Value(outside.url(""));
    SharerOutcomes outcomes;
    logInThroughForm(link(), service.password(), outcomes);
    EXPECT_EQ(outcomes.all.back(), "auth NO");
    EXPECT_EQ(alerts(),
              (std::vector<std::string>{"Login Error: Sorry, Instapaper encountered an error. Please try again."}));
    storeLogin();
    auto sharer = sharing::SharerClass::named("ShareInstapaper")->create();
    sharer->setItem(link());
    ASSERT_TRUE(sharer->send());
    ASSERT_TRUE(waitForOutcomes(outcomes, 3));
    EXPECT_EQ(outcomes.all.back(), "failed");
    EXPECT_TRUE(outside.requests().empty()) << outside.requests().size() << " request(s) went out";
}

TEST_F(ShareInstapaperTest, SaveStatusesComeToTheirOutcomes) {
    const struct {
        int forced;  // 0: the service's own answer (201)
        const char* outcome;
        const char* message;  // of the failure
    } cases[] = {
        {0, "finished", ""},
        {403, "failed", "Could not authenticate you. Please relogin."},
        {500, "failed", "The service encountered an error. Please try again later."},
        {404, "failed", "There was a problem saving to Instapaper."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.forced);
        startOver();
        service.force("/api/add", c.forced);
        SharerOutcomes outcomes;
        auto sharer = sendStored(link(), outcomes);
        EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", c.outcome}));
        if (*c.message) EXPECT_EQ(outcomes.lastError->localizedDescription(), c.message);
        EXPECT_EQ(sharer->pendingAction(), c.forced == 403 ? sharing::SharePendingSend : sharing::SharePendingNone)
            << "a refused login sends again after a new one";
    }
    const auto saved = service.calls("/api/add").front().fields;
    EXPECT_EQ(saved.at("url"), "http://127.0.0.1/news/1?a=b&c=d");
    EXPECT_EQ(saved.at("title"), "Bridge & \"tunnel\"");
    EXPECT_EQ(saved.at("selection").find('<'), std::string::npos) << saved.at("selection");
    EXPECT_NE(saved.at("selection").find("First line"), std::string::npos);
    EXPECT_NE(saved.at("selection").find("\nsecond"), std::string::npos) << "line breaks stay";
    EXPECT_EQ(saved.at("username"), service.user());
}

}  // namespace
}  // namespace sns::services::instapaper
