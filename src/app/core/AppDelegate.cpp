/*
 * Runs the launch as an ordered list of named steps, each reported by name to an optional observer
 * once it returns. The image cache's folder is claimed by moving blocking files aside, with a
 * fallback to no disk cache when that fails. Push tokens are stored in DBCache as lowercase hex,
 * and a stored token skips registration at later launches. Pending database writes are flushed
 * when entering the background and at termination. The upload hook and the step observer live in
 * function-local statics, set from outside and empty until then.
 */
#include "src/app/core/AppDelegate.h"

#include <utility>

#include "platform/foundation/Check.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/SetAside.h"
#include "platform/network/UrlProtocol.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "src/app/core/AppShareConfigurator.h"
#include "src/app/core/CacheURL.h"
#include "src/app/core/CacheURLProtocol.h"
#include "src/app/core/DBCache.h"
#include "src/app/core/Dao.h"
#include "src/common/ext/HttpAuthenticationDialog.h"
#include "src/common/ext/HttpWebResourceLoader.h"
#include "src/common/ext/UrlLoadingWebResourceLoader.h"
#include "src/common/http/HttpDownloadCache.h"
#include "src/common/utils/Functions.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"

namespace app::core {

using namespace platform::ui;
using platform::Value;

namespace {

// The cache's root and its two store folders: at most that many files can stand in the way.
constexpr int kAppDelegateCacheFolders = 3;
// The home grid's class name in the registry.
constexpr const char* kAppDelegateHomeGridClass = "RootViewController";

// Empty until setLaunchUploadAdmission; while it is empty, the launch step does nothing.
AppDelegate::LaunchHook& appDelegateUploadAdmission() {
    static AppDelegate::LaunchHook hook;
    return hook;
}

// Test observer, called with each launch step's name after that step.
AppDelegate::LaunchStepObserver& appDelegateLaunchStepObserver() {
    static AppDelegate::LaunchStepObserver observer;
    return observer;
}

// Moves what stands where a folder belongs to "<path>.misplaced" (replacing an earlier copy
// there; the next free name when something else holds it).
bool appDelegateSetAside(const std::string& path) {
    // An empty path, as when the exception named no blocked path, is not moved and counts as a
    // failure.
    return !path.empty() && platform::SetAside::move(path, kMisplacedSuffix).has_value();
}

}  // namespace

bool AppDelegate::applicationDidFinishLaunchingWithOptions(UIApplication& application, const platform::DictRef&) {
    // Order matters here: showHomeGrid uses the window made by showWindow, and the upload hook
    // runs last, after push registration.
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"setup", [this] { setup(); }},
        {"sharing configuration", [this] { installSharingConfiguration(); }},
        {"window", [this] { showWindow(); }},
        {"proximity", [this] { startProximityMonitoring(); }},
        {"home grid", [this] { showHomeGrid(); }},
        {"setup again", [this] { setup(); }},
        {"push registration", [this, &application] { registerNotify(application); }},
        {"upload admission", [] { admitUploadsAtLaunch(); }},
    };
    for (const auto& [name, step] : steps) {
        // A step's name is reported only after the step returns; a throwing step ends the launch
        // before it is reported.
        step();
        if (const auto& observer = appDelegateLaunchStepObserver()) observer(name);
    }
    return true;
}

void AppDelegate::setup() {
    // A failing statement is logged by the store; the application goes on without it.
    if (!Dao::setup()) platform::log("[AppDelegate] the database schema did not apply in full");
    platform::net::UrlLoading::registerClass(CacheURLProtocol::protocolClass());
    useImageCacheFolder();
    // Web views load http(s) pages and pictures through the HTTP client and the download cache,
    // and article pictures ("cache-image") through the protocol above.
    common::http::HttpWebResourceLoader::install();
    common::ext::UrlLoadingWebResourceLoader::install(app::core::cacheurl::kCacheImageScheme);
    // Requests challenged by a server or proxy ask the person through the credentials dialog.
    common::http::HttpAuthenticationDialog::install();
}

void AppDelegate::useImageCacheFolder() {
    using common::http::HttpDownloadCache;
    const auto cache = HttpDownloadCache::sharedCache();
    const std::string root = common::utils::cacheFilePath(common::utils::kImageCacheFolderName);
    // Each pass retries after moving one blocker aside. For example, a file at the root and
    // another at a store folder take two set-asides, and the third try succeeds. After
    // kAppDelegateCacheFolders set-asides, a further clash, any other exception or a failed move
    // drops to no disk cache.
    for (int setAside = 0;; ++setAside) {
        try {
            cache->setStoragePath(root);
            return;
        } catch (const platform::Exception& e) {
            const std::string blocked =
                e.userInfo() ? e.userInfo()->get(common::http::kCacheFolderPathKey).str() : std::string();
            if (e.name() == common::http::kFileExistsAtCachePathException && setAside < kAppDelegateCacheFolders &&
                appDelegateSetAside(blocked)) {
                platform::logf("[AppDelegate] %@ stood where the image cache's folder belongs: moved aside", blocked);
                continue;
            }
            goOnWithoutDiskCache(*cache, e.reason());
            return;
        }
    }
}

void AppDelegate::goOnWithoutDiskCache(common::http::HttpDownloadCache& cache, const std::string& reason) {
    try {
        cache.setStoragePath(std::nullopt);
    } catch (const platform::Exception&) {
        // The old root's session store could not be emptied; its folders are missing anyway.
    }
    // The fallback is logged once per delegate, however often setup reaches it; launch runs setup
    // twice.
    if (noDiskCacheLogged_) return;
    noDiskCacheLogged_ = true;
    platform::logf("[AppDelegate] going on without a disk cache: %@", reason);
}

void AppDelegate::installSharingConfiguration() {
    sns::sharing::ShareConfiguration::sharedInstanceWithConfigurator(AppShareConfigurator::create());
}

void AppDelegate::showWindow() {
    window_ = UIWindow::create(UIScreen::mainScreen()->bounds());
    window_->setBackgroundColor(UIColor::whiteColor());
    window_->makeKeyAndVisible();
}

void AppDelegate::startProximityMonitoring() {
    auto device = UIDevice::currentDevice();
    device->setProximityMonitoringEnabled(true);
    // The observer holds the delegate weakly, so it never keeps the delegate alive, and
    // notifications arriving after it is gone are dropped.
    std::weak_ptr<AppDelegate> weak = selfAs<AppDelegate>();
    proximityObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        UIDeviceProximityStateDidChangeNotification, nullptr, [weak](const platform::Notification& notification) {
            if (auto self = weak.lock()) self->sensorStateChange(notification);
        });
}

void AppDelegate::showHomeGrid() {
    // Needs "RootViewController" to be registered first, as registerApplicationClasses does; the
    // window made by showWindow hosts it.
    rootViewController_ = platform::ClassRegistry::shared().createAs<UIViewController>(kAppDelegateHomeGridClass);
    TVAPP_DCHECK(rootViewController_);
    window_->setRootViewController(rootViewController_);
}

void AppDelegate::registerNotify(UIApplication& application) {
    // Any stored token skips the request, so registration repeats only until a token has been
    // stored.
    if (DBCache::valueForKey(kDeviceTokenKey)) return;
    application.registerForRemoteNotificationTypes(kPushTypes);
}

void AppDelegate::admitUploadsAtLaunch() {
    if (const auto& hook = appDelegateUploadAdmission()) hook();
}

void AppDelegate::setLaunchUploadAdmission(LaunchHook hook) { appDelegateUploadAdmission() = std::move(hook); }

void AppDelegate::setLaunchStepObserverForTesting(LaunchStepObserver observer) {
    appDelegateLaunchStepObserver() = std::move(observer);
}

// ---- push ----

std::string AppDelegate::hexToken(const std::string& bytes) {
    // Each byte becomes two lowercase digits, high nibble first: bytes 0x01 0xFF give "01ff", so
    // the result is twice the input length.
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        // Reading the bytes as unsigned char keeps byte >> 4 within 0..15 for bytes above 0x7F.
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0xf]);
    }
    return hex;
}

// Pending writes are flushed whenever the app goes to the background, and again at termination.
void AppDelegate::applicationDidEnterBackground(UIApplication&) { Dao::flushPendingWrites(); }

void AppDelegate::applicationWillTerminate(UIApplication&) { Dao::flushPendingWrites(); }

void AppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication&,
                                                                              const std::string& token) {
    // The debug log is built from description() while only reveal() goes to the store. If storing
    // fails, it is logged, and the next launch registers again.
    const platform::Secret text(hexToken(token));
    platform::logf("[DEBUG] %@", platform::format("didRegisterForRemoteNotificationsWithDeviceToken deviceToken=%@",
                                                  {Value(text.description())}));
    if (!DBCache::setValue(Value(text.reveal()), kDeviceTokenKey))
        platform::log("[AppDelegate] the push token could not be stored");
}

void AppDelegate::applicationDidFailToRegisterForRemoteNotificationsWithError(UIApplication&,
                                                                              const platform::ErrorRef& error) {
    platform::logf("didFailToRegisterForRemoteNotificationsWithError deviceToken=%@",
                   error ? error->description() : std::string("(null)"));
}

std::optional<std::string> AppDelegate::alertTextOfPush(const platform::DictRef& userInfo) {
    // No info, or a missing or null "aps.alert", gives none and no alert. Text is used as it is; a
    // dictionary gives its "body" text, or empty text when "body" is not text; any other kind
    // gives its description.
    if (!userInfo) return std::nullopt;
    const Value alertValue = userInfo->get("aps")["alert"];
    if (!alertValue.present() || alertValue.isNull()) return std::nullopt;
    if (alertValue.isString()) return alertValue.str();
    if (alertValue.isDictionary()) return alertValue["body"].isString() ? alertValue["body"].str() : std::string();
    return alertValue.description();
}

void AppDelegate::applicationDidReceiveRemoteNotification(UIApplication& application,
                                                          const platform::DictRef& userInfo) {
    platform::logf("didReceiveRemoteNotification:%@", userInfo ? Value(userInfo) : Value());
    // The badge is cleared on every push, even one with no alert text.
    application.setApplicationIconBadgeNumber(0);
    if (const std::optional<std::string> text = alertTextOfPush(userInfo)) alert(*text);
}

std::shared_ptr<UIAlertView> AppDelegate::alert(const std::string& text) {
    // The delegate passes itself as the alert's delegate and gives the alert tag 0.
    auto alertView = UIAlertView::create(NSLocalizedString(""), text, shared_from_this(), NSLocalizedString("OK"));
    alertView->setTag(0);
    alertView->show();
    return alertView;
}

void AppDelegate::sensorStateChange(const platform::Notification&) {
    // Logs one of two fixed strings, chosen by whether the sensor reports something near.
    platform::log(UIDevice::currentDevice()->proximityState() ? "接近" : "远离");
}

}  // namespace app::core
