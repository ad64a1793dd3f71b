/*
 * Tests the application singleton: launch and push registration, the order of background and
 * foreground callbacks and notifications, UIApplicationMain ending through terminate posted on the
 * run loop, background tasks ending or expiring, objects that call the application from their
 * destructors as it drops them, flags and URL opening, and proximity notifications. AppDelegate
 * logs each callback into seen, writing the application state as a number. At launch it makes a
 * key window and registers for three remote notification types.
 */
#include "platform/ui/UIApplication.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIWindow.h"
#include "tests/platform/ui/ScreenTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace platform::ui;

namespace {

class AppDelegate : public platform::Object, public UIApplicationDelegate {
public:
    std::vector<std::string> seen;
    std::shared_ptr<UIWindow> window;
    // Registers badge, sound and alert together; the test expects these flags OR-ed to give 7.
    bool applicationDidFinishLaunchingWithOptions(UIApplication& app, const platform::DictRef&) override {
        seen.push_back("launch state=" + std::to_string(app.applicationState()));
        window = UIWindow::create();
        window->makeKeyAndVisible();
        app.registerForRemoteNotificationTypes(UIRemoteNotificationTypeBadge | UIRemoteNotificationTypeSound |
                                               UIRemoteNotificationTypeAlert);
        return true;
    }
    void applicationDidBecomeActive(UIApplication&) override { seen.push_back("active"); }
    void applicationWillResignActive(UIApplication&) override { seen.push_back("resign"); }
    void applicationDidEnterBackground(UIApplication& app) override {
        seen.push_back("background state=" + std::to_string(app.applicationState()));
    }
    void applicationWillEnterForeground(UIApplication&) override { seen.push_back("foreground"); }
    void applicationWillTerminate(UIApplication&) override { seen.push_back("terminate"); }
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication&,
                                                                     const std::string& token) override {
        seen.push_back("token " + std::to_string(token.size()));
    }
    void applicationDidFailToRegisterForRemoteNotificationsWithError(UIApplication&,
                                                                     const platform::ErrorRef& e) override {
        seen.push_back("token failed " + std::to_string(e->code()));
    }
    void applicationDidReceiveRemoteNotification(UIApplication&, const platform::DictRef& info) override {
        seen.push_back("push " + info->description());
    }
};

class ApplicationTest : public tvapp::test::ScreenTest {};

TEST_F(ApplicationTest, LaunchAndPushRegistration) {
    auto app = UIApplication::sharedApplication();
    auto d = std::make_shared<AppDelegate>();
    // launch returns what the delegate returned; the delegate sees state 1 at launch, then
    // "active".
    EXPECT_TRUE(app->launch(d));
    EXPECT_EQ(d->seen, (std::vector<std::string>{"launch state=1", "active"}));
    EXPECT_EQ(app->keyWindow(), d->window);
    // The window made at launch becomes the key window and fills the 320 by 480 screen.
    EXPECT_EQ(app->keyWindow()->frame(), CGRectMake(0, 0, 320, 480));
    EXPECT_EQ(app->remoteNotificationRegistrations(), (std::vector<UIRemoteNotificationType>{7}));
    // Registering alone enables nothing until a token arrives.
    EXPECT_EQ(app->enabledRemoteNotificationTypes(), 0u);

    // A 32-byte token reaches the delegate, logged by its size, and enables the 7 registered
    // types.
    app->deliverDeviceToken(std::string(32, '\x5a'));
    EXPECT_EQ(d->seen.back(), "token 32");
    EXPECT_EQ(app->enabledRemoteNotificationTypes(), 7u);
    // The error goes to the delegate unchanged; its code 3010 shows up in the log.
    app->failRemoteNotificationRegistration(platform::Error::make("NSCocoaErrorDomain", 3010, "no push here"));
    EXPECT_EQ(d->seen.back(), "token failed 3010");
    // A nested "aps" dictionary; only the presence of the alert text in the delegate's description
    // is checked.
    auto aps = platform::Dictionary::of({{"alert", "新节目"}});
    app->deliverRemoteNotification(platform::Dictionary::of({{"aps", platform::Value(aps)}}));
    EXPECT_NE(d->seen.back().find("新节目"), std::string::npos);
}

TEST_F(ApplicationTest, BackgroundAndForegroundInThePlatformsOrder) {
    auto app = UIApplication::sharedApplication();
    auto d = std::make_shared<AppDelegate>();
    app->launch(d);
    std::vector<std::string> notes;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        "", app, [&](const platform::Notification& n) { notes.push_back(n.name); });
    d->seen.clear();
    app->enterBackground();
    // A second call adds no callbacks; seen holds a single resign and background.
    app->enterBackground();  // already there
    EXPECT_EQ(app->backgroundTimeRemaining(), 600);
    app->enterForeground();
    // Order: resign, background at state 2, foreground, active; the notifications follow the same
    // order.
    EXPECT_EQ(d->seen, (std::vector<std::string>{"resign", "background state=2", "foreground", "active"}));
    EXPECT_EQ(notes, (std::vector<std::string>{
                         UIApplicationWillResignActiveNotification, UIApplicationDidEnterBackgroundNotification,
                         UIApplicationWillEnterForegroundNotification, UIApplicationDidBecomeActiveNotification}));
}

// Quitting from the run loop, as closing a desktop window does: UIApplicationMain returns after
// one willTerminate and its notification, with the defaults on disk and the delegate let go.
TEST_F(ApplicationTest, TerminateEndsUIApplicationMainOnce) {
    // A temporary app root, and defaults reset so they load from it.
    tvapp::test::TempAppRoot root;
    platform::UserDefaults::resetStandard();
    auto app = UIApplication::sharedApplication();
    auto d = std::make_shared<AppDelegate>();
    int notes = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        UIApplicationWillTerminateNotification, app, [&](const platform::Notification&) { ++notes; });
    // The posted task runs only once UIApplicationMain is running the loop; terminate is what
    // makes it return.
    platform::RunLoop::main().post([app] {
        platform::UserDefaults::standardUserDefaults()->setObject("lastTab", platform::Value(2));
        app->terminate();
        app->terminate();  // a second close while quitting
    });
    EXPECT_EQ(UIApplication::UIApplicationMain(d), 0);
    EXPECT_EQ(d->seen, (std::vector<std::string>{"launch state=1", "active", "terminate"}));
    // Before returning it let the delegate go, and its screens with it: nothing of them is left
    // for the process's exit to destroy after the thread-locals they use.
    EXPECT_FALSE(app->delegate());
    // A use count of 1 means only the test's d still holds the delegate.
    EXPECT_EQ(d.use_count(), 1);
    EXPECT_EQ(notes, 1);
    // Resetting and reading again loads from disk, which proves "lastTab" was written before the
    // return.
    platform::UserDefaults::resetStandard();
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->integerForKey("lastTab"), 2);
    // Reset again so later tests do not see this root's defaults.
    platform::UserDefaults::resetStandard();
}

TEST_F(ApplicationTest, BackgroundTasksEndOrExpire) {
    auto app = UIApplication::sharedApplication();
    int expired = 0;
    UIBackgroundTaskIdentifier a = 0, b = 0;
    // a's handler ends its own task; b's handler ends nothing.
    a = app->beginBackgroundTaskWithExpirationHandler([&] {
        ++expired;
        app->endBackgroundTask(a);
    });
    b = app->beginBackgroundTaskWithExpirationHandler([&] { ++expired; });
    EXPECT_NE(a, UIBackgroundTaskInvalid);
    EXPECT_NE(a, b);
    EXPECT_EQ(app->backgroundTaskCount(), 2u);
    // b has ended before expiry, so only a's handler runs and expired becomes 1.
    app->endBackgroundTask(b);
    EXPECT_FALSE(app->isBackgroundTaskRunning(b));
    app->expireBackgroundTasks();
    EXPECT_EQ(expired, 1);
    EXPECT_EQ(app->backgroundTaskCount(), 0u);
    // Ending the invalid identifier is ignored.
    app->endBackgroundTask(UIBackgroundTaskInvalid);  // harmless
}

// Something the application holds whose destructor calls the application back, as a
// delegate's teardown may.
class CallsBackWhenDropped : public platform::Object {
public:
    explicit CallsBackWhenDropped(int& dropped) : dropped_(dropped) {}
    // Calls into the application while it is dropping this object; toggling the indicator makes it
    // a real read and write.
    ~CallsBackWhenDropped() override {
        auto app = UIApplication::sharedApplication();
        app->setNetworkActivityIndicatorVisible(!app->isNetworkActivityIndicatorVisible());
        ++dropped_;
    }

private:
    int& dropped_;
};

TEST_F(ApplicationTest, WhatTheApplicationDropsMayCallItFromItsDestructor) {
    auto app = UIApplication::sharedApplication();
    struct Case {
        const char* name;
        // Hands the application the object as it holds it; answers how to make it drop it.
        std::function<std::function<void()>(std::shared_ptr<CallsBackWhenDropped>)> give;
    };
    // Each case hands the object over by one route and returns the action that makes the
    // application drop it.
    const Case cases[] = {
        {"delegate replaced",
         [&](auto held) {
             app->setDelegate(held);
             return [&] { app->setDelegate(nullptr); };
         }},
        {"delegate reset",
         [&](auto held) {
             app->setDelegate(held);
             return [&] { app->resetForTesting(); };
         }},
        {"task ended",
         [&](auto held) {
             // The handler captures held by value, so once give returns, the task's handler is the
             // object's only owner.
             auto id = app->beginBackgroundTaskWithExpirationHandler([held] {});
             return [&, id] { app->endBackgroundTask(id); };
         }},
        {"task reset",
         [&](auto held) {
             app->beginBackgroundTaskWithExpirationHandler([held] {});
             return [&] { app->resetForTesting(); };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int dropped = 0;
        // The temporary shared_ptr ends with this statement, so the application's copy is the last
        // one and dropped stays 0.
        auto drop = c.give(std::make_shared<CallsBackWhenDropped>(dropped));
        EXPECT_EQ(dropped, 0);
        drop();
        EXPECT_EQ(dropped, 1);
        // After each drop no tasks and no delegate remain, so every case starts clean.
        EXPECT_EQ(app->backgroundTaskCount(), 0u);
        EXPECT_EQ(app->delegate(), nullptr);
    }
}

TEST_F(ApplicationTest, FlagsAndURLs) {
    auto app = UIApplication::sharedApplication();
    app->setNetworkActivityIndicatorVisible(true);
    EXPECT_TRUE(app->isNetworkActivityIndicatorVisible());
    app->setApplicationIconBadgeNumber(3);
    EXPECT_EQ(app->applicationIconBadgeNumber(), 3);
    app->setStatusBarHidden(true, UIStatusBarAnimationFade);
    // A hidden status bar reports a zero frame.
    EXPECT_EQ(app->statusBarFrame(), CGRectZero);
    // A hidden status bar gives screens the whole screen.
    EXPECT_EQ(UIViewController::create()->fullScreenFrame(), CGRectMake(0, 0, 320, 480));
    app->setStatusBarHidden(false, false);
    // Shown again, it takes the top 20 points.
    EXPECT_EQ(app->statusBarFrame(), CGRectMake(0, 0, 320, 20));

    EXPECT_TRUE(app->openURL("http://tv.example/"));
    // openedURLs below still lists this URL, so a failed open is recorded too.
    EXPECT_FALSE(app->openURL("sinaweibo://login"));
    app->setCanOpenScheme("SinaWeibo", true);
    // The scheme was registered in mixed case but matches the lower-case URL.
    EXPECT_TRUE(app->canOpenURL("sinaweibo://login"));
    // Text with no scheme cannot be opened.
    EXPECT_FALSE(app->canOpenURL("no scheme"));
    EXPECT_EQ(app->openedURLs(), (std::vector<std::string>{"http://tv.example/", "sinaweibo://login"}));
}

TEST_F(ApplicationTest, ProximityNotifiesOnlyWhileMonitored) {
    auto device = UIDevice::currentDevice();
    int changes = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        UIDeviceProximityStateDidChangeNotification, nullptr, [&](const platform::Notification&) { ++changes; });
    // Before monitoring is on, setting the state leaves it false and posts nothing.
    device->setProximityState(true);
    EXPECT_FALSE(device->proximityState());
    device->setProximityMonitoringEnabled(true);
    device->setProximityState(true);
    device->setProximityState(true);
    device->setProximityState(false);
    // Two notifications, for true then false; setting true again posted none.
    EXPECT_EQ(changes, 2);
    device->setProximityMonitoringEnabled(false);
    EXPECT_TRUE(device->isMultitaskingSupported());
}

}  // namespace
