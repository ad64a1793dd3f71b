// The Renren sharer and the publish-photo dialog against the fixture backend's stand-in, through
// the real login dialog: the 140-character limit, links posted unescaped, items that cannot be
// sent, pictures going to the dialog, the settings screen's binding, a send without a session,
// a cancelled login, the status answers; the dialog's counter, upload, and error alerts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIWindow.h"
#include "src/sns/clients/renren/RenrenPublishPhoto.h"
#include "src/sns/services/ServiceSharers.h"
#include "src/sns/services/renren/ShareRenRen.h"
#include "src/sns/sharing/builtin/FrameworkSharers.h"
#include "src/sns/sharing/forms/ShareFormControllerLargeTextField.h"
#include "tests/src/sns/clients/renren/RenrenFixture.h"
#include "tests/src/sns/sharing/SharerOutcomes.h"

namespace sns::services::renren {
namespace {

using clients::renren::Renren;
using clients::renren::RenrenDialogView;
using clients::renren::RenrenPublishPhotoDialogModel;
using sharing::ShareItem;
using sharing::test::SharerOutcomes;

// Drives the "ShareRenRen" sharer and the Renren publish-photo dialog through the fixture backend
// and the real login page. SetUp registers the framework and service sharers, so
// SharerClass::named can find the class. Each test builds instances with newSharer, and most first
// call logIn, which waits until the session and the stored user id are both present. Results are
// read from posted(), the backend's record of API calls, and from the SharerOutcomes reports. The
// dialog helpers search the window's subviews for the dialog. planRestReply sets the backend's
// answer for the REST endpoint, which is how the error cases are produced.
class ShareRenRenTest : public clients::renren::test::RenrenFixture {
protected:
    void SetUp() override {
        RenrenFixture::SetUp();
        // Both registrations are needed before the sharer can be looked up by name, both here and
        // by Sharer::shareItem.
        sharing::registerFrameworkSharers();
        services::registerServiceSharers();
    }

    std::shared_ptr<ShareRenRen> newSharer(const sharing::ShareItemRef& item) {
        auto sharer = std::dynamic_pointer_cast<ShareRenRen>(sharing::SharerClass::named("ShareRenRen")->create());
        sharer->setItem(item);
        // With no delegate, the reports reach the tests only through SharerOutcomes.
        sharer->setShareDelegate(nullptr);  // the reports alone
        return sharer;
    }
    // A login through the dialog the facade opens.
    void logIn() {
        auto binder = newSharer(ShareItem::create());
        // authorize() answers false because the login finishes later, through the dialog that
        // submitLogin fills in.
        ASSERT_FALSE(binder->authorize());
        ASSERT_TRUE(submitLogin(*Renren::sharedRenren()));
        // Logged in once the user's id is stored too (no call of the login is left running).
        ASSERT_TRUE(tvapp::test::pumpUntil([&] {
            return Renren::sharedRenren()->isSessionValid() &&
                   platform::UserDefaults::standardUserDefaults()->objectForKey("renren_session_UserId").present();
        }));
    }
    std::vector<std::string> posted() const { return backend->renren().posted(); }
    // The publish-photo dialog on screen.
    std::shared_ptr<RenrenDialogView> photoDialog() const {
        // Returns the first RenrenDialogView among the window's direct subviews, or nullptr when
        // none is on screen.
        for (const auto& view : window->subviews())
            if (auto dialog = std::dynamic_pointer_cast<RenrenDialogView>(view)) return dialog;
        return nullptr;
    }
    std::shared_ptr<RenrenPublishPhotoDialogModel> photoModel() const {
        auto dialog = photoDialog();
        return dialog ? std::dynamic_pointer_cast<RenrenPublishPhotoDialogModel>(dialog->dialogModel()) : nullptr;
    }
    // The dialog once it shows the person's name and no call is running.
    std::shared_ptr<RenrenPublishPhotoDialogModel> readyPhotoModel() {
        std::shared_ptr<RenrenPublishPhotoDialogModel> model;
        const bool ready = tvapp::test::pumpUntil([&] {
            model = photoModel();
            const auto request = Renren::sharedRenren()->request();
            // The name label shows the user's name only once the user information has arrived.
            // Waiting for the request to stop as well keeps a leftover call from taking a reply
            // planned later.
            return model && model->internal()->userNameLabel()->text() == "人人用户" && request && !request->loading();
        });
        return ready ? model : nullptr;
    }
    void planRestReply(const std::string& body) {
        // The body answers the next call to the REST server path. The empty first argument is
        // passed to control as it stands.
        backend->plans().control("", platform::Dictionary::of({{"path", "/renren/api/restserver.do"}, {"body", body}}));
    }
};

TEST_F(ShareRenRenTest, StatusesUpTo140ArePostedAndLongerOnesRefused) {
    logIn();
    // This string is 140 characters but more than 140 bytes, because "中" is three bytes in UTF-8.
    // The limit therefore counts characters.
    const std::string at140 = std::string(139, 'a') + "中";
    const std::string at141 = at140 + "b";
    // The link is percent-escaped, and the expected status below is its unescaped form, including
    // the CJK character.
    const std::string link = "http://example.com/a%20b?q=%E4%B8%AD";
    const struct {
        const char* name;
        sharing::ShareItemRef item;
        bool sent;
        std::string status;
    } cases[] = {
        {"140 characters", ShareItem::text(at140), true, at140},
        {"141 characters", ShareItem::text(at141), false, ""},
        {"a link, unescaped", ShareItem::URL(platform::net::Url::parse(link), "t"), true,
         "http://example.com/a b?q=中"},
        {"no text", ShareItem::text(std::nullopt), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharerOutcomes outcomes;
        auto sharer = newSharer(c.item);
        sharer->show();
        // Dismisses any form that show() presented, so the send below runs straight from the item.
        if (home->presentedViewController()) home->dismissViewControllerAnimated(false);
        EXPECT_EQ(sharer->send(), c.sent);
        if (!c.sent) {
            // A refused send must report nothing, not even "started", once pending work has run.
            tvapp::test::pumpPending();
            EXPECT_TRUE(outcomes.all.empty());
            continue;
        }
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return outcomes.all.size() >= 2; }));
        EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "finished"}));
        EXPECT_EQ(posted().back(), "status.set: " + c.status);
    }
}

// As the detail screens share: nobody but the screens holds the sharer, which goes with them
// when the form's Send closes them; the status still goes.
TEST_F(ShareRenRenTest, AShareHeldOnlyByItsScreensIsSentFromTheForm) {
    logIn();
    SharerOutcomes outcomes;
    (void)sharing::Sharer::shareItem("ShareRenRen", ShareItem::text("市区新增三条公交线路"));
    std::shared_ptr<sharing::ShareFormControllerLargeTextField> form;
    ASSERT_TRUE(tvapp::test::pumpUntil([&] {
        auto sharer = std::dynamic_pointer_cast<sharing::Sharer>(home->presentedViewController());
        form = sharer
                   ? std::dynamic_pointer_cast<sharing::ShareFormControllerLargeTextField>(sharer->topViewController())
                   : nullptr;
        return form && form->isViewLoaded();
    }));
    EXPECT_EQ(form->maxTextLength(), 140u);
    form->save();
    // Drops the test's own reference to the form, so the send has to survive the screens closing.
    form.reset();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return outcomes.all.size() >= 2; }));
    EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(posted().back(), "status.set: 市区新增三条公交线路");
}

TEST_F(ShareRenRenTest, StatusAnswersThatAreNotResultOneFail) {
    logIn();
    const struct {
        const char* name;
        std::string reply;
        long code;
        std::string text;
    } cases[] = {
        // A message in the answer makes it a failure of the transport, in the platform's words.
        {"result 0 with a message", R"({"result":0,"error_msg":"内容重复"})", 1,
         "The operation couldn’t be completed. (renrenErrDomain error 10000.)"},
        {"result 0", R"({"result":0})", 1, ""},
        {"no result", R"({"ok":1})", 1, ""},
        {"error_code", R"({"error_code":10702,"error_msg":"x"})", 1,
         "The operation couldn’t be completed. (renrenErrDomain error 10702.)"},
        {"OAuth error", R"({"error":"expired_token","error_description":"过期"})", 1, "过期"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This reply answers the status call that the send below makes.
        planRestReply(c.reply);
        SharerOutcomes outcomes;
        auto sharer = newSharer(ShareItem::text("hello"));
        // Sets the status value directly, since no form runs to fill it in.
        sharer->item()->setCustomValue(std::string("hello"), "status");
        ASSERT_TRUE(sharer->send());
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return outcomes.all.size() >= 2; }));
        EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "failed"}));
        ASSERT_TRUE(outcomes.lastError);
        EXPECT_EQ(outcomes.lastError->code(), c.code);
        EXPECT_EQ(outcomes.lastError->localizedDescription(), c.text);
    }
}

TEST_F(ShareRenRenTest, BindingFromTheSettingsShowsNoFormAndACancelledLoginIsAFailure) {
    SharerOutcomes outcomes;
    auto binder = newSharer(ShareItem::create());
    EXPECT_FALSE(binder->isAuthorized());
    ASSERT_FALSE(binder->authorize());
    auto page = loadedLoginPage(*Renren::sharedRenren());
    ASSERT_TRUE(page);
    // The person cancels on the page.
    ASSERT_TRUE(page->tapLinkWithText("取消"));
    tvapp::test::pumpPending();
    EXPECT_EQ(outcomes.all, std::vector<std::string>{"auth NO"});
    EXPECT_FALSE(binder->isAuthorized());

    outcomes.all.clear();
    ASSERT_FALSE(binder->authorize());
    ASSERT_TRUE(submitLogin(*Renren::sharedRenren()));
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !outcomes.all.empty(); }));
    EXPECT_EQ(outcomes.all, std::vector<std::string>{"auth YES"});
    // A fresh instance is authorized too, so the session is kept for the class, not for each
    // instance.
    EXPECT_TRUE(newSharer(ShareItem::create())->isAuthorized());
    EXPECT_TRUE(sharing::SharerClass::named("ShareRenRen")->isServiceAuthorized());
    tvapp::test::pumpPending();
    // A binding alone must leave no share form presented.
    EXPECT_FALSE(home->presentedViewController());

    // The class's logout ends it for every instance.
    sharing::SharerClass::named("ShareRenRen")->logout();
    EXPECT_FALSE(binder->isAuthorized());
}

TEST_F(ShareRenRenTest, ASendWithoutASessionAsksForANewLogin) {
    SharerOutcomes outcomes;
    auto sharer = newSharer(ShareItem::text("hello"));
    sharer->item()->setCustomValue(std::string("hello"), "status");
    // send() starts the share even without a session. The failure comes afterwards as a "failed"
    // report.
    EXPECT_TRUE(sharer->send());
    tvapp::test::pumpPending();
    EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "failed"}));
    // Either nothing was posted or the last call was not this status.
    EXPECT_TRUE(posted().empty() || posted().back().rfind("status.set: hello", 0) != 0);
}

TEST_F(ShareRenRenTest, APictureOpensThePublishPhotoDialogAndNeverTheStatus) {
    logIn();
    const size_t before = posted().size();
    auto sharer = newSharer(ShareItem::image(platform::ui::UIImage::imageNamed("Ball32.png"), "球"));
    sharer->show();
    auto model = readyPhotoModel();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->internal()->captionTextView()->text(), "球");
    // Closes the dialog that show() opened, so the wait below proves that send() opens a new one.
    photoDialog()->dismiss(false);
    sharer->item()->setCustomValue(std::string("球"), "status");
    EXPECT_TRUE(sharer->send());
    ASSERT_TRUE(readyPhotoModel());
    // An image item goes only to the dialog; no status is posted.
    EXPECT_EQ(posted().size(), before);
    EXPECT_FALSE(home->presentedViewController());
}

TEST_F(ShareRenRenTest, ThePublishPhotoDialogCountsUploadsAndShowsUploadErrors) {
    logIn();
    auto renren = Renren::sharedRenren();
    const std::string at140 = std::string(139, 'p') + "图";
    // Opens the dialog directly through the client, with no sharer involved.
    renren->publishPhotoSimplyWithImage(platform::ui::UIImage::imageNamed("Ball32.png"), at140);
    auto model = readyPhotoModel();
    ASSERT_TRUE(model);
    auto internal = model->internal();
    // A caption of exactly 140 characters shows the full count in dark gray.
    EXPECT_EQ(internal->captionLimitLabel()->text(), "140/140");
    EXPECT_TRUE(internal->captionLimitLabel()->textColor()->isEqual(*platform::ui::UIColor::darkGrayColor()));

    // One more character: red, and the upload is refused with an alert.
    internal->captionTextView()->setText(at140 + "x");
    // Called by hand so the counter reads the new text.
    internal->textViewDidChange(*internal->captionTextView());
    EXPECT_EQ(internal->captionLimitLabel()->text(), "141/140");
    EXPECT_TRUE(internal->captionLimitLabel()->textColor()->isEqual(*platform::ui::UIColor::redColor()));
    const size_t before = posted().size();
    internal->doUpload();
    EXPECT_EQ(alerts(), std::vector<std::string>{"提示: 照片描述不能超过140字符"});
    tvapp::test::pumpPending();
    EXPECT_EQ(posted().size(), before);
    platform::ui::Automation::tapAlertButton("确定");

    // Error 20102 shows its text.
    planRestReply(R"({"error_code":20102,"error_msg":"x","request_args":[{"key":"method","value":"photos.upload"}]})");
    internal->captionTextView()->setText(at140);
    internal->doUpload();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !alerts().empty(); }));
    // The alert's title is empty, so the alert reads as ": " followed by the message.
    EXPECT_EQ(alerts(), std::vector<std::string>{": 暂不支持此格式照片，请重新选择（20102）"});
    platform::ui::Automation::tapAlertButton("确定");

    // 140 characters upload.
    internal->doUpload();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return posted().size() > before; }));
    EXPECT_EQ(posted().back(), "photos.upload: " + at140);
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return model->wasLoaded; }));
    EXPECT_EQ(model->tips, "上传成功");
    EXPECT_TRUE(alerts().empty());
}

TEST_F(ShareRenRenTest, AUserInformationFailureShowsNoAlert) {
    logIn();
    // The code is given once naming users.getInfo and once with no request args; neither may raise
    // an alert.
    for (const char* reply : {R"({"error_code":10702,"request_args":[{"key":"method","value":"users.getInfo"}]})",
                              R"({"error_code":10702})"}) {
        SCOPED_TRACE(reply);
        planRestReply(reply);
        Renren::sharedRenren()->publishPhotoSimplyWithImage(platform::ui::UIImage::imageNamed("Ball32.png"), "c");
        // The log line shows that the failure was handled before the alerts are checked.
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return logs->contains("Upload Photo Dialog View Error:"); }));
        tvapp::test::pumpPending();
        EXPECT_EQ(alerts(), std::vector<std::string>{});
        // Closes the dialog so the next reply meets a new one, and clears the logs so the next
        // wait cannot match an old line.
        photoDialog()->dismiss(false);
        logs->clear();
    }
}

}  // namespace
}  // namespace sns::services::renren
