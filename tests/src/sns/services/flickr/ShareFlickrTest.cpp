// The photo sharer against its loopback service over TLS: the frob login through the service's
// page, the upload and its pool additions, a token the service no longer takes, logging out,
// and a sharer that neither outlives its work nor leaves an upload file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIWebView.h"
#include "src/sns/clients/flickr/FlickrAPIContext.h"
#include "src/sns/clients/flickr/FlickrAPIRequest.h"
#include "src/sns/services/flickr/ShareFlickr.h"
#include "src/sns/sharing/forms/ShareFormOptionController.h"
#include "src/sns/sharing/lifecycle/ShareOAuthView.h"
#include "tests/src/sns/services/ServiceSharerFixture.h"
#include "tests/src/sns/sharing/SharerOutcomes.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/SecretCanaries.h"
#include "tests/support/providers/FlickrTestProvider.h"

namespace sns::services::flickr {
namespace {

using sharing::ShareCenter;
using sharing::ShareItem;
using sharing::test::SharerOutcomes;
using tvapp::test::FlickrTestProvider;
using tvapp::test::TestResponse;

// The callback the login page redirects to; it is also stored as the sharer's CallbackUrl key, so
// the redirect built in serveLoginPage lands where the sharer listens.
constexpr const char* kCallback = "tvapp-share://flickr-auth";

// Draws a 64×48 image filled with one colour in an offscreen context, then ends the context so the
// begin/end pair stays balanced for later drawing.
platform::ui::UIImageRef flickrPicture() {
    platform::ui::UIGraphicsBeginImageContext({64, 48});
    auto* ctx = platform::ui::UIGraphicsGetCurrentContext();
    ctx->setRGBFillColor(0.2, 0.5, 0.8, 1);
    ctx->fillRect({{0, 0}, {64, 48}});
    auto image = platform::ui::UIGraphicsGetImageFromCurrentImageContext();
    platform::ui::UIGraphicsEndImageContext();
    return image;
}

class ShareFlickrTest : public services::test::ServiceSharerFixture {
protected:
    // Points the API, web and upload URLs at the loopback service's root and trusts the test CA so
    // TLS to it succeeds; the service field is constructed before SetUp runs, so its key, secret
    // and URLs are ready here.
    void SetUp() override {
        ServiceSharerFixture::SetUp();
        trustTestCa();
        setKeys("flickr", {{"ConsumerKey", platform::Value(service.apiKey)},
                           {"SecretKey", platform::Value(service.sharedSecret)},
                           {"CallbackUrl", platform::Value(kCallback)},
                           {"APIURL", platform::Value(service.url(""))},
                           {"WebURL", platform::Value(service.url(""))},
                           {"UploadURL", platform::Value(service.url(""))}});
        // Group ids paired with their names; the share form's postgroup value names groups, and
        // the pool additions must carry the matching ids.
        service.setGroups({{"g1@N1", "Bridges"}, {"g2@N2", "Rivers & Lakes"}, {"g3@N3", "Night"}});
        canaries = &service.peer().canaries();
    }
    void TearDown() override {
        // Drops pages registered with setPage, so a login page from one test cannot answer in the
        // next.
        platform::ui::UIWebView::clearPagesForTesting();
        ServiceSharerFixture::TearDown();
    }

    // The service's login page answers at once with the callback carrying the frob.
    std::string serveLoginPage() {
        // Builds the login URL from the same key and secret the sharer is given, so the registered
        // page is the one the sharer opens (LogoutShowsTheLoginPageAgain checks this).
        auto context = clients::flickr::FlickrAPIContext::create(service.apiKey, service.sharedSecret);
        context->setAuthEndpoint(service.url("/services/auth/"));
        std::string page = context->loginURLFromFrobDictionary(nullptr, "write");
        platform::ui::UIWebView::setPage(page, {.redirectTo = std::string(kCallback) + "?frob=" + service.frob});
        return page;
    }
    static std::shared_ptr<sharing::ShareOAuthView> shownPage() { return shownOnTop<sharing::ShareOAuthView>(); }
    // Lets a test skip the login: the sharer finds a token already stored under
    // kShareFlickrAuthToken.
    void storeToken() { storeAuthValues("ShareFlickr", {{kShareFlickrAuthToken, service.token}}); }
    // An image item as the share form leaves it.
    static sharing::ShareItemRef photo(std::string title, std::string groups) {
        auto item = ShareItem::image(flickrPicture(), std::move(title));
        // These custom values use the form's own keys; postgroup holds comma-separated group names
        // such as "Rivers & Lakes,Bridges".
        item->setTags("bridge river");
        item->setCustomValue("1", "is_public");
        item->setCustomValue("0", "is_friend");
        item->setCustomValue("1", "is_family");
        // The ampersand checks that the description survives form encoding: the upload must show
        // "a walk & a view" intact.
        item->setCustomValue("a walk & a view", "description");
        item->setCustomValue(std::move(groups), "postgroup");
        return item;
    }
    // Lists the groups through a picker, as the form's option row does.
    void listGroups(ShareFlickr& sharer) {
        // The last image field is the group picker; enumerating through it loads the group list
        // that turns postgroup names into ids. An ASSERT failing here returns only from this
        // helper, not from the test.
        auto picker = sharing::ShareFormOptionController::create(
            sharer.shareFormFieldsForType(sharing::ShareTypeImage).back(), nullptr);
        sharer.ShareFormOptionControllerEnumerateOptions(*picker);
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return picker->didLoad(); }));
    }
    bool waitFor(const SharerOutcomes& outcomes, const std::string& last) {
        // Only the latest outcome is compared, so waiting for "finished" also matches after
        // "started"; false if pumpUntil gives up.
        return tvapp::test::pumpUntil([&] { return !outcomes.all.empty() && outcomes.all.back() == last; });
    }
    static bool uploadFileLeft() {
        // Any file in the temporary folder with the upload prefix counts, whether this case or an
        // earlier one left it.
        for (const auto& entry : std::filesystem::directory_iterator(platform::Paths::temporaryDirectory()))
            if (entry.path().filename().string().starts_with(clients::flickr::kFlickrAPIRequestUploadTempFilePrefix))
                return true;
        return false;
    }

    FlickrTestProvider service;
};

TEST_F(ShareFlickrTest, FrobLoginStoresTheTokenAndResumesTheShare) {
    // The page must be registered before the share starts, because with no stored token the sharer
    // opens it at once.
    serveLoginPage();
    SharerOutcomes outcomes;
    // No token is stored, so the share logs in first; "auth YES" is recorded once the frob is
    // traded.
    auto sharer = sharing::Sharer::shareItem("ShareFlickr", photo("Bridge", ""));
    ASSERT_TRUE(waitFor(outcomes, "auth YES"));
    // The token can be stored after the auth outcome is reported, so pump until it is there.
    ASSERT_TRUE(tvapp::test::pumpUntil(
        [&] { return ShareCenter::getAuthValueForKey(kShareFlickrAuthToken, "ShareFlickr").has_value(); }));
    EXPECT_EQ(ShareCenter::getAuthValueForKey(kShareFlickrAuthToken, "ShareFlickr")->reveal(), service.token);
    // The frob sent to flickr.auth.getToken must be the one the page redirected with.
    EXPECT_EQ(service.callsOf("flickr.auth.getToken").at(0).at("frob"), service.frob);
    EXPECT_EQ(std::dynamic_pointer_cast<ShareFlickr>(sharer)->flickrUserName(), service.userName);
    EXPECT_EQ(service.refused(), 0);
}

TEST_F(ShareFlickrTest, UploadThenOnePoolAdditionPerChosenGroup) {
    // "untitled" expects the upload title "photo"; "two groups" expects additions in postgroup
    // order, not listing order; "Gone,Night" expects no additions at all, even for the listed
    // Night.
    const struct {
        const char* name;
        const char* title;
        const char* groups;
        std::vector<std::string> added;  // group ids, in order
    } cases[] = {
        {"untitled, no group", "", "", {}},
        {"two groups", "Bridge", "Rivers & Lakes,Bridges", {"g2@N2", "g1@N1"}},
        {"a group no longer listed", "Bridge", "Gone,Night", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The service's call log grows across cases, so each case counts uploads and additions
        // before it starts and looks only at what follows.
        storeToken();
        const size_t uploadsBefore = service.callsOf("upload").size();
        const size_t addsBefore = service.callsOf("flickr.groups.pools.add").size();
        SharerOutcomes outcomes;
        // Watches the sharer after the block drops the test's only strong reference, to check it
        // is released once its work ends.
        std::weak_ptr<ShareFlickr> weak;
        {
            // Created through the class registry rather than shareItem, so no form is shown and
            // the item is set directly.
            auto sharer = std::dynamic_pointer_cast<ShareFlickr>(sharing::SharerClass::named("ShareFlickr")->create());
            weak = sharer;
            listGroups(*sharer);
            sharer->setItem(photo(c.title, c.groups));
            ASSERT_TRUE(sharer->send());
        }
        ASSERT_TRUE(waitFor(outcomes, "finished"));
        // Exactly started then finished: no auth outcome, because the token was already stored.
        EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "finished"}));

        const auto uploads = service.callsOf("upload");
        ASSERT_EQ(uploads.size(), uploadsBefore + 1);
        // An empty title goes up as "photo".
        EXPECT_EQ(uploads.back().at("title"), *c.title ? c.title : "photo");
        EXPECT_EQ(uploads.back().at("description"), "a walk & a view");
        EXPECT_EQ(uploads.back().at("tags"), "bridge river");
        EXPECT_EQ(uploads.back().at("is_friend"), "0");
        const auto adds = service.callsOf("flickr.groups.pools.add");
        std::vector<std::string> added;
        for (size_t i = addsBefore; i < adds.size(); ++i) added.push_back(adds[i].at("group_id"));
        EXPECT_EQ(added, c.added);
        for (size_t i = addsBefore; i < adds.size(); ++i)
            EXPECT_EQ(adds[i].at("photo_id"), std::to_string(7001 + uploadsBefore)) << "the upload's id";

        // Runs queued work first, so a release posted after finishing has happened before the weak
        // pointer is checked.
        tvapp::test::pumpPending();
        EXPECT_TRUE(weak.expired()) << "the sharer is let go after its work";
        EXPECT_FALSE(uploadFileLeft());
    }
    EXPECT_EQ(service.refused(), 0);
}

TEST_F(ShareFlickrTest, FailuresAndCancelLeaveNoFileAndNoSharer) {
    const struct {
        const char* name;
        bool cancel;
        std::vector<TestResponse> uploadReply;
        std::vector<std::string> outcomes;
    } cases[] = {
        {"refused upload", false, {FlickrTestProvider::fail(5, "Filetype was not recognised")}, {"started", "failed"}},
        {"cancelled upload", true, {tvapp::test::LoopbackPeer::stall()}, {"started", "cancelled"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeToken();
        // Replaces the upload reply for each case; the host and path are the ones the upload POST
        // goes to.
        service.peer().script("POST", "flickr.localhost", "/services/upload/", c.uploadReply);
        SharerOutcomes outcomes;
        std::weak_ptr<ShareFlickr> weak;
        {
            auto sharer = std::dynamic_pointer_cast<ShareFlickr>(sharing::SharerClass::named("ShareFlickr")->create());
            weak = sharer;
            sharer->setItem(photo("Bridge", ""));
            ASSERT_TRUE(sharer->send());
            if (c.cancel) {
                // Waits until the upload reached the service or its file was written, then until
                // "started" is the only outcome, so the cancel interrupts a running upload.
                ASSERT_TRUE(
                    tvapp::test::pumpUntil([&] { return !service.callsOf("upload").empty() || uploadFileLeft(); }));
                ASSERT_TRUE(tvapp::test::pumpUntil([&] { return outcomes.all.size() == 1; }));
                // The cancel comes before the block ends, so "cancelled" takes the place of
                // "finished".
                sharer->sendDidCancel();
            }
        }
        ASSERT_TRUE(waitFor(outcomes, c.outcomes.back()));
        EXPECT_EQ(outcomes.all, c.outcomes);
        tvapp::test::pumpPending();
        // Both a refused and a cancelled upload must release the sharer and delete the upload
        // file.
        EXPECT_TRUE(weak.expired());
        EXPECT_FALSE(uploadFileLeft());
    }
}

TEST_F(ShareFlickrTest, ATokenTheServiceRefusesAsksForANewLogin) {
    const struct {
        const char* name;
        // True to trigger the refusal through the group picker instead of a send.
        bool listGroups;  // else the token check of a send
        // What the sharer resumes after the new login: SharePendingSend after a send's check,
        // SharePendingShare after listing groups.
        int pendingAction;
    } cases[] = {
        {"while checking before a send", false, sharing::SharePendingSend},
        {"while listing groups", true, sharing::SharePendingShare},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeToken();
        // The service now refuses the stored token, and the login page is ready for the relogin.
        service.expireToken();
        serveLoginPage();
        SharerOutcomes outcomes;
        auto sharer = std::dynamic_pointer_cast<ShareFlickr>(sharing::SharerClass::named("ShareFlickr")->create());
        sharer->setItem(photo("Bridge", ""));
        if (c.listGroups) {
            auto picker = sharing::ShareFormOptionController::create(
                sharer->shareFormFieldsForType(sharing::ShareTypeImage).back(), nullptr);
            sharer->ShareFormOptionControllerEnumerateOptions(*picker);
        } else {
            ASSERT_TRUE(sharer->send());
        }
        ASSERT_TRUE(waitFor(outcomes, "failed"));
        EXPECT_EQ(sharer->pendingAction(), c.pendingAction);
        EXPECT_EQ(outcomes.lastError->localizedDescription(), "Could not authenticate you. Please relogin.");
        EXPECT_FALSE(sharer->isAuthorized()) << "the refused token is dropped";
        EXPECT_TRUE(service.callsOf("upload").empty());
        // Dismisses alerts and any presented login so the next case starts from the home screen.
        for (const auto& alert : platform::ui::UIAlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        if (home->presentedViewController()) home->dismissViewControllerAnimated(false);
        tvapp::test::pumpPending();
    }
}

TEST_F(ShareFlickrTest, OtherFailuresOfTheCheckAndTheListAreReported) {
    storeToken();
    // Error 105 on both calls is not a refused token; its code passes through unchanged and no
    // relogin follows.
    service.failMethod("flickr.auth.checkToken", 105);
    service.failMethod("flickr.groups.pools.getGroups", 105);
    SharerOutcomes outcomes;
    auto sharer = std::dynamic_pointer_cast<ShareFlickr>(sharing::SharerClass::named("ShareFlickr")->create());
    sharer->setItem(photo("Bridge", ""));
    ASSERT_TRUE(sharer->send());
    // The failing token check must still end the send with "failed".
    ASSERT_TRUE(waitFor(outcomes, "failed")) << "the send does not wait forever";
    EXPECT_EQ(outcomes.lastError->code(), 105);
    for (const auto& alert : platform::ui::UIAlertView::visibleAlertViews())
        alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);

    auto picker = sharing::ShareFormOptionController::create(
        sharer->shareFormFieldsForType(sharing::ShareTypeImage).back(), nullptr);
    sharer->ShareFormOptionControllerEnumerateOptions(*picker);
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !alerts().empty(); })) << "the picker is told";
    // The picker's failure shows an alert; the first 11 characters are exactly "No Options:".
    EXPECT_EQ(alerts().front().substr(0, 11), "No Options:");
}

TEST_F(ShareFlickrTest, LogoutShowsTheLoginPageAgain) {
    storeToken();
    // A stored token makes the class authorised; logout must remove it from the store.
    ASSERT_TRUE(sharing::SharerClass::named("ShareFlickr")->isServiceAuthorized());
    sharing::SharerClass::named("ShareFlickr")->logout();
    EXPECT_FALSE(ShareCenter::getAuthValueForKey(kShareFlickrAuthToken, "ShareFlickr").has_value());
    const std::string page = serveLoginPage();
    platform::ui::UIWebView::removePage(page);  // the page stays up
    auto sharer = sharing::Sharer::shareItem("ShareFlickr", photo("Bridge", ""));
    // No token is left, so sharing opens the OAuth view, which must load the same URL
    // serveLoginPage built.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return shownPage() != nullptr; }));
    EXPECT_EQ(shownPage()->pageURL(), page);
}

}  // namespace
}  // namespace sns::services::flickr
