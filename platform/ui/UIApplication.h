#pragma once
// UIApplication: the one application object. It keeps its delegate (as UIApplicationMain does)
// and answers the key window (320 x 480, see UIWindow), the status bar, the network activity
// indicator flag, the badge, push registration, background tasks and URLs handed to other
// applications. There is no push service or other application here: registrations and opened
// URLs are recorded, and tests deliver tokens, failures and notifications by hand.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/UIOrientation.h"

namespace platform::ui {

class UIApplication;
class UIWindow;

using UIRemoteNotificationType = unsigned;
inline constexpr UIRemoteNotificationType UIRemoteNotificationTypeNone = 0;
inline constexpr UIRemoteNotificationType UIRemoteNotificationTypeBadge = 1u << 0;
inline constexpr UIRemoteNotificationType UIRemoteNotificationTypeSound = 1u << 1;
inline constexpr UIRemoteNotificationType UIRemoteNotificationTypeAlert = 1u << 2;
inline constexpr UIRemoteNotificationType UIRemoteNotificationTypeNewsstandContentAvailability = 1u << 3;

enum UIStatusBarStyle : int {
    UIStatusBarStyleDefault = 0,
    UIStatusBarStyleBlackTranslucent = 1,
    UIStatusBarStyleBlackOpaque = 2,
};

enum UIStatusBarAnimation : int {
    UIStatusBarAnimationNone = 0,
    UIStatusBarAnimationFade = 1,
    UIStatusBarAnimationSlide = 2,
};

enum UIApplicationState : int {
    UIApplicationStateActive = 0,
    UIApplicationStateInactive = 1,
    UIApplicationStateBackground = 2,
};

using UIBackgroundTaskIdentifier = unsigned long;
inline constexpr UIBackgroundTaskIdentifier UIBackgroundTaskInvalid = 0;

inline constexpr const char* UIApplicationDidChangeStatusBarOrientationNotification =
    "UIApplicationDidChangeStatusBarOrientationNotification";
inline constexpr const char* UIApplicationDidFinishLaunchingNotification =
    "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* UIApplicationDidEnterBackgroundNotification =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* UIApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* UIApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";

// The delegate's optional operations (asked by dynamic_cast).
class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;
    virtual bool applicationDidFinishLaunchingWithOptions(UIApplication&, const DictRef& /*options*/) { return true; }
    virtual void applicationDidBecomeActive(UIApplication&) {}
    virtual void applicationWillResignActive(UIApplication&) {}
    virtual void applicationDidEnterBackground(UIApplication&) {}
    virtual void applicationWillEnterForeground(UIApplication&) {}
    virtual void applicationWillTerminate(UIApplication&) {}
    virtual void applicationDidReceiveMemoryWarning(UIApplication&) {}
    // The token as bytes (NSData).
    virtual void applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication&, const std::string&) {}
    virtual void applicationDidFailToRegisterForRemoteNotificationsWithError(UIApplication&, const ErrorRef&) {}
    virtual void applicationDidReceiveRemoteNotification(UIApplication&, const DictRef& /*userInfo*/) {}
    // application:openURL:sourceApplication:annotation:
    virtual bool applicationOpenURL(UIApplication&, const std::string& /*url*/, const std::string& /*source*/) {
        return false;
    }
};

class UIApplication : public Object {
public:
    static std::shared_ptr<UIApplication> sharedApplication();

    // UIApplicationMain: launch, run the main run loop until it is stopped, then tear down.
    // Answers 0.
    static int UIApplicationMain(const std::shared_ptr<Object>& delegate);
    // The application's end, after the main run loop stopped: the delegate goes, and with it the
    // windows and screens only it holds (their requests cancelled), then the tasks and background
    // task handlers that were left go, all while the run loop, the worker threads and the
    // thread-locals those objects use still live. A program that launched by hand calls it
    // before main returns and before it closes what the screens use (the database).
    void tearDown();
    // Sets the delegate, sends didFinishLaunching (with the options) and then didBecomeActive;
    // answers what didFinishLaunching answered.
    bool launch(const std::shared_ptr<Object>& delegate, const DictRef& options = nullptr);

    std::shared_ptr<Object> delegate() const;
    void setDelegate(const std::shared_ptr<Object>& delegate);

    std::shared_ptr<UIWindow> keyWindow() const;
    std::vector<std::shared_ptr<UIWindow>> windows() const;

    UIApplicationState applicationState() const;
    // Moving between foreground and background (tests and tools): the delegate's callbacks and
    // the application notifications, in the platform's order.
    void enterBackground();
    void enterForeground();
    // The memory warning: the delegate, the notification, then every controller.
    void sendMemoryWarning();
    // The user quit the application (a desktop window closed): the delegate's willTerminate,
    // the notification, the user defaults written out, then the main run loop stops so that
    // UIApplicationMain returns. Only the first call does anything.
    void terminate();

    // Status bar.
    bool isStatusBarHidden() const;
    void setStatusBarHidden(bool hidden, UIStatusBarAnimation animation = UIStatusBarAnimationNone);
    void setStatusBarHidden(bool hidden, bool animated) {
        setStatusBarHidden(hidden, animated ? UIStatusBarAnimationFade : UIStatusBarAnimationNone);
    }
    UIStatusBarStyle statusBarStyle() const;
    void setStatusBarStyle(UIStatusBarStyle style, bool animated = false);
    // Portrait until set. Setting another orientation posts
    // UIApplicationDidChangeStatusBarOrientationNotification (no animation here).
    UIInterfaceOrientation statusBarOrientation() const;
    void setStatusBarOrientation(UIInterfaceOrientation orientation, bool animated = false);
    double statusBarOrientationAnimationDuration() const { return 0.3; }
    // 320 x 20 at the top, empty while hidden.
    CGRect statusBarFrame() const;

    bool isNetworkActivityIndicatorVisible() const;
    void setNetworkActivityIndicatorVisible(bool visible);
    long applicationIconBadgeNumber() const;
    void setApplicationIconBadgeNumber(long number);
    bool isIdleTimerDisabled() const;
    void setIdleTimerDisabled(bool disabled);

    // Push registration: every request is recorded.
    void registerForRemoteNotificationTypes(UIRemoteNotificationType types);
    void unregisterForRemoteNotifications();
    std::vector<UIRemoteNotificationType> remoteNotificationRegistrations() const;
    // The types of the last registration a token was delivered for (None after unregistering).
    UIRemoteNotificationType enabledRemoteNotificationTypes() const;
    // The push service's side, for tests: a token (bytes), a failure, a notification.
    void deliverDeviceToken(const std::string& tokenBytes);
    void failRemoteNotificationRegistration(const ErrorRef& error);
    void deliverRemoteNotification(const DictRef& userInfo);

    // Background tasks. Each task gets a new identifier (never UIBackgroundTaskInvalid); its
    // expiration handler runs when the tasks expire (expireBackgroundTasks, tests and tools).
    // Thread-safe.
    UIBackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
    void endBackgroundTask(UIBackgroundTaskIdentifier identifier);
    size_t backgroundTaskCount() const;
    bool isBackgroundTaskRunning(UIBackgroundTaskIdentifier identifier) const;
    void expireBackgroundTasks();
    double backgroundTimeRemaining() const;

    // Other applications: a URL is opened when its scheme is one the phone has an application
    // for (http, https, mailto, tel, sms and the schemes tests add); every call is recorded.
    bool canOpenURL(const std::string& url) const;
    bool openURL(const std::string& url);
    std::vector<std::string> openedURLs() const;
    void setCanOpenScheme(const std::string& scheme, bool canOpen);
    // The system handing this application a URL (another application's callback).
    bool handleOpenURL(const std::string& url, const std::string& sourceApplication = {});

    // Back to the state of a fresh launch (tests): no delegate, status bar shown, nothing
    // recorded, no tasks.
    void resetForTesting();

    std::string className() const override { return "UIApplication"; }

private:
    using Tasks = std::map<UIBackgroundTaskIdentifier, std::function<void()>>;

    // Guards the fields below; held only for reads and writes of them. Nothing runs under it
    // that could call back in: delegate callbacks and notifications run after it is released,
    // and a delegate or handler being dropped is dropped after it is released (its destructor
    // may use the application).
    mutable platform::Mutex mutex_;
    std::shared_ptr<Object> delegate_ GUARDED_BY(mutex_);
    UIApplicationState state_ GUARDED_BY(mutex_) = UIApplicationStateActive;
    bool terminating_ GUARDED_BY(mutex_) = false;
    bool statusBarHidden_ GUARDED_BY(mutex_) = false;
    UIStatusBarStyle statusBarStyle_ GUARDED_BY(mutex_) = UIStatusBarStyleDefault;
    UIInterfaceOrientation statusBarOrientation_ GUARDED_BY(mutex_) = UIInterfaceOrientationPortrait;
    bool networkIndicator_ GUARDED_BY(mutex_) = false;
    long badge_ GUARDED_BY(mutex_) = 0;
    bool idleTimerDisabled_ GUARDED_BY(mutex_) = false;
    std::vector<UIRemoteNotificationType> registrations_ GUARDED_BY(mutex_);
    UIRemoteNotificationType enabledTypes_ GUARDED_BY(mutex_) = UIRemoteNotificationTypeNone;
    Tasks tasks_ GUARDED_BY(mutex_);
    UIBackgroundTaskIdentifier nextTask_ GUARDED_BY(mutex_) = 1;
    std::vector<std::string> openedURLs_ GUARDED_BY(mutex_);
    std::map<std::string, bool> schemes_ GUARDED_BY(mutex_);
};

}  // namespace platform::ui
