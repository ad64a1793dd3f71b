// The professional network's sharer against a loopback peer that verifies every signature: the
// web login whose access leg signs the callback (first after the realm) and the verifier
// (last), the form for links and texts, the XML share with its texts escaped and "anyone" to
// see it, a link without a title refused, and the replies that ask for a new login (read from
// <status>401</status>) or fail. No log line holds a token, a secret or a verifier.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/network/HttpCookieStorage.h"
#include "platform/ui/UITextView.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/WebResourceLoader.h"
#include "src/common/ext/HttpWebResourceLoader.h"
#include "src/sns/services/linkedin/ShareLinkedIn.h"
#include "src/sns/sharing/forms/ShareFormControllerLargeTextField.h"
#include "tests/src/sns/services/ServiceSharerFixture.h"
#include "tests/src/sns/sharing/SharerOutcomes.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/providers/LinkedInTestProvider.h"

namespace sns::services::linkedin {
namespace {

using sharing::ShareItem;
using sharing::test::SharerOutcomes;

// Joined to the service's base URL to form the callback that is both configured for the sharer and
// expected by the service.
const char* const kCallbackPath = "/linkedin/callback";

class ShareLinkedInTest : public test::ServiceSharerFixture {
protected:
    void SetUp() override {
        ServiceSharerFixture::SetUp();
        // Web login pages load over HTTP from the loopback peer, and both the API and web URLs
        // point at it.
        loadPagesOverHttp();
        configurator->values["linkedInApiURL"] = platform::Value(service.baseUrl());
        configurator->values["linkedInWebURL"] = platform::Value(service.baseUrl());
        configurator->values["linkedInConsumerKey"] = platform::Value(service.consumerKey());
        configurator->values["linkedInSecret"] = platform::Value(service.consumerSecret());
        configurator->values["linkedInCallbackUrl"] = platform::Value(callback);
        // The peer is told the callback to expect, so an access leg signing a different one would
        // show up among its refusals.
        service.setExpectedCallback(callback);
        canaries = &service.peer().canaries();
    }
    void TearDown() override { ServiceSharerFixture::TearDown(); }

    // Stores an access token the service issued, so sharers start authorised and skip the web
    // login.
    void storeLogin() { storeAccessToken("ShareLinkedIn", service.issueAccessToken()); }
    std::shared_ptr<ShareLinkedIn> newSharer(const sharing::ShareItemRef& item) {
        auto sharer = std::dynamic_pointer_cast<ShareLinkedIn>(sharing::SharerClass::named("ShareLinkedIn")->create());
        sharer->setItem(item);
        return sharer;
    }
    std::shared_ptr<sharing::ShareFormControllerLargeTextField> shownForm() const {
        return shownOnSharer<sharing::ShareFormControllerLargeTextField>();
    }
    // Sends the item with a stored login, no share delegate (the report alone).
    std::shared_ptr<ShareLinkedIn> sendWithLogin(const sharing::ShareItemRef& item, SharerOutcomes& outcomes) {
        // With no share delegate, no form is shown and the send goes straight out; the wait ends
        // at two outcomes, "started" plus the ending one.
        auto sharer = newSharer(item);
        sharer->setShareDelegate(nullptr);
        EXPECT_TRUE(sharer->isAuthorized());
        EXPECT_TRUE(sharer->send());
        waitFor([&] { return outcomes.all.size() >= 2; }, "the share's outcome");
        return sharer;
    }

    tvapp::test::LinkedInTestProvider service;
    // Members are initialised in declaration order, so service exists before its baseUrl() is read
    // here.
    std::string callback = service.baseUrl() + kCallbackPath;
};

TEST_F(ShareLinkedInTest, TheWebLoginSignsTheCallbackAndTheShareFollows) {
    SharerOutcomes outcomes;
    auto sharer = sharing::Sharer::shareItem("ShareLinkedIn", ShareItem::text(std::string("晚间新闻 & more")));
    // Stops at either the form or any outcome, so a failed login ends the wait early and its first
    // outcome explains the ASSERT that follows.
    waitFor([&] { return shownForm() != nullptr || !outcomes.all.empty(); }, "the form after the login");
    ASSERT_TRUE(shownForm()) << (outcomes.all.empty() ? "" : outcomes.all.front());
    EXPECT_EQ(outcomes.all, std::vector<std::string>{"auth YES"});
    EXPECT_EQ(shownForm()->textView()->text(), "晚间新闻 & more");
    // The form limits the text to 700 characters, and the Chinese text with its "&" must appear in
    // it unchanged.
    EXPECT_EQ(shownForm()->maxTextLength(), 700u);
    sharer->sendForm(*shownForm());
    waitFor([&] { return outcomes.all.size() >= 3; }, "the share");
    EXPECT_EQ(outcomes.all, (std::vector<std::string>{"auth YES", "started", "finished"}));
    ASSERT_EQ(service.shares().size(), 1u);
    EXPECT_EQ(service.shares()[0].elements.at("comment"), "晚间新闻 & more");
    // One inner list per access leg, in header order: a single entry shows one web login, with the
    // callback right after the realm and the verifier last.
    EXPECT_EQ(service.accessHeaderFields(),
              (std::vector<std::vector<std::string>>{{"realm", "oauth_callback", "oauth_consumer_key", "oauth_token",
                                                      "oauth_signature_method", "oauth_signature", "oauth_timestamp",
                                                      "oauth_nonce", "oauth_version", "oauth_verifier"}}));
    // The message after << is only built when the expectation fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(service.refusals().empty()) << service.refusals().front();
}

TEST_F(ShareLinkedInTest, TheShareEscapesItsTextsAndOnlyALinkCarriesContent) {
    storeLogin();
    const struct {
        const char* name;
        sharing::ShareItemRef item;
        const char* rawComment;
        const char* comment;
        // rawComment is the escaped text as it appears in the body, comment the parsed element. A
        // link's comment is its title, and only a link adds a content element with its escaped
        // URL.
        const char* rawContent;  // nullptr: no content element
    } cases[] = {
        {"text", ShareItem::text(std::string("a<b & \"c\" >")), "<comment>a&lt;b &amp; &quot;c&quot; &gt;</comment>",
         "a<b & \"c\" >", nullptr},
        {"link", ShareItem::URL(platform::net::Url::parse("http://127.0.0.1/n?a=1&b=2"), std::string("T&C")),
         "<comment>T&amp;C</comment>", "T&C",
         "<content><submitted-url>http://127.0.0.1/n?a=1&amp;b=2</submitted-url></content>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharerOutcomes outcomes;
        sendWithLogin(c.item, outcomes);
        EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "finished"}));
        const auto share = service.shares().back();
        // The body must parse as XML, which unescaped "<", "&" or quotes in the texts would break.
        EXPECT_TRUE(share.wellFormed) << share.body;
        EXPECT_EQ(share.contentType, "text/xml;charset=UTF-8");
        EXPECT_NE(share.body.find(c.rawComment), std::string::npos) << share.body;
        EXPECT_EQ(share.elements.at("comment"), c.comment);
        EXPECT_EQ(share.body.find("<content>") != std::string::npos, c.rawContent != nullptr) << share.body;
        if (c.rawContent) EXPECT_NE(share.body.find(c.rawContent), std::string::npos) << share.body;
        EXPECT_NE(share.body.find("<visibility><code>anyone</code></visibility></share>"), std::string::npos)
            << share.body;
    }
    EXPECT_TRUE(service.refusals().empty()) << service.refusals().front();
}

TEST_F(ShareLinkedInTest, ALinkNeedsATitle) {
    const struct {
        sharing::ShareItemRef item;
        bool valid;
    } cases[] = {
        {ShareItem::URL(platform::net::Url::parse("http://127.0.0.1/n")), false},
        {ShareItem::URL(platform::net::Url::parse("http://127.0.0.1/n"), std::string()), false},
        {ShareItem::URL(platform::net::Url::parse("http://127.0.0.1/n"), std::string("t")), true},
        {ShareItem::text(std::string("words")), true},
    };
    // A link with no title or an empty one fails validation and send() returns false; no share
    // reaches the service.
    storeLogin();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item->description());
        auto sharer = newSharer(c.item);
        EXPECT_EQ(sharer->validateItem(), c.valid);
        if (!c.valid) EXPECT_FALSE(sharer->send());
    }
    EXPECT_TRUE(service.shares().empty());
}

// Relogin depends only on a <status>401</status> element in the body: a 403 carrying it asks for a
// new login, a bare 401 does not.
TEST_F(ShareLinkedInTest, RefusalsAskForANewLoginOnlyWhenTheReplySaysStatus401) {
    const struct {
        const char* name;
        int status;
        const char* body;
        bool relogin;
    } cases[] = {
        {"status element 401", 401,
         "<?xml version='1.0'?><error><status>401</status><message>expired</message></error>", true},
        {"status element 401 under another code", 403, "<error><status>401</status></error>", true},
        {"401 without the element", 401, "unauthorised", false},
        {"other status element", 500, "<error><status>500</status></error>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeLogin();
        service.setShareReply(c.status, c.body);
        SharerOutcomes outcomes;
        auto sharer = sendWithLogin(ShareItem::text(std::string("hello")), outcomes);
        EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "failed"}));
        ASSERT_TRUE(outcomes.lastError);
        EXPECT_EQ(outcomes.lastError->localizedDescription(),
                  c.relogin ? "Could not authenticate you. Please relogin."
                            : "The service encountered an error. Please try again later.");
        // Only the relogin case keeps the send pending, so it goes again after a new login.
        EXPECT_EQ(sharer->pendingAction(), c.relogin ? sharing::SharePendingSend : sharing::SharePendingNone);
    }
}

TEST_F(ShareLinkedInTest, ASignedShareGoesOverPlainHttpOnlyToThisMachine) {
    // A non-loopback plain HTTP API host: the outcomes are read without pumping, so "started" and
    // "failed" must both be reported within send(), with error code -1022.
    configurator->values["linkedInApiURL"] = platform::Value("http://api.linkedin.example");
    storeLogin();
    SharerOutcomes outcomes;
    auto sharer = newSharer(ShareItem::text(std::string("hello")));
    sharer->setShareDelegate(nullptr);
    ASSERT_TRUE(sharer->isAuthorized());
    EXPECT_TRUE(sharer->send());
    EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "failed"}));
    ASSERT_TRUE(outcomes.lastError);
    EXPECT_EQ(outcomes.lastError->code(), -1022);
}

}  // namespace
}  // namespace sns::services::linkedin
