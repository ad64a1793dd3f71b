// The detail screen base against the fixture backend: the comment bar riding the keyboard and
// growing upward, the send button, the posted form and poster, the replies, the share sheet and
// the mail composer, the favourite button and the comment list it opens.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/MFMailComposeViewController.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/UIActionSheet.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIImage.h"
#include "src/app/core/BUser.h"
#include "src/app/core/G.h"
#include "src/app/core/SinaAppCredentials.h"
#include "src/app/media/screens/CommentListViewController.h"
#include "src/app/weibo/WeiboClasses.h"
#include "src/app/weibo/WeiboShareViewController.h"
#include "src/sns/clients/sina/SinaEngine.h"
#include "tests/src/app/media/screens/DetailScreenFixture.h"
#include "tests/src/sns/sharing/TestSharer.h"
#include "tests/support/TestEnvironment.h"
#include "tools/fixture-backend/CommentRoutes.h"

namespace {

using app::core::BUser;
using app::core::G;
using app::media::CommentListViewController;
using app::media::test::TestDetailScreen;
using namespace platform::ui;

// Fixture helpers read the view's height, the comment bar container's frame and the text view's
// line height, so each test can place the bar relative to the view's bottom edge.
class CommentBarTest : public app::media::test::DetailScreenFixture {
protected:
    static CGFloat viewHeight(const std::shared_ptr<TestDetailScreen>& s) { return s->view()->bounds().size.height; }
    static CGRect bar(const std::shared_ptr<TestDetailScreen>& s) { return s->textViewContainer()->frame(); }
    // The line height is truncated to whole points, so the two-line check compares against the
    // bar's base 40 plus this integer.
    static int lineHeight(const std::shared_ptr<TestDetailScreen>& s) {
        return static_cast<int>(s->textView()->font()->lineHeight());
    }
};

// ---- the bar ----

TEST_F(CommentBarTest, TheBarRidesTheKeyboardAndGrowsUpward) {
    auto s = open();
    const CGFloat H = viewHeight(s);
    // With the bar's top at the view's bottom edge, the whole 40-point bar sits off screen until a
    // keyboard lifts it.
    EXPECT_EQ(bar(s).origin.y, H) << "waiting just below the screen";
    EXPECT_EQ(bar(s).size.height, 40);
    EXPECT_EQ(bar(s).size.width, s->frame().size.width);
    EXPECT_TRUE(s->addNotify());
    EXPECT_TRUE(s->hidesBottomBarWhenPushed());

    // A null sender is accepted; focusing the text view brings up the keyboard, whose notification
    // is what moves the bar.
    s->addComment(nullptr);
    EXPECT_TRUE(s->textView()->isFirstResponder());
    EXPECT_EQ(bar(s).origin.y, H - 256) << "216 of keyboard and 40 of bar";

    // Two lines: the bar grows by one line and keeps its bottom on the keyboard.
    ASSERT_TRUE(Automation::typeText(s->textView()->internalTextView(), "第一行\n第二行"));
    // The bar resizes on a later pass of the run loop, so pending work is pumped before its height
    // is read.
    tvapp::test::pumpPending();
    EXPECT_EQ(bar(s).size.height, 40 + lineHeight(s));
    // The bottom stays on the keyboard's top: the extra line is added above, so the top moves up
    // by one line height.
    EXPECT_EQ(bar(s).origin.y + bar(s).size.height, H - 216);

    // The keyboard going takes the bar back down and the text with it.
    ASSERT_TRUE(s->textView()->resignFirstResponder());
    EXPECT_EQ(bar(s).origin.y, H);
    EXPECT_EQ(bar(s).size.height, 40);
    // Resigning the keyboard clears the draft; the bar is not hidden, only moved back below the
    // screen.
    EXPECT_EQ(s->textView()->text(), "");
    EXPECT_FALSE(s->textViewContainer()->isHidden());
}

TEST_F(CommentBarTest, KeyboardNotificationsPostedByHandMoveTheBar) {
    auto s = open();
    const CGFloat H = viewHeight(s);
    // Builds a keyboard notification shaped like the system's: the end frame wrapped in an
    // NSValue, a 0.25 s duration and curve 0.
    auto post = [](const char* name, const CGRect& end) {
        platform::NotificationCenter::defaultCenter().post(
            name, nullptr,
            platform::Dictionary::of({{UIKeyboardFrameEndUserInfoKey, platform::Value(NSValue::valueWithCGRect(end))},
                                      {UIKeyboardAnimationDurationUserInfoKey, 0.25},
                                      {UIKeyboardAnimationCurveUserInfoKey, 0}}));
    };
    // A 216-high frame ending at the bottom of a 480-high screen gives 216 + 40 = 256, the same
    // place a real keyboard puts the bar.
    post(UIKeyboardWillShowNotification, CGRectMake(0, 264, 320, 216));
    EXPECT_EQ(bar(s).origin.y, H - 256);
    s->textView()->setText("留着");
    // Text set directly, without typing, is still cleared when the hide notification sends the bar
    // down.
    post(UIKeyboardWillHideNotification, CGRectMake(0, 480, 320, 216));
    EXPECT_EQ(bar(s).origin.y, H);
    EXPECT_EQ(s->textView()->text(), "");
    // A notification without a frame moves nothing.
    post(UIKeyboardWillShowNotification, CGRectMake(0, 200, 320, 280));
    // A taller keyboard of 280 points puts the bar 280 + 40 = 320 above the bottom, the position
    // the frameless post below must leave untouched.
    EXPECT_EQ(bar(s).origin.y, H - 320);
    // A show notification with no user info at all carries no end frame to read.
    platform::NotificationCenter::defaultCenter().post(UIKeyboardWillShowNotification, nullptr, nullptr);
    EXPECT_EQ(bar(s).origin.y, H - 320);
}

TEST_F(CommentBarTest, SendIsOnlyOnWhileThereIsTextForARecordWithAnId) {
    auto s = open();
    // Send starts disabled because the text is empty.
    EXPECT_FALSE(s->commentSendButton()->isEnabled());
    typeComment(s, "好");
    EXPECT_TRUE(s->commentSendButton()->isEnabled());
    // Deleting the only character empties the text, which turns send off again.
    ASSERT_TRUE(s->textView()->internalTextView()->deleteBackward());
    EXPECT_FALSE(s->commentSendButton()->isEnabled());
    ASSERT_TRUE(s->textView()->resignFirstResponder());
    // Each screen is presented from the root, so that presentation is dismissed before another
    // screen is opened.
    root->dismissViewControllerAnimated(false);

    // Opening with nullopt gives a record that has no id.
    auto noId = open(std::nullopt);
    typeComment(noId, "好");
    EXPECT_FALSE(noId->commentSendButton()->isEnabled()) << "a record without an id cannot be commented on";
    // sendComment reports false for such a record and no request reaches the backend.
    EXPECT_FALSE(noId->sendComment("好"));
    EXPECT_TRUE(requestsTo("/mod/comment").empty());
}

TEST_F(CommentBarTest, DraggingTheContentDropsTheKeyboardAndTheText) {
    auto s = open();
    typeComment(s, "半句");
    // Content 600 tall in a 200-tall scroll view can really scroll; the screen is the delegate,
    // which is how the drag reaches the comment bar.
    auto content = UIScrollView::create(CGRectMake(0, 0, 320, 200));
    content->setContentSize(CGSizeMake(320, 600));
    content->setDelegate(s);
    s->view()->insertSubviewAtIndex(content, 0);
    ASSERT_TRUE(Automation::dragScrollViewBy(content, CGSizeMake(0, -50)));
    EXPECT_FALSE(s->textView()->isFirstResponder());
    EXPECT_EQ(s->textView()->text(), "");
}

// ---- posting ----

TEST_F(CommentBarTest, ThePosterIsTheUserOrTheDeviceWithItsAddress) {
    // Each case sets the login state and the stored address, then checks the uid and username that
    // the single posted form carries.
    struct Case {
        const char* name;
        bool loggedIn;
        std::optional<std::string> address;
        std::string uid;
        std::string username;
    };
    const std::string device = UIDevice::currentDevice()->uniqueIdentifier();
    // Signed out, the device identifier becomes the uid, and the address, when there is one, is
    // put in front of the anonymous name.
    const Case cases[] = {
        {"logged in", true, "杭州市", "1001", "viewer"},
        {"no user, an address", false, "杭州市", device, "杭州市手机网友"},
        {"no user, no address", false, std::nullopt, device, "手机网友"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests from the previous case are cleared so each case counts exactly one post.
        backend().clearRequests();
        if (c.loggedIn) {
            ASSERT_TRUE(BUser::login(viewer()));
        } else {
            BUser::logout();
        }
        // An absent address is stored as an empty Value, which replaces any address left by the
        // previous case.
        G::setValue(c.address ? platform::Value(*c.address) : platform::Value(), app::core::kGCurrentAddressKey);
        auto s = open("v7", "video");
        // The ampersand and question mark check that the content comes back unchanged once the
        // form is decoded.
        typeComment(s, "评论 & 问号?");
        sendAndWait(s);
        const auto sent = requestsTo("/mod/comment");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]["method"].str(), "POST");
        // The post goes to the path with a trailing slash; the list's page requests use the path
        // without one.
        EXPECT_EQ(sent[0]["path"].str(), "/tarn/api2/mod/comment/");
        const platform::DictRef form = sent[0]["form"].dict();
        std::vector<std::string> keys;
        for (const auto& entry : *form) keys.push_back(entry.key);
        // The order of the form's fields is checked as well as their values.
        EXPECT_EQ(keys, (std::vector<std::string>{"sid", "content", "mod", "uid", "username"}));
        EXPECT_EQ(form->get("sid").str(), "v7");
        EXPECT_EQ(form->get("content").str(), "评论 & 问号?");
        EXPECT_EQ(form->get("mod").str(), "video");
        EXPECT_EQ(form->get("uid").str(), c.uid);
        EXPECT_EQ(form->get("username").str(), c.username);
        root->dismissViewControllerAnimated(false);
    }
    // Signing out keeps later tests from starting logged in.
    BUser::logout();
}

TEST_F(CommentBarTest, TheReplyDecidesTheMessageAndAFailureGivesTheTextBack) {
    // Each case combines a backend fault, a refused connection, the text sent and whether the
    // screen answers sendCommentOK.
    struct Case {
        const char* name;
        const char* fault;
        bool refused;
        std::string text;
        bool answersOK;
        bool success;
    };
    const Case cases[] = {
        {"status 1", "none", false, "说得好", true, true},
        {"status 1, no sendCommentOK", "none", false, "说得好", false, true},
        {"status 0", "none", false, tools::fixture::kRefusedCommentText, true, false},
        {"not JSON", "nonjson", false, "说得好", true, false},
        {"HTTP 500", "500", false, "说得好", true, false},
        {"refused connection", "none", true, "说得好", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Either sets the fault or points the services at a refusing address; the returned value
        // is kept until the end of the iteration.
        const auto gone = pointServicesForCase(c.refused, c.fault);
        auto s = open();
        // When the screen does not answer sendCommentOK, a successful send still shows its message
        // but makes no call to it.
        s->answersSendCommentOK = c.answersOK;
        typeComment(s, c.text);
        sendAndWait(s);
        EXPECT_FALSE(s->textView()->isFirstResponder()) << "the keyboard closes as sending begins";
        EXPECT_EQ(boxText(s->indicatorView()), c.success ? "Sent success!" : "Sent fail!");
        EXPECT_EQ(s->sendCommentOKCalls, c.success && c.answersOK ? 1 : 0);
        // On failure the sent text is put back in the text view; on success it stays empty.
        EXPECT_EQ(s->textView()->text(), c.success ? "" : c.text);
        root->dismissViewControllerAnimated(false);
    }
    // Restores the normal backend and service address for the tests that follow.
    backend().setFault("none");
    pointServicesAt(backend().origin());
}

TEST_F(CommentBarTest, ACommentTypedWhileSendingIsNotOverwritten) {
    backend().setFault("500");
    auto s = open();
    typeComment(s, "第一条");
    // The tap clears the text and starts the request, so the second comment is typed while the
    // failing reply is still on its way.
    ASSERT_TRUE(Automation::tapView(s->commentSendButton()));
    typeComment(s, "第二条");
    auto request = s->requestForKey(app::media::kSendCommentKey);
    // The request is fetched by key after the tap; pumping after it finishes lets the failure
    // handler run before the text is checked.
    waitFor([&] { return request->isFinished(); }, "the comment reply");
    tvapp::test::pumpPending();
    EXPECT_EQ(boxText(s->indicatorView()), "Sent fail!");
    EXPECT_EQ(s->textView()->text(), "第二条");
    backend().setFault("none");
}

// ---- sharing ----

TEST_F(CommentBarTest, EachShareRowReachesItsService) {
    // Test sharers under the services' names, sending at once without a login.
    sns::sharing::test::ScopedTestSharerClass tencent("ShareTencentWeibo");
    sns::sharing::test::ScopedTestSharerClass renren("ShareRenRen");
    // Both sharers share at once: no login, no network check, and auto-share switched on through
    // each one's user default key.
    for (auto* service : {&tencent, &renren}) {
        (*service)->needsLogin = false;
        (*service)->needsInternet = false;
        platform::UserDefaults::standardUserDefaults()->setObject((*service)->name() + "_shouldAutoShare",
                                                                  platform::Value(true));
    }
    // Each case taps one sheet row and states the one transition expected, the sharer reached, its
    // item type and the favourites key it writes.
    struct Case {
        const char* name;
        const char* row;
        bool sinaLoggedIn;
        std::string transition;  // "kind controller", or empty for none
        const char* sharer;      // the service shared to, or null
        int itemType;
        const char* favourites;  // the user default of the item type's favourites
    };
    // The weibo row branches on binding: bound presents a composer in a navigation controller,
    // unbound pushes the settings screen.
    const Case cases[] = {
        {"e-mail", "Share via email", false, "present MFMailComposeViewController", nullptr, 0, ""},
        {"Sina, bound", "Share to sina", true, "present XUINavigationController", nullptr, 0, ""},
        {"Sina, not bound", "Share to sina", false, "push SettingRootViewController", nullptr, 0, ""},
        {"Tencent", "Share to QQ", false, "", "ShareTencentWeibo", sns::sharing::ShareTypeURL, "SHARE_FAVS_1"},
        {"Renren", "Share to Renren", false, "", "ShareRenRen", sns::sharing::ShareTypeText, "SHARE_FAVS_2"},
        {"cancel", "Cancel", false, "", nullptr, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Binding is set per case and both sharers' item lists are emptied so every case counts
        // from zero.
        setSinaBound(c.sinaLoggedIn);
        tencent->sharedItems.clear();
        renren->sharedItems.clear();
        auto s = open();
        // The log is cleared after opening so only transitions caused by the tapped row are
        // recorded.
        UIViewController::clearTransitionLogForTesting();
        s->share(nullptr);
        ASSERT_EQ(UIActionSheet::visibleActionSheets().size(), 1u);
        auto sheet = UIActionSheet::visibleActionSheets().front();
        EXPECT_EQ(sheet->panelButtonTitles(), (std::vector<std::string>{"Share via email", "Share to sina",
                                                                        "Share to QQ", "Share to Renren", "Cancel"}));
        // Cancel is the last of the five rows, index 4.
        EXPECT_EQ(sheet->cancelButtonIndex(), 4);
        ASSERT_TRUE(Automation::tapAlertButton(c.row));
        tvapp::test::pumpPending();
        EXPECT_TRUE(UIActionSheet::visibleActionSheets().empty());
        std::vector<std::string> transitions;
        for (const auto& t : UIViewController::transitionLog()) transitions.push_back(t.kind + " " + t.controller);
        EXPECT_EQ(transitions,
                  c.transition.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.transition});
        const std::string sharer = c.sharer ? c.sharer : "";
        // A sharer that is reached records exactly two calls, share then send; the other records
        // none.
        EXPECT_EQ(tencent->calls.size(), sharer == "ShareTencentWeibo" ? 2u : 0u);
        EXPECT_EQ(renren->calls.size(), sharer == "ShareRenRen" ? 2u : 0u);
        if (c.sharer) {
            auto& service = sharer == "ShareTencentWeibo" ? *tencent : *renren;
            EXPECT_EQ(service.calls, (std::vector<std::string>{"share", "send"}));
            ASSERT_EQ(service.sharedItems.size(), 1u);
            const auto& item = service.sharedItems.front();
            EXPECT_EQ(item->shareType(), c.itemType);
            // A URL share carries the content as its title and a text share as its text; neither
            // carries an image.
            EXPECT_EQ(c.itemType == sns::sharing::ShareTypeURL ? item->title() : item->text(),
                      std::optional<std::string>("分享的内容"));
            EXPECT_FALSE(item->image());
            // Sharing puts the service's name at the front of a favourites array kept under a key
            // for each item type.
            auto favourites = platform::UserDefaults::standardUserDefaults()->arrayForKey(c.favourites);
            ASSERT_TRUE(favourites);
            EXPECT_EQ(favourites->at(0).str(), sharer);
            // The item lists are cleared at the top of the loop but calls are not, so they are
            // cleared here for the next case.
            service.calls.clear();
        }

        // Checks the contents of whichever composer ended up in front, mail or weibo.
        auto front = Automation::visibleViewController();
        if (auto mail = std::dynamic_pointer_cast<MFMailComposeViewController>(front)) {
            EXPECT_TRUE(mail->toRecipients().empty());
            EXPECT_EQ(mail->subject(), "邮件标题");
            EXPECT_EQ(mail->messageBody(), "<p>正文</p>");
            EXPECT_TRUE(mail->isHTML());
        }
        if (auto compose = std::dynamic_pointer_cast<app::weibo::WeiboShareViewController>(front)) {
            EXPECT_EQ(compose->postType(), 0);
            EXPECT_EQ(compose->content(), "分享的内容");
        }
        // The screen's own presentation is dismissed first, then the root's, and pumping settles
        // both before the next case opens.
        if (s->presentedViewController()) s->dismissViewControllerAnimated(false);
        root->dismissViewControllerAnimated(false);
        tvapp::test::pumpPending();
    }
}

TEST_F(CommentBarTest, ATapOutsideTheSheetDoesNothing) {
    sns::sharing::test::ScopedTestSharerClass tencent("ShareTencentWeibo");
    sns::sharing::test::ScopedTestSharerClass renren("ShareRenRen");
    auto s = open();
    UIViewController::clearTransitionLogForTesting();
    s->share(nullptr);
    (void)Automation::tapPoint(CGPointMake(160, 60));
    tvapp::test::pumpPending();
    EXPECT_TRUE(UIViewController::transitionLog().empty());
    EXPECT_TRUE(tencent->calls.empty());
    EXPECT_TRUE(renren->calls.empty());
    // Taps Cancel until none is left so no sheet carries into later tests.
    while (Automation::tapAlertButton("Cancel")) {}
}

TEST_F(CommentBarTest, MailResultsShowTheirMessageAndTheComposerGoesOnce) {
    // Cancelled and saved results show no message; only sent and failed ones do.
    const struct {
        MFMailComposeResult result;
        const char* message;
    } cases[] = {
        {MFMailComposeResultCancelled, ""},
        {MFMailComposeResultSaved, ""},
        {MFMailComposeResultSent, "Email has been sent!"},
        {MFMailComposeResultFailed, "Sent email fail!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.result));
        auto s = open();
        // The last argument false makes a plain-text message, and the recipient is passed straight
        // through.
        s->shareToEmail("editor@example.invalid", "正文", "标题", false);
        auto mail = std::dynamic_pointer_cast<MFMailComposeViewController>(s->presentedViewController());
        ASSERT_TRUE(mail);
        EXPECT_EQ(mail->toRecipients(), std::vector<std::string>{"editor@example.invalid"});
        EXPECT_FALSE(mail->isHTML());
        UIViewController::clearTransitionLogForTesting();
        mail->finish(c.result);
        // Finishing twice checks that the second finish does not dismiss the composer again:
        // exactly one dismiss is logged.
        mail->finish(c.result);
        tvapp::test::pumpPending();
        EXPECT_EQ(boxText(s->indicatorView()), c.message);
        int dismissals = 0;
        for (const auto& t : UIViewController::transitionLog()) dismissals += t.kind == "dismiss";
        EXPECT_EQ(dismissals, 1);
        EXPECT_FALSE(s->presentedViewController());
        root->dismissViewControllerAnimated(false);
    }
}

// The composer's own Cancel and Send, tapped as a viewer would: the screen's result paths run
// (Send saves the message for the desktop's mail program).
TEST_F(CommentBarTest, TheComposersBarButtonsEndItAsTheViewerChose) {
    // A temporary app root gives the composer's Send somewhere to save the message.
    tvapp::test::TempAppRoot appRoot;
    const struct {
        bool send;
        const char* message;
    } cases[] = {{false, ""}, {true, "Email has been sent!"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.send ? "send" : "cancel");
        auto s = open();
        // No recipients and an HTML body, the form the share sheet's mail row also uses.
        s->shareToEmail(std::nullopt, "<p>正文</p>", "标题", true);
        auto mail = std::dynamic_pointer_cast<MFMailComposeViewController>(s->presentedViewController());
        ASSERT_TRUE(mail);
        tvapp::test::pumpPending();
        // The bar button's own view is tapped, so the composer's button handling, not a direct
        // finish call, picks the result.
        ASSERT_TRUE(Automation::tapView((c.send ? mail->sendButton() : mail->cancelButton())->barView()));
        tvapp::test::pumpPending();
        EXPECT_EQ(boxText(s->indicatorView()), c.message);
        EXPECT_FALSE(s->presentedViewController());
        // A saved message path exists only after Send.
        EXPECT_EQ(mail->savedMessagePath().empty(), !c.send);
        // Any OK alerts left by saving are dismissed before the next case.
        while (Automation::tapAlertButton("OK")) {}
        root->dismissViewControllerAnimated(false);
    }
}

TEST_F(CommentBarTest, NoMailAccountOrNoBodyOpensNoComposer) {
    auto s = open();
    // With no body nothing is presented, even though mail can be sent.
    s->shareToEmail(std::nullopt, std::nullopt, "标题", true);
    EXPECT_FALSE(s->presentedViewController()) << "no body, nothing";
    // Mail is reported unavailable for one call only and restored straight after so later tests
    // can present composers.
    MFMailComposeViewController::setCanSendMailForTesting(false);
    s->shareToEmail(std::nullopt, "正文", "标题", true);
    MFMailComposeViewController::setCanSendMailForTesting(true);
    EXPECT_FALSE(s->presentedViewController());
    EXPECT_EQ(boxText(s->indicatorView()), "Please configure an Email account for your device.");
}

TEST_F(CommentBarTest, TheSinaEngineIsMadeOnceAndRereadOnEveryUse) {
    auto s = open();
    // The engine is made at its first use and the same instance is returned afterwards.
    auto engine = s->sinaEngine();
    EXPECT_FALSE(engine->isLoggedIn());
    // A log-in through another engine (the settings screen's) is seen at the next use.
    setSinaBound(true);
    EXPECT_EQ(s->sinaEngine(), engine);
    EXPECT_TRUE(engine->isLoggedIn());
    setSinaBound(false);
    EXPECT_FALSE(s->sinaEngine()->isLoggedIn());
    EXPECT_EQ(engine->appKey(), "7081562349");
    EXPECT_EQ(engine->apiBaseURL(), backend().origin() + "/sina");
    EXPECT_EQ(engine->redirectURI(), backend().apiBase() + "/mod/sns/callback.php");
    // The engine is not user-exclusive and uses the screen both as its root view controller and as
    // its delegate.
    EXPECT_FALSE(engine->isUserExclusive());
    EXPECT_EQ(engine->rootViewController(), s);
    EXPECT_EQ(engine->delegate(), s);
    // One made by name is configured the same way.
    app::weibo::registerWeiboClasses();
    auto named = platform::ClassRegistry::shared().createAs<sns::clients::sina::SinaEngine>("SinaEngine");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->appKey(), engine->appKey());
    EXPECT_EQ(named->apiBaseURL(), engine->apiBaseURL());
    EXPECT_EQ(named->redirectURI(), engine->redirectURI());
    // After reset the next call makes a new engine.
    s->reset();
    EXPECT_NE(s->sinaEngine(), engine) << "reset lets the engine go";
}

TEST_F(CommentBarTest, TheSinaKeysAreSettingsWithTheirDefaults) {
    // Each key returns its default until a user default stored under its key overrides it.
    EXPECT_EQ(app::core::SinaAppKey().reveal(), "7081562349");
    EXPECT_EQ(app::core::SinaAppSecret().reveal(), "f34861ee041eacef3c4401a79340eca9");
    EXPECT_EQ(app::core::SinaReadAppKey().reveal(), "5803917264");
    // The secret's description yields a placeholder rather than the value.
    EXPECT_EQ(app::core::SinaAppSecret().description(), "<redacted>");
    platform::UserDefaults::standardUserDefaults()->setObject(app::core::kSinaAppKeyKey, "1234567890");
    EXPECT_EQ(app::core::SinaAppKey().reveal(), "1234567890");
    // Removing the override brings the default back for later tests.
    platform::UserDefaults::standardUserDefaults()->removeObject(app::core::kSinaAppKeyKey);
}

// ---- buttons ----

TEST_F(CommentBarTest, TheFavouriteButtonShowsTheStateAlsoAfterReset) {
    auto s = open();
    // A custom button attached as favButton; updateFavButton gives it the "fav_0" image while
    // favorite is false and "fav" once it is true.
    auto fav = UIButton::buttonWithType(UIButtonTypeCustom);
    s->view()->addSubview(fav);
    s->favButton = fav;
    s->updateFavButton();
    EXPECT_EQ(fav->imageForState(UIControlStateNormal), UIImage::imageNamed("fav_0"));
    s->favorite = true;
    s->updateFavButton();
    EXPECT_EQ(fav->imageForState(UIControlStateNormal), UIImage::imageNamed("fav"));
    // Checking that the image exists keeps the equality above from passing by comparing two
    // missing images.
    ASSERT_TRUE(UIImage::imageNamed("fav"));

    // reset clears favButton, yet the next update must still set the button's image back to
    // "fav_0".
    s->reset();
    EXPECT_FALSE(s->favButton);
    s->favorite = false;
    s->updateFavButton();
    EXPECT_EQ(fav->imageForState(UIControlStateNormal), UIImage::imageNamed("fav_0"));
}

TEST_F(CommentBarTest, TheCommentButtonOpensTheRecordsCommentList) {
    auto s = open("n3", "news");
    // The actions set here are expected to be handed on unchanged to the list.
    s->setActions(platform::Dictionary::of({{"detail", "news"}}));
    s->addViewCommentButton();
    auto item = std::dynamic_pointer_cast<UIBarButtonItem>(s->navigationItem()->rightBarButtonItem());
    ASSERT_TRUE(item);
    // Tapping the right bar item must open a comment list carrying this screen's mod, record and
    // actions.
    ASSERT_TRUE(tapItem(item));
    tvapp::test::pumpPending();
    auto list = std::dynamic_pointer_cast<CommentListViewController>(Automation::visibleViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->mod(), "news");
    EXPECT_EQ(list->record(), s->record());
    EXPECT_EQ(list->actions(), s->actions());
    // The list requests its first page by itself once shown.
    waitFor([&] { return !list->list().empty(); }, "the first page");
    root->dismissViewControllerAnimated(false);
}

}  // namespace
