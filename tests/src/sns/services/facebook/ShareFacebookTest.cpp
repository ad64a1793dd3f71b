// The wall sharer against the loopback platform over TLS: an item waiting for the login is kept
// (its picture in an owner-only file) and restored, or dropped with its file when the login
// fails; texts and pictures go to the Graph paths with the "actions" written as JSON; the feed
// dialog ends quietly at the bare redirect; a network failure keeps the session, the
// expired-token code logs in again and sends once more; the profile is stored without nulls.
// No log shows the token.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/network/TlsIdentity.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITextView.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/WebResourceLoader.h"
#include "src/common/ext/HttpWebResourceLoader.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/sns/services/facebook/ShareFacebook.h"
#include "src/sns/sharing/forms/ShareFormControllerLargeTextField.h"
#include "tests/src/sns/services/ServiceSharerFixture.h"
#include "tests/src/sns/sharing/SharerOutcomes.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TlsTestCerts.h"
#include "tests/support/providers/FacebookTestProvider.h"

namespace sns::services::facebook {
namespace {

using platform::Value;
using sharing::ShareItem;
using sharing::test::SharerOutcomes;
using tvapp::test::FacebookTestProvider;

// A Graph error body carrying the expired-token code; it is served with status 400 to make the
// sharer log in again and resend.
constexpr const char* kExpiredToken =
    R"({"error":{"message":"Error validating access token","type":"OAuthException","code":190}})";

// An application that hands its own addresses to the sharer.
class OpenURLApplication : public platform::Object, public platform::ui::UIApplicationDelegate {
public:
    // Returns whatever the sharer answers, so an address it does not take is reported as not
    // handled.
    bool applicationOpenURL(platform::ui::UIApplication&, const std::string& url, const std::string&) override {
        return ShareFacebook::handleOpenURL(url);
    }
};

class ShareFacebookTest : public services::test::ServiceSharerFixture {
protected:
    void SetUp() override {
        ServiceSharerFixture::SetUp();
        // Trusts the test CA, so TLS connections to the loopback provider verify.
        ASSERT_TRUE(platform::net::TlsTrust::addTrustedCertificatePem(tvapp::test::TlsTestCerts::shared().ca.certPem));
        // Installs the HTTP web resource loader; TearDown removes all loaders again.
        common::http::HttpWebResourceLoader::install();
        // Resets the sharer's shared Facebook state before each test, and TearDown resets it once
        // more.
        ShareFacebook::resetFacebookForTesting();
        configurator->values["facebookAppId"] = Value("1044");
        // The dialog and REST addresses point at the provider's host, and Graph at "/graph" under
        // it.
        const std::string base = service.peer().url(FacebookTestProvider::kHost, "");
        configurator->values["facebookDialogURL"] = Value(base);
        configurator->values["facebookGraphURL"] = Value(base + "/graph");
        configurator->values["facebookRestURL"] = Value(base);
        configurator->values["facebookLoginURL"] = Value(service.loginSite());
        // A name with quotes and an ampersand, so the "actions" JSON check proves it survives
        // escaping intact.
        configurator->values["appName"] = Value(R"(Kai "TV" & co)");
        configurator->values["appURL"] = Value("https://tvapp.example.org/a?b=c");
        canaries = &service.peer().canaries();
    }
    void TearDown() override {
        // The resets run after the fixture's own teardown; the final pump drains what they queued.
        ServiceSharerFixture::TearDown();
        ShareFacebook::resetFacebookForTesting();
        platform::ui::UIApplication::sharedApplication()->resetForTesting();
        platform::ui::UIWebView::clearPagesForTesting();
        platform::ui::WebResourceLoading::removeAllLoadersForTesting();
        platform::net::TlsTrust::removeAllAddedCertificates();
        tvapp::test::pumpPending();
    }

    std::shared_ptr<sharing::ShareFormControllerLargeTextField> shownForm() const {
        return shownOnSharer<sharing::ShareFormControllerLargeTextField>();
    }
    // The item a share leaves waiting for the login, absent when none is waiting.
    static Value storedItem() { return platform::UserDefaults::standardUserDefaults()->objectForKey(kShareStoredItem); }
    // Logs in through the dialog with no item waiting.
    void logIn() {
        SharerOutcomes outcomes;
        auto sharer = sharing::SharerClass::named(kShareFacebookService)->create();
        // Asks for the login with no item, so the only report is the login answer.
        sharer->promptAuthorization();
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !outcomes.all.empty(); }));
        ASSERT_EQ(outcomes.all, std::vector<std::string>{"auth YES"});
    }
    // Sends the item with a stored login; the outcomes once `count` reports came.
    std::shared_ptr<ShareFacebook> send(const sharing::ShareItemRef& item, SharerOutcomes& outcomes, size_t count,
                                        bool ownDelegate = false) {
        auto sharer =
            std::dynamic_pointer_cast<ShareFacebook>(sharing::SharerClass::named(kShareFacebookService)->create());
        // Unless the caller keeps it, the delegate is cleared before the send; only the re-login
        // case keeps it.
        if (!ownDelegate) sharer->setShareDelegate(nullptr);
        sharer->setItem(item);
        EXPECT_TRUE(sharer->isAuthorized());
        EXPECT_TRUE(sharer->send());
        EXPECT_TRUE(tvapp::test::pumpUntil([&] { return outcomes.all.size() >= count; }));
        // Drains work queued after the last report, so later checks see its effects.
        tvapp::test::pumpPending();
        return sharer;
    }

    FacebookTestProvider service;
};

TEST_F(ShareFacebookTest, AnImageWaitingForTheLoginIsKeptInAnOwnerOnlyFileUntilTheLoginAnswers) {
    const struct {
        FacebookTestProvider::Login login;
        std::vector<std::string> reports;
        std::vector<std::string> alerts;
    } cases[] = {
        {FacebookTestProvider::Login::Grant, {"auth YES"}, {}},
        {FacebookTestProvider::Login::Deny, {"auth NO"}, {}},
        {FacebookTestProvider::Login::ProviderError,
         {"auth NO"},
         {"Authorize Error: There was an error while authorizing"}},
    };
    for (const auto& c : cases) {
        // The first report and the alert count tell the three cases apart: "auth YES0", "auth NO0"
        // and "auth NO1".
        SCOPED_TRACE(c.reports[0] + std::to_string(c.alerts.size()));
        // Logs out, so the share must wait for the login.
        ShareFacebook::logout();
        service.setLogin(c.login);
        SharerOutcomes outcomes;
        auto sharer = sharing::Sharer::shareItem(kShareFacebookService,
                                                 ShareItem::image(platform::ui::UIImage::imageNamed("news.png"), "桥"));
        // Read before pumping: the item is already stored while the login is still pending.
        const Value kept = storedItem();
        ASSERT_TRUE(kept.isDictionary());
        const std::string path = kept.dict()->get("imagePath").str();
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
        // 0600 lets only the owner read or write the picture file.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_FALSE(kept.dict()->has("image")) << "the picture is in the file only";

        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !outcomes.all.empty(); }));
        tvapp::test::pumpPending();
        EXPECT_EQ(outcomes.all, c.reports);
        EXPECT_EQ(alerts(), c.alerts);
        // Whatever the login answer, the file and the stored entry are gone once it arrives.
        EXPECT_NE(::stat(path.c_str(), &info), 0) << "the file goes either way";
        EXPECT_TRUE(storedItem().isAbsent());
        // Only a granted login restores the item and shows its form with the picture and caption.
        if (c.reports[0] == "auth YES") {
            ASSERT_TRUE(tvapp::test::pumpUntil([&] { return shownForm() != nullptr; }));
            EXPECT_TRUE(sharer->item()->image());
            EXPECT_EQ(shownForm()->textView()->text(), "桥");
        }
        // Clears the alerts and dialogs, so the next case starts with a fresh share.
        for (const auto& alert : platform::ui::UIAlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        if (home->presentedViewController()) home->dismissViewControllerAnimated(false);
        tvapp::test::pumpPending();
    }
}

TEST_F(ShareFacebookTest, TextAndPicturePostToTheGraphWithTheActionsWrittenAsJson) {
    logIn();
    const struct {
        sharing::ShareItemRef item;
        std::string path;
        std::vector<std::string> parts;
    } cases[] = {
        {ShareItem::text("50% & \"more\""), "me/feed", {"actions -", "message -"}},
        {[] {
             // The picture case also carries text, expected as both a caption part and a message
             // part.
             auto item = ShareItem::image(platform::ui::UIImage::imageNamed("news.png"), "River");
             item->setText("seen today");
             return item;
         }(),
         "me/photos",
         {"actions -", "caption -", "message -", "picture picture"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SharerOutcomes outcomes;
        send(c.item, outcomes, 2);
        EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "finished"}));
        // The post is the last Graph call the provider recorded.
        const auto call = service.graphCalls().back();
        EXPECT_EQ(call.path, c.path);
        EXPECT_EQ(call.partsError, "");
        std::vector<std::string> parts;
        // Drops the parts every call carries and keeps each content part as its name plus its file
        // name, or "-" when it has none.
        for (const auto& part : call.parts)
            if (part.name != "format" && part.name != "sdk" && part.name != "sdk_version" &&
                part.name != "access_token")
                parts.push_back(part.name + " " + part.fileName.value_or("-"));
        EXPECT_EQ(parts, c.parts);
        const Value actions = common::json::deserializing::objectFromJSONString(call.query.at("actions"));
        ASSERT_TRUE(actions.isDictionary()) << call.query.at("actions");
        // The action name is "Get " followed by the app name, so the quotes and ampersand came
        // through the JSON round trip.
        EXPECT_EQ(actions.dict()->get("name").str(), R"(Get Kai "TV" & co)");
        EXPECT_EQ(actions.dict()->get("link").str(), "https://tvapp.example.org/a?b=c");
    }
    // The first recorded call is the text post, and its message arrives exactly as typed.
    EXPECT_EQ(service.graphCalls().front().query.at("message"), "50% & \"more\"");
}

TEST_F(ShareFacebookTest, ATextIsEditedInTheFormBeforeItIsPosted) {
    logIn();
    SharerOutcomes outcomes;
    auto sharer = sharing::Sharer::shareItem(kShareFacebookService, ShareItem::text("draft"));
    // A text share shows the form with the item's text before anything is posted.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return shownForm() != nullptr; }));
    EXPECT_EQ(shownForm()->textView()->text(), "draft");
    shownForm()->textView()->setText("final");
    // Saving sends the edited text, so the Graph call carries "final" rather than the draft.
    shownForm()->save();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return outcomes.all.size() >= 2; }));
    EXPECT_EQ(service.graphCalls().back().query.at("message"), "final");
}

TEST_F(ShareFacebookTest, ANetworkFailureKeepsTheSessionAndTheExpiredTokenCodeLogsInAgainAndSends) {
    logIn();
    {
        SharerOutcomes outcomes;
        // Makes the feed call fail in the network-failure way this test names; the session must
        // outlive it.
        service.failGraphCalls("me/feed", 0, "", 5);
        send(ShareItem::text("one"), outcomes, 2);
        EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "failed"}));
        // The stored login is still valid after the failure.
        EXPECT_TRUE(sharing::SharerClass::named(kShareFacebookService)->isServiceAuthorized());
    }
    SharerOutcomes outcomes;
    // The expired-token answer fails the first send; the reports below show a second send
    // finishing.
    service.failGraphCalls("me/feed", 400, kExpiredToken, 1);
    // Waits for five reports: the failed send, the new login and the resend, with the sharer's own
    // delegate kept.
    send(ShareItem::text("two"), outcomes, 5, true);
    EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "failed", "auth YES", "started", "finished"}));
    const auto calls = service.graphCalls();
    ASSERT_GE(calls.size(), 2u);
    // The failed call and the resend both carried the same text.
    EXPECT_EQ(calls[calls.size() - 2].query.at("message"), "two");
    EXPECT_EQ(calls.back().query.at("message"), "two");
}

TEST_F(ShareFacebookTest, TheFeedDialogNamesAnUntitledLinkByItselfAndEndsQuietlyAtTheBareRedirect) {
    logIn();
    const struct {
        std::string redirect;
        bool quiet;
    } cases[] = {{"fbconnect://success", true}, {"fbconnect://success?post_id=4_17", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirect);
        service.setFeedOutcome(c.redirect);
        SharerOutcomes outcomes;
        auto sharer = sharing::Sharer::shareItem(
            kShareFacebookService, ShareItem::URL(platform::net::Url::parse("http://127.0.0.1/n?a=1&b=2")));
        const auto dialog = ShareFacebook::facebook()->fbDialog();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return dialog->webView()->pageTitle() == "Post to Wall"; }));
        // Reads the dialog's query: an untitled link is named by its own address.
        const auto page = tvapp::test::peerFormFields(dialog->loadingURL().substr(dialog->loadingURL().find('?') + 1));
        EXPECT_EQ(page.at("name"), "http://127.0.0.1/n?a=1&b=2");
        EXPECT_EQ(page.at("link"), "http://127.0.0.1/n?a=1&b=2");
        // Submits the provider's feed form, which redirects as the case scripted.
        dialog->webView()->submitForm(service.dialogBase() + "feed/submit");
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !outcomes.all.empty(); }));
        tvapp::test::pumpPending();
        EXPECT_EQ(outcomes.all, std::vector<std::string>{"finished"});
        EXPECT_EQ(sharer->quiet(), c.quiet);
        const auto label = sharing::ShareActivityIndicator::currentIndicator()->subMessageLabel();
        EXPECT_EQ(label && label->text() == "Saved!", !c.quiet);
        // Resets the activity indicator, so the next case's label check starts clean.
        sharing::ShareActivityIndicator::currentIndicator()->resetForTesting();
    }
}

TEST_F(ShareFacebookTest, TheProfileIsStoredWithNullsAsEmptyTexts) {
    logIn();
    SharerOutcomes outcomes;
    auto item = ShareItem::create();
    // A user-info item asks for the profile instead of posting.
    item->setShareType(sharing::ShareTypeUserInfo);
    send(item, outcomes, 2);
    EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "finished"}));
    const Value profile = ShareFacebook::storedUserInfo();
    ASSERT_TRUE(profile.isDictionary());
    EXPECT_EQ(profile.dict()->get("name").str(), "Lin Wen");
    // Fields the provider sends as null are stored as empty texts, nested ones included.
    EXPECT_EQ(profile.dict()->get("email").str(), "");
    EXPECT_EQ(profile.dict()->get("location").dict()->get("name").str(), "");
}

TEST_F(ShareFacebookTest, ALoginThatLeftTheApplicationCompletesThroughItsAddressAndResumesTheShare) {
    auto app = platform::ui::UIApplication::sharedApplication();
    // Routes opened addresses back to the sharer, as an application delegate would.
    app->setDelegate(std::make_shared<OpenURLApplication>());
    // An item left waiting from before the login, to be resumed after it.
    platform::UserDefaults::standardUserDefaults()->setObject(
        kShareStoredItem, Value(ShareItem::text("waiting")->dictionaryRepresentation()));
    // Starts the login that leaves the application; it must open exactly one address.
    ShareFacebook::facebook()->authorizeWithFBAppAuth(false, true);
    ASSERT_EQ(app->openedURLs().size(), 1u);
    const std::string opened = app->openedURLs()[0];
    // The state from the opened address is echoed back in the answer below.
    const std::string state = tvapp::test::peerFormFields(opened.substr(opened.find('?') + 1)).at("state");

    SharerOutcomes outcomes;
    EXPECT_TRUE(
        app->handleOpenURL("fb1044://authorize#access_token=" + service.token() + "&expires_in=3600&state=" + state));
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return shownForm() != nullptr; }));
    EXPECT_EQ(outcomes.all, std::vector<std::string>{"auth YES"});
    EXPECT_EQ(shownForm()->textView()->text(), "waiting");
    // Resuming the share consumes the stored item.
    EXPECT_TRUE(storedItem().isAbsent());
    EXPECT_TRUE(sharing::SharerClass::named(kShareFacebookService)->isServiceAuthorized());
    // An address on another scheme is not the sharer's, so it is not handled.
    EXPECT_FALSE(app->handleOpenURL("tvapp://elsewhere"));
}

}  // namespace
}  // namespace sns::services::facebook
