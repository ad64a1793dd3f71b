#pragma once
// AppDelegate: the application's launch and its push notifications.
//
// Launch, in this order: setup (schema, the "cache-image" protocol, the download cache in
// "cache_image"), the sharing configuration, the white key window, proximity monitoring, the home
// grid as root, setup again, the push registration (only while no token is stored), then the
// upload admission hook. Every step of setup is safe to repeat. The home grid is made by name
// ("RootViewController" in the class registry, which registerApplicationClasses fills), so the
// core does not include the home module.
//
// A launch never ends on the image cache's folders: a file standing where one belongs is moved
// aside ("<path>.misplaced") and the folder made; a folder that still cannot be made leaves the
// download cache without a disk store for this launch, logged once.
//
// A delivered push token is stored under "deviceToken" in the key/value cache as the lower-case
// hexadecimal of its bytes; it is never logged. A push that arrives while running shows an
// alert whenever it carries "aps.alert": its text, empty or not (or the "body" of an alert
// dictionary).
//
// Main thread only, called by the application object.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIApplication.h"

namespace platform::ui {
class UIViewController;
class UIWindow;
}  // namespace platform::ui
namespace common::http {
class HttpDownloadCache;
}

namespace app::core {

inline constexpr const char* kDeviceTokenKey = "deviceToken";
// Added to a file moved out of the way of the image cache's folders.
inline constexpr const char* kMisplacedSuffix = ".misplaced";
inline constexpr platform::ui::UIRemoteNotificationType kPushTypes = platform::ui::UIRemoteNotificationTypeBadge |
                                                                     platform::ui::UIRemoteNotificationTypeSound |
                                                                     platform::ui::UIRemoteNotificationTypeAlert;

class AppDelegate : public platform::Object,
                    public platform::ui::UIApplicationDelegate,
                    public platform::ui::UIAlertViewDelegate {
public:
    // Runs once at the end of every launch. The report uploader installs its "admit every
    // stored upload row" step here; empty until then.
    using LaunchHook = std::function<void()>;

    static std::shared_ptr<AppDelegate> create() { return std::make_shared<AppDelegate>(); }

    bool applicationDidFinishLaunchingWithOptions(platform::ui::UIApplication& application,
                                                  const platform::DictRef& options) override;
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(platform::ui::UIApplication& application,
                                                                     const std::string& token) override;
    void applicationDidFailToRegisterForRemoteNotificationsWithError(platform::ui::UIApplication& application,
                                                                     const platform::ErrorRef& error) override;
    void applicationDidReceiveRemoteNotification(platform::ui::UIApplication& application,
                                                 const platform::DictRef& userInfo) override;
    // Going to the background, or quitting: the writes the stores hold back go to the file.
    void applicationDidEnterBackground(platform::ui::UIApplication& application) override;
    void applicationWillTerminate(platform::ui::UIApplication& application) override;

    // The store, the "cache-image" protocol and the image cache folder; safe to repeat.
    void setup();
    // Asks for badge, sound and alert pushes unless a token is stored.
    void registerNotify(platform::ui::UIApplication& application);
    // An alert with no title, the text and one localized "OK" button; tag 0.
    std::shared_ptr<platform::ui::UIAlertView> alert(const std::string& text);
    // Logs "接近" while something is near the sensor, else "远离".
    void sensorStateChange(const platform::Notification& notification);

    const std::shared_ptr<platform::ui::UIWindow>& window() const noexcept { return window_; }
    // The home grid, once launched.
    const std::shared_ptr<platform::ui::UIViewController>& rootViewController() const noexcept {
        return rootViewController_;
    }

    // The lower-case hexadecimal of the bytes, two digits each, no separators.
    static std::string hexToken(const std::string& bytes);
    // The text a push shows whenever it has an "aps.alert" (null counts as none): the text
    // itself (an empty one too), a dictionary's "body" (empty without one), else the value's
    // description.
    static std::optional<std::string> alertTextOfPush(const platform::DictRef& userInfo);

    static void setLaunchUploadAdmission(LaunchHook hook);
    // Told the name of each launch step as it ends (tests look at what stands at that moment).
    using LaunchStepObserver = std::function<void(const char* step)>;
    static void setLaunchStepObserverForTesting(LaunchStepObserver observer);

    std::string className() const override { return "AppDelegate"; }

private:
    void useImageCacheFolder();
    void goOnWithoutDiskCache(common::http::HttpDownloadCache& cache, const std::string& reason);
    void installSharingConfiguration();
    void showWindow();
    void startProximityMonitoring();
    void showHomeGrid();
    static void admitUploadsAtLaunch();

    std::shared_ptr<platform::ui::UIWindow> window_;
    std::shared_ptr<platform::ui::UIViewController> rootViewController_;
    platform::NotificationCenter::Token proximityObserver_;
    bool noDiskCacheLogged_ = false;
};

}  // namespace app::core
