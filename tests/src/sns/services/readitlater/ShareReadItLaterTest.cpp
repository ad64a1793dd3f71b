// The "Pocket" sharer against its loopback service: the service's "X-Error" becomes the login
// alert, a save sends the new item (quotes as "&quot;") and its tags as JSON values, with no
// tags part for an item without tags, and each status of a save comes to its outcome. The API
// key is never logged.
#include <gtest/gtest.h>

#include "src/common/json/StrictJSONAdditions.h"
#include "src/sns/services/readitlater/ShareReadItLater.h"
#include "tests/src/sns/services/credential/CredentialSharerFixture.h"
#include "tests/support/providers/ReadItLaterTestProvider.h"

namespace sns::services::readitlater {
namespace {

using sharing::ShareItem;
using sharing::test::SharerOutcomes;

// Exercises the "ShareReadItLater" credential sharer against the loopback service its test
// provider runs. The fixture is given the sharer's name and two configurator keys, and SetUp adds
// the service's API key once the base setup has run. Each test builds a URL item through link(),
// sends it with the stored login, and reads back what the service recorded for "/v2/send". entryOf
// parses those fields as strict JSON. Every looped case starts with startOver(), so the last
// recorded call and the outcomes belong to that case alone.
class ShareReadItLaterTest : public test::CredentialSharerFixture<tvapp::test::ReadItLaterTestProvider> {
protected:
    // The sharer class name, then the configurator keys for the service URL and the username, as
    // this fixture's constructor takes them.
    ShareReadItLaterTest() : CredentialSharerFixture("ShareReadItLater", "readItLaterURL", "username") {}

    void SetUp() override {
        CredentialSharerFixture::SetUp();
        // Hands the sharer the key that this running service issued, so the service accepts the
        // calls it records.
        configurator->values["readItLaterKey"] = platform::Value(service.apiKey());
    }
    static sharing::ShareItemRef link(std::optional<std::string> tags) {
        // The query holds "&" and the title holds quotes and "&". The save test expects the URL
        // unchanged and only the quotes turned into "&quot;".
        auto item = ShareItem::URL(platform::net::Url::parse("http://127.0.0.1/news/1?a=b&c=d"), "Say \"hi\" & go");
        // Both std::nullopt and "" are passed through; the save test expects neither to add an
        // "update_tags" field.
        item->setTags(std::move(tags));
        return item;
    }
    // The entry "0" of a JSON value the service received.
    static platform::DictRef entryOf(const std::string& json) {
        const platform::Value value = common::json::strictjson::JSONValue(json);
        // Yields nullptr for any text that is not a JSON object, so callers assert on the pointer
        // and print the raw field.
        return value.isDictionary() ? value.dict()->get("0").dict() : nullptr;
    }
};

TEST_F(ShareReadItLaterTest, TheServicesReasonBecomesTheLoginAlert) {
    // In the last row the service answers 503 with no reason, so the alert is only the "Login
    // Error: " prefix with nothing after it.
    expectLoginAnswers("/v2/auth",
                       {{"accepted", true, 0, {}},
                        {"refused", false, 0, {"Login Error: User was not found"}},
                        {"no reason given", true, 503, {"Login Error: "}}},
                       [] { return link(std::nullopt); });
}

TEST_F(ShareReadItLaterTest, SaveSendsTheItemAsJsonValues) {
    const struct {
        const char* name;
        std::optional<std::string> tags;
        bool tagsPart;
    } cases[] = {
        {"tags", "news,\"city\"", true},
        {"no tags", std::nullopt, false},
        {"empty tags", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets state so that back() on the "/v2/send" calls and the outcomes refer to this
        // case's send.
        startOver();
        SharerOutcomes outcomes;
        sendStored(link(c.tags), outcomes);
        EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "finished"}));
        const auto fields = service.calls("/v2/send").back().fields;
        const platform::DictRef added = entryOf(fields.at("new"));
        ASSERT_TRUE(added) << fields.at("new");
        EXPECT_EQ(added->get("url").str(), "http://127.0.0.1/news/1?a=b&c=d");
        EXPECT_EQ(added->get("title").str(), "Say &quot;hi&quot; & go");
        // The fields are keyed by name, so the count is 0 or 1.
        EXPECT_EQ(fields.count("update_tags"), c.tagsPart ? 1u : 0u);
        if (c.tagsPart) {
            const platform::DictRef tagged = entryOf(fields.at("update_tags"));
            ASSERT_TRUE(tagged) << fields.at("update_tags");
            // The tags hold a quote, so an exact match shows it was escaped inside the JSON
            // string.
            EXPECT_EQ(tagged->get("tags").str(), *c.tags) << "a quote cannot end the JSON text";
        }
    }
}

TEST_F(ShareReadItLaterTest, SaveStatusesComeToTheirOutcomes) {
    const struct {
        int forced;
        tvapp::test::CredentialTestPeer::Headers headers;
        const char* message;
    } cases[] = {
        {401, {}, "Could not authenticate you. Please relogin."},
        {403, {{"X-Error", "Rate limit exceeded"}}, "Rate limit exceeded"},
        {503, {}, "The service encountered an error. Please try again later."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.forced);
        startOver();
        // The next "/v2/send" answers with this status and these headers. The 403 row's X-Error
        // text becomes the error message word for word.
        service.force("/v2/send", c.forced, c.headers);
        SharerOutcomes outcomes;
        auto sharer = sendStored(link(std::nullopt), outcomes);
        EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "failed"}));
        EXPECT_EQ(outcomes.lastError->localizedDescription(), c.message);
        // Only 401 leaves the send pending, so it can resume after the relogin its message asks
        // for. 403 and 503 leave nothing pending.
        EXPECT_EQ(sharer->pendingAction(), c.forced == 401 ? sharing::SharePendingSend : sharing::SharePendingNone);
    }
}

}  // namespace
}  // namespace sns::services::readitlater
