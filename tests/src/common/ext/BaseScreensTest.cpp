// The base screens: content frames, titles, the drop title and its menu, back and home buttons,
// the painted navigation bar, the login prompt, nib loading and the request pool.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Log.h"
#include "platform/network/Url.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UINib.h"
#include "platform/ui/UITabBar.h"
#include "platform/ui/UITabBarController.h"
#include "platform/ui/UIWindow.h"
#include "src/common/ext/AppBaseViewController.h"
#include "src/common/ext/BDropTitleView.h"
#include "src/common/ext/UIImageAdditions.h"
#include "src/common/ext/XUIImageView.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/common/ext/XUIViewController.h"
#include "src/common/http/HttpRequest.h"
#include "tests/src/common/ext/ExtSnapshots.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace platform::ui;
using namespace common::ext;
using common::http::HttpRequest;
using tvapp::test::HttpTestServer;
using tvapp::test::pumpUntil;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

// A screen that records what the base calls on it.
class Screen : public AppBaseViewController {
public:
    // Counts each tap that reaches this method, then forwards to the base so the menu is still
    // built and shown. The drop-title test expects exactly one count after a single tap on the
    // title view.
    void showDropMenu(platform::Object* sender) override {
        ++dropMenuTaps;
        XUIViewController::showDropMenu(sender);
    }
    // Replaces the base reset without calling it, so the counter sees every reset the base
    // triggers. The memory-warning test expects two: one after the unload and one after the
    // warning.
    void reset() override { ++resets; }
    int dropMenuTaps = 0;
    int resets = 0;
};

// Stands in for the login screen that comes with the settings screens.
class StubAuthScreen : public UIViewController {
public:
    // The login-prompt test finds this class by dynamic cast as the only screen inside the
    // presented navigation controller.
    std::string className() const override { return "StubAuthScreen"; }
};

// Has no members. The pool tests use it only as a delegate, then compare identities to tell
// whether the pool cleared the delegate or left it.
class Listener : public platform::Object {};

// The fields keep the screen, its navigation controller and its window alive for the whole test.
// showInNavigation must run first in any test that reads nav or window.
class BaseScreensTest : public ::testing::Test {
protected:
    // The navigation controller wraps the screen before the window shows it, so the screen has a
    // bar when its title view and frame are laid out.
    void showInNavigation() {
        screen = UIViewController::make<Screen>();
        nav = XUINavigationController::create(screen);
        window = Automation::showRootViewController(nav);
    }
    std::shared_ptr<Screen> screen;
    std::shared_ptr<XUINavigationController> nav;
    std::shared_ptr<UIWindow> window;
};

// The content frame is the view height minus the bars that cover it. Navigation alone gives 460 -
// 44 = 416. Inside tabs it gives 416 - 49 = 367, unless the screen hides the bottom bar, which
// brings it back to 416.
TEST_F(BaseScreensTest, ContentFrameLeavesOutTheBars) {
    struct Case {
        const char* name;
        bool inTabs;
        bool hidesBottomBar;
        double height;  // of a 320 x 460 view
    };
    const Case cases[] = {
        {"navigation only", false, false, 460 - 44},
        {"navigation in a tab bar controller", true, false, 460 - 44 - 49},
        {"bottom bar hidden", true, true, 460 - 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = UIViewController::make<Screen>();
        // This only matters in the tabs case: with it set, the expected height returns to the
        // navigation-only 416.
        s->setHidesBottomBarWhenPushed(c.hidesBottomBar);
        auto n = XUINavigationController::create(s);
        std::shared_ptr<UITabBarController> tabs;
        if (c.inTabs) {
            tabs = UIViewController::make<UITabBarController>();
            tabs->setViewControllers({n});
            // Checks the tab bar height that the expected heights assume, so a different bar
            // height fails here and not as an unexplained frame mismatch.
            EXPECT_DOUBLE_EQ(tabs->tabBar()->frame().size.height, 49);
        }
        // The window is local to the iteration, so each case shows its root and is released before
        // the next case starts.
        auto w = Automation::showRootViewController(c.inTabs ? UIViewControllerRef(tabs) : UIViewControllerRef(n));
        EXPECT_EQ(s->frame(), CGRectMake(0, 0, 320, c.height));
        EXPECT_TRUE(sameColor(s->view()->backgroundColor(), UIColor::whiteColor()));
    }
    // This screen is never put in a bar or a window, so nothing is subtracted and the content
    // frame must equal the view bounds.
    auto alone = UIViewController::make<Screen>();
    EXPECT_EQ(alone->view()->bounds(), alone->frame()) << "without bars the frame is the whole view";
}

TEST_F(BaseScreensTest, TitleLabelIsWhiteBoldAndFollowsTheTitle) {
    showInNavigation();
    const auto label = screen->navTitleLabel();
    ASSERT_TRUE(label);
    EXPECT_EQ(screen->navigationItem()->titleView(), label);
    // A 200-point label at x 60 is centred in the 320-point bar: (320 - 200) / 2 = 60.
    EXPECT_EQ(label->frame(), CGRectMake(60, 0, 200, 44));
    EXPECT_DOUBLE_EQ(label->font()->pointSize(), 18);
    EXPECT_TRUE(sameColor(label->textColor(), UIColor::whiteColor()));
    // setTitle must update both the custom label and the navigation item's own title.
    screen->setTitle("本地新闻");
    EXPECT_EQ(label->text(), "本地新闻");
    EXPECT_EQ(screen->navigationItem()->title(), "本地新闻");

    auto alone = UIViewController::make<Screen>();
    // Reading view forces the view to load, so the label exists even though no navigation bar was
    // ever attached.
    alone->view();
    ASSERT_TRUE(alone->navTitleLabel());
    EXPECT_EQ(alone->navTitleLabel()->frame(), CGRectZero) << "no bar, no frame";
}

TEST_F(BaseScreensTest, TitleWithAPictureIsSizedFromTheText) {
    showInNavigation();
    // Writes a real 32 x 32 PNG to a local path, so the image view can show it at once instead of
    // fetching it.
    const std::string path = tvapp::test::makeTempDir("icons") + "/icon.png";
    ASSERT_TRUE(platform::FileUtil::writeFileAtomically(
        path, UIImagePNGRepresentation(imageWithColor(UIColor::orangeColor(), CGSizeMake(32, 32)))));
    struct Case {
        const char* name;
        std::optional<std::string> title;
        double width;
    };
    // The width is the icon plus a 5-point gap plus the text: two ideographs give 32 + 5 + 36 =
    // 73. A nil title leaves only the 32-point icon. A long title is capped at 0.66 of the bar,
    // 0.66 x 320 = 211.2.
    const Case cases[] = {
        {"two ideographs: 36 + 5 + 32", "新闻", 73},
        {"nil title", std::nullopt, 32},
        {"long title: 0.66 of the bar", "一二三四五六七八九十一二三四五六七八九十", 0.66 * 320},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen->setTitleWithImageURL(c.title, path);
        const UIViewRef titleView = screen->navigationItem()->titleView();
        ASSERT_TRUE(titleView);
        EXPECT_NEAR(titleView->frame().size.width, c.width, 0.01);
        // The 32-point icon sits at y 4 inside the 40-point view, which centres it: (40 - 32) / 2
        // = 4.
        EXPECT_DOUBLE_EQ(titleView->frame().size.height, 40);
        ASSERT_EQ(titleView->subviews().size(), 2u);
        auto image = std::dynamic_pointer_cast<XUIImageView>(titleView->subviews()[0]);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->frame(), CGRectMake(0, 4, 32, 32));
        EXPECT_TRUE(image->image()) << "a local picture shows at once";
        auto label = std::dynamic_pointer_cast<UILabel>(titleView->subviews()[1]);
        ASSERT_TRUE(label);
        // The label starts right after the icon and the gap: 32 + 5 = 37.
        EXPECT_DOUBLE_EQ(label->frame().origin.x, 37);
        // A nil title still yields a label, holding empty text.
        EXPECT_EQ(label->text(), c.title.value_or(""));
        EXPECT_DOUBLE_EQ(label->layer()->shadowOpacity(), 1.0);
    }
}

TEST_F(BaseScreensTest, DropTitleOpensTheScreensMenuAndTheMenuHidesWhenTheScreenGoes) {
    showInNavigation();
    // The first call creates the drop-title view. The later call below must reuse that same view
    // and change only its text.
    screen->setDropMenuTitle("全部");
    auto title = std::dynamic_pointer_cast<BDropTitleView>(screen->navigationItem()->titleView());
    ASSERT_TRUE(title);
    // 160 is half of the 320-point bar.
    EXPECT_EQ(title->frame().size, CGSizeMake(160, 44)) << "half the bar wide";
    EXPECT_EQ(title->titleForState(UIControlStateNormal), std::optional<std::string>("全部"));
    EXPECT_EQ(title->titleForState(UIControlStateHighlighted), std::optional<std::string>("全部"));
    screen->setDropMenuTitle("体育");
    EXPECT_EQ(screen->navigationItem()->titleView(), title) << "only the title changes";
    // setTitle also reaches the drop view, changing its highlighted title as well as the plain
    // label's.
    screen->setTitle("财经");
    EXPECT_EQ(title->titleForState(UIControlStateHighlighted), std::optional<std::string>("财经"));

    // The tap goes through Screen::showDropMenu, which counts it and then lets the base open the
    // menu.
    ASSERT_TRUE(Automation::tapView(title));
    EXPECT_EQ(screen->dropMenuTaps, 1);

    // The menu is created on first access and kept, so a second call returns the same object.
    const auto menu = screen->topDropMenu();
    EXPECT_EQ(screen->topDropMenu(), menu) << "made once";
    EXPECT_DOUBLE_EQ(menu->itemHeight(), 28);
    EXPECT_EQ(menu->delegate(), screen);
    EXPECT_EQ(menu->anchor(), title);
    // x 80 is half of the 160-point title width.
    EXPECT_EQ(menu->offset(), CGPointMake(80, 42));

    std::vector<BDropMenu::Entry> items;
    for (const char* n : {"a", "b", "c"}) {
        auto i = BDropMenuItem::create();
        i->setName(std::string(n));
        items.push_back(i);
    }
    // Three named entries give the menu something to show before show() is called.
    menu->setItems(items);
    menu->show();
    ASSERT_TRUE(menu->isShow());
    // Pushing a new screen must hide the open menu of the screen it covers.
    nav->pushViewController(UIViewController::make<Screen>(), false);
    EXPECT_FALSE(menu->isShow()) << "the menu stayed over the next screen";

    // This screen is never shown. Its menu is opened and then the screen is destroyed; the menu
    // must then be taken off its superview and not left over the window.
    auto gone = UIViewController::make<Screen>();
    const auto orphan = gone->topDropMenu();
    orphan->setItems(items);
    orphan->show();
    ASSERT_TRUE(orphan->isShow());
    // Drops the only strong reference, so the screen is destroyed here and its menu must leave its
    // superview.
    gone.reset();
    EXPECT_FALSE(orphan->superview()) << "the menu of a destroyed screen still covers the window";
}

TEST_F(BaseScreensTest, BackButtonsComeFromTheSecondPushAndPop) {
    showInNavigation();
    // The root of the navigation stack gets no back button; only screens pushed after it do.
    EXPECT_FALSE(screen->navigationItem()->leftBarButtonItem()) << "the first screen has no back button";
    auto second = UIViewController::make<Screen>();
    nav->pushViewController(second, false);
    const auto item = second->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(item);
    auto button = std::dynamic_pointer_cast<UIButton>(item->customView());
    ASSERT_TRUE(button);
    const UIImageRef back = UIImage::imageNamed("back");
    ASSERT_TRUE(back);
    EXPECT_EQ(button->imageForState(UIControlStateNormal), back);
    // The button is sized to the "back" image itself.
    EXPECT_EQ(button->frame().size, back->size());

    // Records the log length first, so the checks below look only at transitions caused by the
    // tap.
    const size_t transitions = UIViewController::transitionLog().size();
    ASSERT_TRUE(Automation::tapView(button));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    ASSERT_GT(UIViewController::transitionLog().size(), transitions);
    EXPECT_EQ(UIViewController::transitionLog().back().kind, "pop");
    // The tap pops with animation, unlike the push above, which was not animated.
    EXPECT_TRUE(UIViewController::transitionLog().back().animated);
}

TEST_F(BaseScreensTest, BarIsPaintedInItsColour) {
    showInNavigation();
    // Renders the navigation bar at scale 1 and samples one pixel near its corner, inside the
    // painted area.
    const auto probe = [&] {
        CGImageRef pixels = Snapshot::render(*nav->navigationBar(), 1);
        return pixels->pixelAt(3, 3);
    };
    EXPECT_TRUE(sameColor(nav->navBgColor(), UIColor::colorWithRed(0x1b / 255.0, 0xa1 / 255.0, 0xe2 / 255.0, 1)));
    // The rendered pixel must match the default bar colour byte for byte.
    EXPECT_EQ(probe(), (RGBA8{0x1b, 0xa1, 0xe2, 255}));
    nav->setNavBgColor(UIColor::redColor());
    // Changing the colour must repaint the bar, which the fresh render confirms.
    EXPECT_EQ(probe(), (RGBA8{255, 0, 0, 255}));
}

// In a navigation controller that was presented modally, both the home button and the back button
// must dismiss the whole presentation instead of popping.
TEST_F(BaseScreensTest, ModuleButtonsCloseWhatWasPresented) {
    auto root = UIViewController::make<Screen>();
    window = Automation::showRootViewController(root);
    struct Case {
        const char* name;
        std::function<void(Screen&)> add;
        const char* image;
    };
    const Case cases[] = {
        {"home", [](Screen& s) { s.addHomeButton(); }, "home"},
        {"back", [](Screen& s) { s.addBackButton(); }, "back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto module = UIViewController::make<Screen>();
        module->setModalTransitionStyle(UIModalTransitionStyleCrossDissolve);
        root->presentViewController(XUINavigationController::create(module), false);
        ASSERT_TRUE(root->presentedViewController());
        // The button is added after presenting, so the module already sits in a presented
        // navigation controller when it is wired up.
        c.add(*module);
        auto button = std::dynamic_pointer_cast<UIButton>(module->navigationItem()->leftBarButtonItem()->customView());
        ASSERT_TRUE(button);
        EXPECT_EQ(button->imageForState(UIControlStateNormal), UIImage::imageNamed(c.image));
        ASSERT_TRUE(Automation::tapView(button));
        // The dismissal leaves root with nothing presented, so the next case can present again.
        EXPECT_FALSE(root->presentedViewController());
    }
}

TEST_F(BaseScreensTest, OnlyTheLoginPromptsOkOpensTheLoginScreen) {
    // Registers a factory under the auth class name so OK can build a login screen. The end of the
    // test clears it by registering nullptr.
    platform::ClassRegistry::shared().registerClass(kAuthViewControllerClass,
                                                    [] { return UIViewController::make<StubAuthScreen>(); });
    showInNavigation();
    struct Case {
        const char* name;
        std::function<void()> ask;
        const char* message;
        const char* button;
        bool presents;
    };
    // Every alert here has tag 0. Only OK on askLogin's own prompt may present the login screen;
    // Cancel, a plain tag-0 alert delegated to the screen, and alert() must not. A nullopt message
    // gives the default prompt text.
    const Case cases[] = {
        {"prompt, Cancel", [&] { screen->askLogin(std::nullopt); }, "Login or cancel?", "Cancel", false},
        {"prompt, OK", [&] { screen->askLogin(std::nullopt); }, "Login or cancel?", "OK", true},
        {"prompt with a message, OK", [&] { screen->askLogin("请先登录"); }, "请先登录", "OK", true},
        {"the screen's own tag-0 alert, OK",
         [&] { UIAlertView::create("", "Delete?", screen, "Cancel", {"OK"})->show(); }, "Delete?", "OK", false},
        {"alert:, OK", [&] { screen->alert("Saved"); }, "Saved", "OK", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.ask();
        const auto alerts = UIAlertView::visibleAlertViews();
        ASSERT_FALSE(alerts.empty());
        EXPECT_EQ(alerts.back()->message(), c.message);
        // The tag is the same in every case, so whether a login screen opens cannot depend on the
        // tag alone.
        EXPECT_EQ(alerts.back()->tag(), 0);
        ASSERT_TRUE(Automation::tapAlertButton(c.button));
        const auto presented = std::dynamic_pointer_cast<XUINavigationController>(screen->presentedViewController());
        EXPECT_EQ(presented != nullptr, c.presents);
        if (presented) {
            ASSERT_EQ(presented->viewControllers().size(), 1u);
            EXPECT_TRUE(std::dynamic_pointer_cast<StubAuthScreen>(presented->viewControllers()[0]));
            // Dismisses the login screen so the next case starts with nothing presented.
            screen->dismissViewControllerAnimated(false);
        }
    }
    // With the factory cleared, OK on the prompt must present nothing at all.
    platform::ClassRegistry::shared().registerClass(kAuthViewControllerClass, nullptr);
    screen->askLogin(std::nullopt);
    ASSERT_TRUE(Automation::tapAlertButton("OK"));
    EXPECT_FALSE(screen->presentedViewController()) << "no login screen registered: nothing to present";
}

// Each registered nib returns a fixed list of top-level objects. Exactly one is accepted. Two
// objects, none, or an unregistered name must each throw with the given name and reason.
TEST_F(BaseScreensTest, NibLoadingWantsExactlyOneTopLevelObject) {
    auto s = UIViewController::make<Screen>();
    const auto one = UIView::create(CGRectMake(0, 0, 10, 10));
    // Captures `one` so the loaded view can be compared with it by identity.
    UINib::registerNib("OverlaysOneView",
                       [one](const platform::ObjectRef&) { return std::vector<platform::ObjectRef>{one}; });
    UINib::registerNib("OverlaysTwoViews", [](const platform::ObjectRef&) {
        return std::vector<platform::ObjectRef>{UIView::create(), UIView::create()};
    });
    UINib::registerNib("OverlaysNoView", [](const platform::ObjectRef&) { return std::vector<platform::ObjectRef>{}; });
    EXPECT_EQ(s->loadViewFromNibNamed("OverlaysOneView"), one);
    for (const char* nib : {"OverlaysTwoViews", "OverlaysNoView", "OverlaysMissing"}) {
        SCOPED_TRACE(nib);
        try {
            s->loadViewFromNibNamed(nib);
            ADD_FAILURE() << "no exception";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.name(), "NSInternalInconsistencyException");
            EXPECT_EQ(e.reason(), "objectsInNib.count == 1");
        }
    }
    // Unregisters the nibs so later tests find none of them left behind.
    for (const char* nib : {"OverlaysOneView", "OverlaysTwoViews", "OverlaysNoView"}) UINib::unregisterNib(nib);
}

TEST_F(BaseScreensTest, MemoryWarningsAndUnloadingReset) {
    auto s = UIViewController::make<Screen>();
    // Loads the view so the warning has a view to unload.
    s->view();
    // Captures the log from here on, so only messages caused by the warning are checked.
    platform::LogCapture log;
    s->didReceiveMemoryWarning();
    // Out of any window the view is unloaded too: reset after the unload and after the warning.
    EXPECT_EQ(s->resets, 2);
    EXPECT_FALSE(s->isViewLoaded());
    EXPECT_TRUE(log.contains("didReceiveMemoryWarning & reset"));
    EXPECT_TRUE(log.contains("viewDidUnload & reset"));
    // These screens must report that they do not autorotate.
    EXPECT_FALSE(s->shouldAutorotate());
}

// ---- request pool ----

class RequestPoolTest : public ::testing::Test {
protected:
    // /hold keeps the server thread in 10 ms sleeps until release is set, at most 1000 x 10 ms =
    // 10 s. It then counts the reply in held and sends it. /fast answers at once.
    void SetUp() override {
        server.route("/hold", [this](const TestRequest&) {
            for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ++held;
            return TestResponse::text("late");
        });
        server.route("/fast", TestResponse::text("fast"));
    }
    // Lets any reply still held go out, so the server thread is not left sleeping at teardown.
    void TearDown() override { release = true; }
    // A started request whose blocks count every completion and failure that arrives.
    std::shared_ptr<HttpRequest> start(const std::string& path) {
        auto request = HttpRequest::requestWithURL(platform::net::Url::parse(server.url(path)));
        // Both blocks bump the same counter, so any callback from a request shows up in arrived,
        // whether it completed or failed.
        request->setCompletionBlock([this] { ++arrived; });
        request->setFailedBlock([this] { ++arrived; });
        request->startAsynchronous();
        return request;
    }
    tvapp::test::TempAppRoot root;
    HttpTestServer server;
    std::atomic<bool> release{false};
    std::atomic<int> held{0};
    int arrived = 0;
};

// However a request leaves the pool, it must lose its delegate, be cancelled, and never call back
// even after its held reply arrives. Only the /fast replacement in the first case may complete, so
// the total is 1.
TEST_F(RequestPoolTest, RequestsLeavingThePoolAreCancelledAndNeverComplete) {
    struct Case {
        const char* name;
        std::function<void(std::shared_ptr<Screen>&)> drop;
    };
    const Case cases[] = {
        {"replaced", [&](std::shared_ptr<Screen>& s) { s->setRequest(start("/fast"), "list"); }},
        {"set to nil",
         [](std::shared_ptr<Screen>& s) {
             s->setRequest(nullptr, "list");
             EXPECT_FALSE(s->requestForKey("list"));
         }},
        {"screen destroyed", [](std::shared_ptr<Screen>& s) { s.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets per case, so held reaching 1 means this case's reply was sent.
        release = false;
        held = 0;
        server.clearLog();
        auto s = UIViewController::make<Screen>();
        const auto old = start("/hold");
        s->setRequest(old, "list");
        EXPECT_EQ(s->requestForKey("list"), old);
        // Waits until the server has the request, so the cancel lands while the reply is held and
        // not before the request went out.
        ASSERT_TRUE(server.waitForRequests(1, 10)) << "the request never reached the server";
        // drop takes the pointer by reference so the destroyed case can reset the screen itself.
        c.drop(s);
        EXPECT_FALSE(old->delegate());
        EXPECT_TRUE(pumpUntil([&] { return old->isCancelled(); }, 10)) << "the old request was not cancelled";
        // Releases the held reply after the cancel; any callback it caused would raise arrived.
        release = true;
        ASSERT_TRUE(pumpUntil([&] { return held.load() == 1; }, 15)) << "the held reply never went out";
        const int before = arrived;
        // Pumps for 0.3 s with nothing to wait for, giving late callbacks a chance to show up.
        pumpUntil([] { return false; }, 0.3);
        // Only the replacing request, when there is one, may complete.
        EXPECT_LE(arrived - before, 1);
        // Empties the key before the next case; after the destroyed case there is no screen left
        // to clear.
        if (s) s->setRequest(nullptr, "list");
    }
    EXPECT_EQ(arrived, 1) << "a cancelled request still completed";
}

// Replacing a finished request must still clear its delegate. A request that was already cancelled
// must not be cancelled again, so its delegate stays.
TEST_F(RequestPoolTest, FinishedRequestsAreStillClearedButCancelledOnesAreLeftAlone) {
    auto s = UIViewController::make<Screen>();
    auto listener = std::make_shared<Listener>();

    auto finished = start("/fast");
    finished->setDelegate(listener);
    s->setRequest(finished, "k");
    // Waits for the /fast reply, so the request is finished but not cancelled when it is replaced.
    ASSERT_TRUE(pumpUntil([&] { return arrived == 1; }, 10)) << "the request never finished";
    ASSERT_FALSE(finished->isCancelled());
    s->setRequest(start("/fast"), "k");
    EXPECT_FALSE(finished->delegate()) << "a finished request must still get clearDelegatesAndCancel";

    auto cancelled = HttpRequest::requestWithURL(platform::net::Url::parse(server.url("/fast")));
    cancelled->setDelegate(listener);
    // Cancelled without ever being started, then handed to the pool.
    cancelled->cancel();
    ASSERT_TRUE(pumpUntil([&] { return cancelled->isCancelled(); }, 10));
    s->setRequest(cancelled, "k2");
    s->setRequest(nullptr, "k2");
    // If the pool had cleared and cancelled it again, the delegate would be gone.
    EXPECT_EQ(cancelled->delegate(), listener) << "a cancelled request was cancelled again";
}

// ---- pictures ----

TEST_F(BaseScreensTest, SnapshotOfAScreenWithTitleAndIcon) {
    // Takes two pictures: the root with an icon title and a home button, then a pushed screen with
    // a drop title and a back button.
    showInNavigation();
    const std::string path = tvapp::test::makeTempDir("icons") + "/icon.png";
    ASSERT_TRUE(platform::FileUtil::writeFileAtomically(
        path, UIImagePNGRepresentation(imageWithColor(UIColor::orangeColor(), CGSizeMake(32, 32)))));
    screen->setTitleWithImageURL("电视新闻", path);
    screen->addHomeButton();
    EXPECT_TRUE(Automation::snapshotScreen(tvapp::test::extSnapshotPath("screen-title-with-icon")));
    auto second = UIViewController::make<Screen>();
    // Pushed without animation, so the second picture shows the finished push.
    nav->pushViewController(second, false);
    second->setDropMenuTitle("全部");
    EXPECT_TRUE(Automation::snapshotScreen(tvapp::test::extSnapshotPath("screen-drop-title-back")));
}

}  // namespace
