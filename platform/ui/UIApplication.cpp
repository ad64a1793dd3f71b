/*
 * Keeps the single application object and its lifecycle. UIApplicationMain launches the
 * application, runs the main run loop and tears down after the loop stops. The lifecycle methods
 * move state_ among Inactive, Active and Background, each time calling the delegate's optional
 * callbacks, found by dynamic_cast, and posting the matching notification. The status bar, the
 * badge, push registrations, background tasks and URL opening are plain records kept for tests and
 * tools. Fields are read and written only while mutex_ is held, and delegate calls, posts and the
 * destruction of replaced delegates or handlers all happen after it is released.
 */
#include "platform/ui/UIApplication.h"

#include <algorithm>
#include <cctype>
#include <cfloat>

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Utf.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

namespace platform::ui {

namespace {
// Null when there is no delegate or it lacks UIApplicationDelegate, so callers skip the callback.
UIApplicationDelegate* roleOf(const std::shared_ptr<Object>& d) {
    return dynamic_cast<UIApplicationDelegate*>(d.get());
}

std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string scheme = url.substr(0, colon);
    for (char c : scheme)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return {};
    return utf::toLower(scheme);
}

void post(const char* name, const std::shared_ptr<Object>& app) { NotificationCenter::defaultCenter().post(name, app); }
}  // namespace

std::shared_ptr<UIApplication> UIApplication::sharedApplication() {
    // A function-local static is created once, on the first call, and initialising it is
    // thread-safe.
    static std::shared_ptr<UIApplication> app = std::make_shared<UIApplication>();
    return app;
}

// tearDown runs only after run returns, so the delegate and task handlers are destroyed while the
// run loop still exists.
int UIApplication::UIApplicationMain(const std::shared_ptr<Object>& delegate) {
    sharedApplication()->launch(delegate);
    RunLoop::main().run();
    sharedApplication()->tearDown();
    return 0;
}

// Both are moved out under the lock and destroyed outside it, the delegate first and then the
// handlers. The drain runs whatever their destruction posted.
void UIApplication::tearDown() {
    std::shared_ptr<Object> delegate;
    Tasks handlers;
    {
        MutexLock lock(mutex_);
        std::swap(delegate, delegate_);
        std::swap(handlers, tasks_);
    }
    delegate.reset();
    handlers.clear();
    RunLoop::main().drain();  // what the screens posted on their way out
}

// The state is Inactive during didFinishLaunching and Active before didBecomeActive. A false
// answer is only returned: the application still becomes active, and the notifications are posted
// even without a delegate role.
bool UIApplication::launch(const std::shared_ptr<Object>& delegate, const DictRef& options) {
    setDelegate(delegate);
    {
        MutexLock lock(mutex_);
        state_ = UIApplicationStateInactive;
    }
    bool ok = true;
    auto self = selfAs<UIApplication>();
    if (auto* d = roleOf(delegate)) ok = d->applicationDidFinishLaunchingWithOptions(*this, options);
    post(UIApplicationDidFinishLaunchingNotification, self);
    {
        MutexLock lock(mutex_);
        state_ = UIApplicationStateActive;
    }
    if (auto* d = roleOf(delegate)) d->applicationDidBecomeActive(*this);
    post(UIApplicationDidBecomeActiveNotification, self);
    return ok;
}

std::shared_ptr<Object> UIApplication::delegate() const {
    MutexLock lock(mutex_);
    return delegate_;
}

void UIApplication::setDelegate(const std::shared_ptr<Object>& delegate) {
    // previous starts as the new delegate and after the swap holds the old one. Because it is
    // declared before the lock guard, the old delegate is destroyed after the lock is released.
    std::shared_ptr<Object> previous = delegate;  // the one replaced goes after the lock
    MutexLock lock(mutex_);
    std::swap(delegate_, previous);
}

std::shared_ptr<UIWindow> UIApplication::keyWindow() const { return UIWindow::keyWindow(); }

std::vector<std::shared_ptr<UIWindow>> UIApplication::windows() const { return UIWindow::windows(); }

UIApplicationState UIApplication::applicationState() const {
    MutexLock lock(mutex_);
    return state_;
}

// This does nothing when already in the background. The delegate is read once, so both callbacks
// go to the same object even if it is replaced in between.
void UIApplication::enterBackground() {
    auto d = delegate();
    auto self = selfAs<UIApplication>();
    if (applicationState() == UIApplicationStateBackground) return;
    if (auto* r = roleOf(d)) r->applicationWillResignActive(*this);
    post(UIApplicationWillResignActiveNotification, self);
    {
        MutexLock lock(mutex_);
        state_ = UIApplicationStateBackground;
    }
    if (auto* r = roleOf(d)) r->applicationDidEnterBackground(*this);
    post(UIApplicationDidEnterBackgroundNotification, self);
}

// The check and the set happen in one locked step, so among concurrent calls only one goes on. A
// failed write is only logged, and the run loop still stops.
void UIApplication::terminate() {
    {
        MutexLock lock(mutex_);
        if (terminating_) return;
        terminating_ = true;
    }
    if (auto* r = roleOf(delegate())) r->applicationWillTerminate(*this);
    post(UIApplicationWillTerminateNotification, selfAs<UIApplication>());
    if (!UserDefaults::standardUserDefaults()->synchronize())
        log("UIApplication: the user defaults could not be written");
    RunLoop::main().stop();
}

void UIApplication::enterForeground() {
    auto d = delegate();
    auto self = selfAs<UIApplication>();
    // Only a backgrounded application comes forward; from Active or Inactive this is a no-op.
    if (applicationState() != UIApplicationStateBackground) return;
    if (auto* r = roleOf(d)) r->applicationWillEnterForeground(*this);
    post(UIApplicationWillEnterForegroundNotification, self);
    {
        MutexLock lock(mutex_);
        state_ = UIApplicationStateActive;
    }
    if (auto* r = roleOf(d)) r->applicationDidBecomeActive(*this);
    post(UIApplicationDidBecomeActiveNotification, self);
}

void UIApplication::sendMemoryWarning() {
    if (auto* r = roleOf(delegate())) r->applicationDidReceiveMemoryWarning(*this);
    post(UIApplicationDidReceiveMemoryWarningNotification, selfAs<UIApplication>());
    // Controllers are told last, after the delegate and the observers.
    UIViewController::sendMemoryWarningToAll();
}

// ---- status bar and flags ----

bool UIApplication::isStatusBarHidden() const {
    MutexLock lock(mutex_);
    return statusBarHidden_;
}

// The animation is ignored, and an unchanged value returns early without refitting. Screens refit
// only when called on the main thread; from another thread only the flag changes.
void UIApplication::setStatusBarHidden(bool hidden, UIStatusBarAnimation) {
    {
        MutexLock lock(mutex_);
        if (statusBarHidden_ == hidden) return;
        statusBarHidden_ = hidden;
    }
    // The screens below the bar grow into its place, or give it back.
    if (RunLoop::isMainThread()) UIViewController::fitScreensToTheirWindows();
}

UIStatusBarStyle UIApplication::statusBarStyle() const {
    MutexLock lock(mutex_);
    return statusBarStyle_;
}

void UIApplication::setStatusBarStyle(UIStatusBarStyle style, bool) {
    MutexLock lock(mutex_);
    statusBarStyle_ = style;
}

UIInterfaceOrientation UIApplication::statusBarOrientation() const {
    MutexLock lock(mutex_);
    return statusBarOrientation_;
}

// The notification is posted only when the orientation actually changes.
void UIApplication::setStatusBarOrientation(UIInterfaceOrientation orientation, bool) {
    {
        MutexLock lock(mutex_);
        if (statusBarOrientation_ == orientation) return;
        statusBarOrientation_ = orientation;
    }
    post(UIApplicationDidChangeStatusBarOrientationNotification, selfAs<UIApplication>());
}

CGRect UIApplication::statusBarFrame() const {
    if (isStatusBarHidden()) return CGRectZero;
    return CGRectMake(0, 0, kScreenWidth, kStatusBarHeight);
}

bool UIApplication::isNetworkActivityIndicatorVisible() const {
    MutexLock lock(mutex_);
    return networkIndicator_;
}

void UIApplication::setNetworkActivityIndicatorVisible(bool visible) {
    MutexLock lock(mutex_);
    networkIndicator_ = visible;
}

long UIApplication::applicationIconBadgeNumber() const {
    MutexLock lock(mutex_);
    return badge_;
}

void UIApplication::setApplicationIconBadgeNumber(long number) {
    MutexLock lock(mutex_);
    badge_ = number;
}

bool UIApplication::isIdleTimerDisabled() const {
    MutexLock lock(mutex_);
    return idleTimerDisabled_;
}

void UIApplication::setIdleTimerDisabled(bool disabled) {
    MutexLock lock(mutex_);
    idleTimerDisabled_ = disabled;
}

// ---- push ----

void UIApplication::registerForRemoteNotificationTypes(UIRemoteNotificationType types) {
    MutexLock lock(mutex_);
    registrations_.push_back(types);
}

// Recorded registrations are kept; only the enabled types go back to None.
void UIApplication::unregisterForRemoteNotifications() {
    MutexLock lock(mutex_);
    enabledTypes_ = UIRemoteNotificationTypeNone;
}

std::vector<UIRemoteNotificationType> UIApplication::remoteNotificationRegistrations() const {
    MutexLock lock(mutex_);
    return registrations_;
}

UIRemoteNotificationType UIApplication::enabledRemoteNotificationTypes() const {
    MutexLock lock(mutex_);
    return enabledTypes_;
}

// The enabled types become those of the latest registration. With no registrations they stay as
// they were. The token is handed to the delegate as it is.
void UIApplication::deliverDeviceToken(const std::string& tokenBytes) {
    {
        MutexLock lock(mutex_);
        if (!registrations_.empty()) enabledTypes_ = registrations_.back();
    }
    if (auto* r = roleOf(delegate())) r->applicationDidRegisterForRemoteNotificationsWithDeviceToken(*this, tokenBytes);
}

void UIApplication::failRemoteNotificationRegistration(const ErrorRef& error) {
    if (auto* r = roleOf(delegate())) r->applicationDidFailToRegisterForRemoteNotificationsWithError(*this, error);
}

void UIApplication::deliverRemoteNotification(const DictRef& userInfo) {
    if (auto* r = roleOf(delegate())) r->applicationDidReceiveRemoteNotification(*this, userInfo);
}

// ---- background tasks ----

UIBackgroundTaskIdentifier UIApplication::beginBackgroundTaskWithExpirationHandler(std::function<void()> handler) {
    MutexLock lock(mutex_);
    // Identifiers start at 1 and grow by one per task, and resetForTesting does not reset the
    // counter.
    UIBackgroundTaskIdentifier id = nextTask_++;
    tasks_[id] = std::move(handler);
    return id;
}

void UIApplication::endBackgroundTask(UIBackgroundTaskIdentifier identifier) {
    // An unknown or already ended identifier does nothing. The handler is not run; it is declared
    // before the lock so that whatever it captured is destroyed after the lock is released.
    std::function<void()> handler;  // goes after the lock
    MutexLock lock(mutex_);
    auto it = tasks_.find(identifier);
    if (it == tasks_.end()) return;
    handler = std::move(it->second);
    tasks_.erase(it);
}

size_t UIApplication::backgroundTaskCount() const {
    MutexLock lock(mutex_);
    return tasks_.size();
}

bool UIApplication::isBackgroundTaskRunning(UIBackgroundTaskIdentifier identifier) const {
    MutexLock lock(mutex_);
    return tasks_.count(identifier) != 0;
}

// Handlers run from a copy, outside the lock. Each task is checked again before its handler runs,
// so a handler that ends another task stops that task's handler. Expiring removes nothing: a task
// stays until endBackgroundTask.
void UIApplication::expireBackgroundTasks() {
    std::vector<std::pair<UIBackgroundTaskIdentifier, std::function<void()>>> due;
    {
        MutexLock lock(mutex_);
        due.assign(tasks_.begin(), tasks_.end());
    }
    for (auto& [id, handler] : due) {
        if (!isBackgroundTaskRunning(id)) continue;
        if (handler) handler();
    }
}

double UIApplication::backgroundTimeRemaining() const {
    // 600 seconds while in the background, otherwise effectively unlimited.
    return applicationState() == UIApplicationStateBackground ? 600.0 : DBL_MAX;
}

// ---- URLs ----

bool UIApplication::canOpenURL(const std::string& url) const {
    std::string scheme = schemeOf(url);
    if (scheme.empty()) return false;
    MutexLock lock(mutex_);
    // The test overrides are looked up first, so a test can even turn off http; any other unknown
    // scheme answers false.
    if (auto it = schemes_.find(scheme); it != schemes_.end()) return it->second;
    return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel" || scheme == "sms";
}

bool UIApplication::openURL(const std::string& url) {
    // canOpenURL takes mutex_ itself, so it runs before this lock. Every URL is recorded,
    // including ones that cannot be opened.
    bool ok = canOpenURL(url);
    MutexLock lock(mutex_);
    openedURLs_.push_back(url);
    return ok;
}

std::vector<std::string> UIApplication::openedURLs() const {
    MutexLock lock(mutex_);
    return openedURLs_;
}

void UIApplication::setCanOpenScheme(const std::string& scheme, bool canOpen) {
    MutexLock lock(mutex_);
    // The key is lowercased to match what schemeOf produces.
    schemes_[utf::toLower(scheme)] = canOpen;
}

bool UIApplication::handleOpenURL(const std::string& url, const std::string& sourceApplication) {
    // Without a delegate role, the URL is refused.
    if (auto* r = roleOf(delegate())) return r->applicationOpenURL(*this, url, sourceApplication);
    return false;
}

void UIApplication::resetForTesting() {
    // Declared before the lock, so dropped after it.
    std::shared_ptr<Object> delegate;
    Tasks tasks;
    MutexLock lock(mutex_);
    delegate = std::move(delegate_);
    tasks = std::move(tasks_);
    // A moved-from map has an unspecified state, so clearing it guarantees no tasks remain.
    tasks_.clear();
    state_ = UIApplicationStateActive;
    terminating_ = false;
    statusBarHidden_ = false;
    statusBarStyle_ = UIStatusBarStyleDefault;
    statusBarOrientation_ = UIInterfaceOrientationPortrait;
    networkIndicator_ = false;
    badge_ = 0;
    idleTimerDisabled_ = false;
    registrations_.clear();
    enabledTypes_ = UIRemoteNotificationTypeNone;
    openedURLs_.clear();
    schemes_.clear();
}

}  // namespace platform::ui
