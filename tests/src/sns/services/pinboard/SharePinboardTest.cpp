// The bookmark sharer against its loopback service, with a password holding "/", "?" and ":":
// the login and the save carry it whole in a Basic header and never in an address, the
// login's answers become its alerts and each status of a save comes to its outcome.
#include <gtest/gtest.h>

#include "src/sns/services/pinboard/SharePinboard.h"
#include "tests/src/sns/services/credential/CredentialSharerFixture.h"
#include "tests/support/providers/PinboardTestProvider.h"

namespace sns::services::pinboard {
namespace {

using sharing::ShareItem;
using sharing::test::SharerOutcomes;

class SharePinboardTest : public test::CredentialSharerFixture<tvapp::test::PinboardTestProvider> {
protected:
    // Names the sharer class and passes two setting keys to the credential fixture as they stand.
    SharePinboardTest() : CredentialSharerFixture("SharePinboard", "pinboardURL", "username") {}

    // Each field holds characters that need escaping: "&" in the query, a space and CJK in the
    // title, "%" and "&" in the text. The custom "shared" value "1" is expected to arrive as
    // "yes".
    static sharing::ShareItemRef link() {
        auto item = ShareItem::URL(platform::net::Url::parse("http://127.0.0.1/news/1?a=b&c=d"), "大桥 通车");
        item->setTags("bridge city");
        item->setText("50% done & open");
        item->setCustomValue("1", "shared");
        return item;
    }
    // Fails if any request target for either path contains the first 8 characters of the password,
    // so the password must travel only in the header.
    void expectPasswordNeverInAnAddress() {
        for (const auto& path : {"/v1/posts/get", "/v1/posts/add"})
            for (const auto& call : service.calls(path))
                EXPECT_EQ(call.raw.target.find(service.password().substr(0, 8)), std::string::npos);
    }
};

TEST_F(SharePinboardTest, LoginCarriesThePasswordWholeAndAlertsOnRefusal) {
    expectLoginAnswers(
        "/v1/posts/get",
        {{"accepted", true, 0, {}},
         {"refused", false, 0, {"Login Error: Invalid email or password."}},
         {"service error", true, 500, {"Login Error: The service encountered an error. Please try again later."}}},
        link, [&](const LoginCase&, const std::string& password) {
            const auto calls = service.calls("/v1/posts/get");
            EXPECT_EQ(calls.back().method, "POST");
            EXPECT_EQ(calls.back().credentials, service.user() + ":" + password) << "\"/\" and \"?\" arrive as typed";
        });
    expectPasswordNeverInAnAddress();
}

TEST_F(SharePinboardTest, SaveSendsTheBookmarkAndStatusesComeToTheirOutcomes) {
    const struct {
        int forced;
        const char* outcome;
        const char* message;
    } cases[] = {
        {0, "finished", ""},
        {401, "failed", "Could not authenticate you. Please relogin."},
        {500, "failed", "There was an error saving to Pinboard"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.forced);
        // Starts each case from a clean state; force with 0 leaves the save's reply alone, so the
        // first case finishes.
        startOver();
        service.force("/v1/posts/add", c.forced);
        SharerOutcomes outcomes;
        auto sharer = sendStored(link(), outcomes);
        EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", c.outcome}));
        // An empty message means the case expects no error text to check.
        if (*c.message) EXPECT_EQ(outcomes.lastError->localizedDescription(), c.message);
        // Only the 401 leaves the send pending, since it asks for a new login; the 500 and the
        // success leave nothing pending.
        EXPECT_EQ(sharer->pendingAction(), c.forced == 401 ? sharing::SharePendingSend : sharing::SharePendingNone);
    }
    // The first save made is the unforced case's, so its fields show what a successful save sends.
    const auto saved = service.calls("/v1/posts/add").front();
    EXPECT_EQ(saved.credentials, service.user() + ":" + service.password());
    EXPECT_EQ(saved.fields.at("url"), "http://127.0.0.1/news/1?a=b&c=d");
    EXPECT_EQ(saved.fields.at("description"), "大桥 通车");
    EXPECT_EQ(saved.fields.at("tags"), "bridge city");
    EXPECT_EQ(saved.fields.at("extended"), "50% done & open");
    // The item's custom "shared" value "1" is sent as "yes".
    EXPECT_EQ(saved.fields.at("shared"), "yes");
    expectPasswordNeverInAnAddress();
}

}  // namespace
}  // namespace sns::services::pinboard
