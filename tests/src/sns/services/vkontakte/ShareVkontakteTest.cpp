// The wall sharer against its loopback service over TLS: the implicit grant on its page (token
// in the keychain, user id, expiry, state, denial), the wall post of texts and links, the
// four-step picture chain with the upload's JSON "photo" sent back escaped, and the captcha
// alert whose answer resends the held call. No log shows the token.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIWebView.h"
#include "src/sns/services/vkontakte/ShareVkontakte.h"
#include "src/sns/services/vkontakte/ShareVkontakteOAuthView.h"
#include "src/sns/sharing/forms/ShareFormControllerLargeTextField.h"
#include "tests/src/sns/services/ServiceSharerFixture.h"
#include "tests/src/sns/sharing/SharerOutcomes.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/providers/VkontakteTestProvider.h"

namespace sns::services::vkontakte {
namespace {

using platform::ui::UIAlertView;
using sharing::ShareItem;
using sharing::test::SharerOutcomes;
using tvapp::test::VkontakteTestProvider;

// captchaAlert finds the captcha alert only by this exact title, trailing newlines included.
constexpr const char* kCaptchaTitle = "Введите код:\n\n\n\n\n";

class ShareVkontakteTest : public services::test::ServiceSharerFixture {
protected:
    void SetUp() override {
        ServiceSharerFixture::SetUp();
        // The test CA is trusted because the service answers over TLS.
        trustTestCa();
        loadPagesOverHttp();
        setKeys("vkontakte", {{"URL", platform::Value(service.baseUrl())}, {"AppId", platform::Value("4193527")}});
        // The base fixture reads canaries through this pointer, and here they are the service
        // peer's.
        canaries = &service.peer().canaries();
    }
    void TearDown() override {
        ServiceSharerFixture::TearDown();
        tvapp::test::pumpPending();
    }

    // Returns null when the sharer is not a ShareVkontakte, so callers that go on to dereference
    // it need the cast to succeed.
    static std::shared_ptr<ShareVkontakte> sharerOf(const sharing::SharerRef& sharer) {
        return std::dynamic_pointer_cast<ShareVkontakte>(sharer);
    }
    // Logs in through the page (the item, when given, is then shared).
    std::shared_ptr<ShareVkontakte> logIn(const sharing::ShareItemRef& item, const SharerOutcomes& outcomes,
                                          size_t reports) {
        auto sharer = sharerOf(sharing::Sharer::shareItem(kShareVkontakteService, item));
        // The wait ends once the given number of reports have come, then queued work is drained so
        // any screens it opens are in place.
        EXPECT_TRUE(tvapp::test::pumpUntil([&] { return outcomes.all.size() >= reports; }));
        tvapp::test::pumpPending();
        return sharer;
    }
    std::shared_ptr<sharing::ShareFormControllerLargeTextField> shownForm() const {
        return shownOnSharer<sharing::ShareFormControllerLargeTextField>();
    }
    std::vector<std::string> methodsCalled() const {
        std::vector<std::string> names;
        // Lists the service's method names in the order they were called; the photo upload is not
        // a method call, so it never appears here.
        for (const auto& call : service.calls()) names.push_back(call.method);
        return names;
    }
    static std::shared_ptr<UIAlertView> captchaAlert() {
        for (const auto& alert : UIAlertView::visibleAlertViews())
            if (alert->title() == kCaptchaTitle) return alert;
        return nullptr;
    }
    // The item sent with a login stored through the page first.
    std::shared_ptr<ShareVkontakte> shareLoggedIn(const sharing::ShareItemRef& item, SharerOutcomes& outcomes) {
        auto sharer = sharerOf(sharing::SharerClass::named(kShareVkontakteService)->create());
        // The delegate is cleared before the item is set and the share begins.
        sharer->setShareDelegate(nullptr);
        sharer->setItem(item);
        // Without a stored token, share() goes through the login page first, and the wait needs
        // both the token and a report; with one, send() posts at once.
        if (!sharer->isAuthorized()) {
            sharer->share();
            EXPECT_TRUE(tvapp::test::pumpUntil([&] { return sharer->isAuthorized() && !outcomes.all.empty(); }));
        } else {
            EXPECT_TRUE(sharer->send());
            EXPECT_TRUE(tvapp::test::pumpUntil([&] { return !outcomes.all.empty(); }));
        }
        tvapp::test::pumpPending();
        return sharer;
    }

    VkontakteTestProvider service;
};

TEST_F(ShareVkontakteTest, TheRedirectStoresTokenUserAndTheEarlierExpiry) {
    const struct {
        const char* expiresIn;
        double lifetime;
    } cases[] = {{"86400", 86400}, {"3600", 3600}, {"", 86400}, {"0", 86400}, {"604800", 86400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expiresIn);
        // The token is flushed at the start of each case, so each one begins unauthorised and goes
        // through the page.
        ShareVkontakte::flushAccessToken();
        service.setLogin(VkontakteTestProvider::Login::Grant, c.expiresIn);
        SharerOutcomes outcomes;
        auto sharer = sharerOf(sharing::SharerClass::named(kShareVkontakteService)->create());
        EXPECT_FALSE(sharer->isAuthorized());
        sharer->promptAuthorization();
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return sharer->isAuthorized(); }));
        EXPECT_EQ(sharer->accessUserId(), VkontakteTestProvider::kUserId);
        EXPECT_EQ(sharer->accessToken()->reveal(), service.token());
        EXPECT_DOUBLE_EQ(*sharer->expirationDate(), clock.now() + c.lifetime);
        // The token is a keychain item; the defaults hold no copy of it.
        const auto defaults = platform::UserDefaults::standardUserDefaults()->dictionaryRepresentation();
        EXPECT_EQ(defaults->description().find(service.token()), std::string::npos);
        // Once the clock passes the expiry, a freshly created sharer is no longer authorised.
        clock.advance(c.lifetime + 1);
        EXPECT_FALSE(sharerOf(sharing::SharerClass::named(kShareVkontakteService)->create())->isAuthorized());
        EXPECT_TRUE(outcomes.all.empty()) << "no item: nothing shared, no report";
    }
}

TEST_F(ShareVkontakteTest, ARefusedOrUnverifiableRedirectStoresNothing) {
    const struct {
        VkontakteTestProvider::Login login;
        std::vector<std::string> reports;
    } cases[] = {
        {VkontakteTestProvider::Login::Deny, {}},
        {VkontakteTestProvider::Login::NoUserId, {"auth NO"}},
        {VkontakteTestProvider::Login::WrongState, {"auth NO"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.login));
        service.setLogin(c.login, "86400");
        SharerOutcomes outcomes;
        auto sharer = sharerOf(sharing::Sharer::shareItem(kShareVkontakteService, ShareItem::text("hello")));
        // The wait ends once the login page has been dismissed.
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return home->presentedViewController() == nullptr; }));
        tvapp::test::pumpPending();
        EXPECT_EQ(outcomes.all, c.reports);
        EXPECT_FALSE(sharer->isAuthorized());
        EXPECT_TRUE(service.calls().empty());
    }
}

TEST_F(ShareVkontakteTest, ALinkIsPostedAsAttachmentWithTheTextOrItselfAsMessage) {
    const std::string link = "http://127.0.0.1/news/1?a=b&c=d";
    const struct {
        std::optional<std::string> text;
        std::string message;
    } cases[] = {{std::nullopt, link}, {"50% done & open", "50% done & open"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        SharerOutcomes outcomes;
        auto item = ShareItem::URL(platform::net::Url::parse(link), "大桥");
        item->setText(c.text);
        shareLoggedIn(item, outcomes);
        EXPECT_EQ(outcomes.all, std::vector<std::string>{"finished"});
        const auto calls = service.calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().method, "wall.post");
        EXPECT_EQ(calls.back().fields.at("message"), c.message);
        EXPECT_EQ(calls.back().fields.at("attachment"), link);
    }
}

TEST_F(ShareVkontakteTest, AnImageRunsTheFourStepsAndPostsWithItsTitle) {
    SharerOutcomes outcomes;
    // The image takes four steps: ask for the upload server, upload the photo, save it, then post;
    // methodsCalled shows three of them because the upload goes to the upload address rather than
    // to a method.
    shareLoggedIn(ShareItem::image(platform::ui::UIImage::imageNamed("news.png"), "桥 & river"), outcomes);
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !outcomes.all.empty(); }));
    EXPECT_EQ(outcomes.all, std::vector<std::string>{"finished"});
    EXPECT_EQ(methodsCalled(),
              (std::vector<std::string>{"photos.getWallUploadServer", "photos.saveWallPhoto", "wall.post"}));
    const auto uploads = service.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    // The upload must begin with the field name "photo" and the file name "photo.jpg".
    EXPECT_EQ(uploads[0].rfind("photo photo.jpg ", 0), 0u) << uploads[0];
    // The peer accepts the save only when server, photo and hash come back as it gave them.
    const auto post = service.calls().back();
    // The attachment is the photo id that the save step returned.
    EXPECT_EQ(post.fields.at("attachment"), VkontakteTestProvider::kPhotoId);
    EXPECT_EQ(post.fields.at("message"), "桥 & river");
}

TEST_F(ShareVkontakteTest, TheServicesErrorTextOrNoReplyFailsTheShareAndEndsThePictureChain) {
    const auto link = [] { return ShareItem::URL(platform::net::Url::parse("http://127.0.0.1/a")); };
    const auto picture = [] { return ShareItem::image(platform::ui::UIImage::imageNamed("news.png"), "t"); };
    const struct {
        std::string method;     // the call that fails
        // A failing method with error text fails the share, and the error's domain is that text
        // with code 1; a cut connection fails it with no text to compare.
        const char* errorText;  // nullptr: its connection is cut off
        sharing::ShareItemRef item;
        std::vector<std::string> called;
    } cases[] = {
        {"/method/wall.post", "Access to adding post denied", link(), {"wall.post"}},
        {"/method/wall.post", nullptr, link(), {}},
        {"/method/photos.getWallUploadServer", "Access denied", picture(), {"photos.getWallUploadServer"}},
        {"/upload", nullptr, picture(), {"photos.getWallUploadServer"}},
    };
    // Calls pile up across cases, so each case compares only the names added since the previous
    // one; a case with an empty list is not compared.
    size_t before = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + (c.errorText ? c.errorText : " cut off"));
        // failMethod is called with empty arguments at the start of each case, before the case
        // sets its own failure.
        service.failMethod({}, {});
        if (c.errorText) service.failMethod(c.method.substr(std::string("/method/").size()), c.errorText);
        else
            service.peer().script(c.method == "/upload" ? "POST" : "GET", "vk.localhost", c.method,
                                  {tvapp::test::LoopbackPeer::reset()});
        SharerOutcomes outcomes;
        shareLoggedIn(c.item, outcomes);
        EXPECT_EQ(outcomes.all, std::vector<std::string>{"failed"});
        ASSERT_TRUE(outcomes.lastError);
        if (c.errorText) {
            EXPECT_EQ(outcomes.lastError->domain(), c.errorText);
            EXPECT_EQ(outcomes.lastError->code(), 1);
        }
        const auto names = methodsCalled();
        if (!c.called.empty())
            EXPECT_EQ(std::vector<std::string>(names.begin() + static_cast<long>(before), names.end()), c.called);
        before = names.size();
    }
}

TEST_F(ShareVkontakteTest, ATextIsEditedInTheFormThenPosted) {
    SharerOutcomes outcomes;
    // The first share stores a login, so the next share opens the text form instead of the page;
    // its reports are then cleared.
    shareLoggedIn(ShareItem::URL(platform::net::Url::parse("http://127.0.0.1/a")), outcomes);
    outcomes.all.clear();
    auto sharer = sharerOf(sharing::Sharer::shareItem(kShareVkontakteService, ShareItem::text("draft")));
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return shownForm() != nullptr; }));
    EXPECT_EQ(shownForm()->textView()->text(), "draft");
    shownForm()->textView()->setText("final + 100%");
    shownForm()->save();
    // The first report may be "started", so the wait lasts until a later report arrives.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !outcomes.all.empty() && outcomes.all.back() != "started"; }));
    EXPECT_EQ(outcomes.all.back(), "finished");
    EXPECT_EQ(service.calls().back().fields.at("message"), "final + 100%");
}

TEST_F(ShareVkontakteTest, TheCaptchaAnswerResendsTheHeldCallAndCancelSendsNothing) {
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer ? "OK" : "Cancel");
        // The service asks for a captcha on the first wall.post only, so the resend goes through.
        service.askCaptchaOnce("wall.post", "x&7 y");
        SharerOutcomes outcomes;
        auto sharer = shareLoggedIn(ShareItem::URL(platform::net::Url::parse("http://127.0.0.1/a")), outcomes);
        EXPECT_EQ(outcomes.all, std::vector<std::string>{"failed"});
        ASSERT_TRUE(outcomes.lastError);
        EXPECT_EQ(outcomes.lastError->domain(), "Captcha needed");
        const auto alert = captchaAlert();
        ASSERT_TRUE(alert);
        EXPECT_TRUE(sharer->isCaptcha());
        // The held call carries the token: it waits in memory, never in the defaults.
        EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->dictionaryRepresentation()->description().find(
                      service.token()),
                  std::string::npos);
        auto field =
            std::dynamic_pointer_cast<platform::ui::UITextField>(alert->viewWithTag(kShareVkontakteCaptchaFieldTag));
        ASSERT_TRUE(field);
        std::shared_ptr<platform::ui::UIImageView> picture;
        for (const auto& view : alert->boxView()->subviews())
            if (auto imageView = std::dynamic_pointer_cast<platform::ui::UIImageView>(view)) picture = imageView;
        ASSERT_TRUE(picture);
        // The captcha picture loads after the alert appears, and the answer is given only once it
        // has.
        EXPECT_TRUE(tvapp::test::pumpUntil([&] { return picture->image() != nullptr; }));
        const size_t callsBefore = service.calls().size();
        outcomes.all.clear();
        field->setText("x&7 y");
        // The test drops its own reference first, so the alert's answer must resend the held call
        // without it.
        sharer.reset();
        // Button 1 answers OK; the cancel index sends nothing and reports nothing.
        alert->panelButtonTapped(answer ? 1 : alert->cancelButtonIndex());
        if (!answer) {
            tvapp::test::pumpPending();
            EXPECT_EQ(service.calls().size(), callsBefore);
            EXPECT_TRUE(outcomes.all.empty());
            continue;
        }
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !outcomes.all.empty(); }));
        EXPECT_EQ(outcomes.all, std::vector<std::string>{"finished"});
        const auto calls = service.calls();
        // Exactly one more call goes out, carrying the sid the service gave and the typed key, "&"
        // and space included.
        ASSERT_EQ(calls.size(), callsBefore + 1);
        EXPECT_EQ(calls.back().fields.at("captcha_sid"), VkontakteTestProvider::kCaptchaSid);
        EXPECT_EQ(calls.back().fields.at("captcha_key"), "x&7 y");
    }
}

}  // namespace
}  // namespace sns::services::vkontakte
