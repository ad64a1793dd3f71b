#pragma once
// ShareCenter: what all sharers share. It presents and hides sharer screens modally above what
// the application shows, keeps the favourite sharers of each share type in the user defaults,
// stores login credentials in the keychain, reads the sharers list ("Sharers.plist"), keeps the
// offline queue under the caches folder, builds the framework's errors and says whether the
// device is online. Settings come from ShareConfiguration, which must be installed first.
//
// Presentation runs on the instance (currentHelper); everything else is class operations.
// Main thread only. The implementation is split by topic: ShareCenter.cpp (presentation),
// ShareCenterFavorites.cpp, ShareCenterServices.cpp (credentials, sharers list, logout,
// errors, connectivity), ShareCenterOfflineQueue.cpp.
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "src/sns/sharing/lifecycle/ShareItem.h"

namespace platform {
class OperationQueue;
}

namespace platform::ui {
class UIViewController;
}

namespace sns::sharing {

inline constexpr const char* kShareHideCurrentViewFinished = "ShareHideCurrentViewFinished";
inline constexpr const char* kShareErrorDomain = "shareframework";
inline constexpr const char* kShareExcludedKey = "ShareExcluded";
inline constexpr const char* kShareOfflineFolder = "ShareCenter";
inline constexpr const char* kShareOfflineListName = "ShareOfflineQueue.plist";
// In the caches folder, beside the queue's folder: the lock around each change of the list.
inline constexpr const char* kShareOfflineLockName = "ShareOfflineQueue.lock";
// Added to the list's name when a list that does not read is moved aside.
inline constexpr const char* kShareOfflineCorruptSuffix = ".corrupt";
// How long after a dismissal a waiting screen is shown.
inline constexpr double kSharePendingViewDelay = 0.02;

class ShareCenter;
using ShareCenterRef = std::shared_ptr<ShareCenter>;

class ShareCenter : public platform::Object {
public:
    using ViewControllerRef = std::shared_ptr<platform::ui::UIViewController>;

    // The one instance, made on first use. Its making also has every mail and message composer
    // tell it when the composer's screen went away (once per process).
    static ShareCenterRef currentHelper();

    // ---- presentation ----
    // Presents the screen above the top-most screen of the current root: a navigation
    // controller as it is, any other screen wrapped in an XUINavigationController whose bar
    // takes the configured style and the "barTintForView:" colour. While a screen is up, the new
    // one waits (pendingView) and the shown one is dismissed.
    void showViewController(const ViewControllerRef& controller);
    void hideCurrentViewController() { hideCurrentViewControllerAnimated(true); }
    // Dismisses currentView; nothing while a dismissal is under way or nothing is shown. A
    // dismissal through the presenting screen posts "ShareHideCurrentViewFinished" (object nil)
    // on the main run loop.
    void hideCurrentViewControllerAnimated(bool animated);
    // Told when the presented screen has disappeared: a waiting screen follows 0.02 s later.
    void viewWasDismissed();
    void showPendingView();
    // The top-most screen above the current root, for sharers that present their own screens.
    ViewControllerRef rootViewForCustomUIDisplay();
    // The root set by the application, else the key window's: the controller owning the
    // window's first subview, else the window's root view controller.
    ViewControllerRef getCurrentRootViewController();
    // Follows presented screens from `controller` to the last one.
    static ViewControllerRef getTopViewController(const ViewControllerRef& controller);
    static void setRootViewController(const ViewControllerRef& controller);

    ViewControllerRef currentView() const { return currentView_; }
    ViewControllerRef pendingView() const { return pendingView_; }
    bool isDismissingView() const noexcept { return isDismissingView_; }
    ViewControllerRef rootViewController() const { return rootViewController_.lock(); }
    ViewControllerRef currentRootViewController() const { return currentRootViewController_.lock(); }

    // The configured styles as the platform's values (UIBarStyle, UIModalPresentationStyle,
    // UIModalTransitionStyle).
    static int barStyle();
    static int modalPresentationStyle();
    static int modalTransitionStyle();

    // ---- favourites (user defaults "<favsPrefixKey><type>", most recent first) ----
    // The stored list (the configured default, stored at once, when none is), cleaned of ids the
    // sharers list does not name and of ids in "ShareExcluded"; the cleaned list is stored.
    static platform::ArrayRef favoriteSharersForType(int type);
    // Moves (or adds) the id to the front, keeping at most "maxFavCount"; nothing when
    // "autoOrderFavoriteSharers" is off or the id is excluded.
    static void pushOnFavorites(std::string_view sharerId, int type);
    static void setFavorites(const platform::ArrayRef& favorites, int type);

    // ---- credentials (keychain service "<authPrefix><sharer id>", account = key) ----
    static std::optional<platform::Secret> getAuthValueForKey(std::string_view key, std::string_view sharerId);
    // Whether it was stored; a failure is logged with sharer, key and status, and handed out
    // through `error` when one is asked for.
    [[nodiscard]] static bool setAuthValue(const platform::Secret& value, std::string_view key,
                                           std::string_view sharerId, platform::ErrorRef* error = nullptr);
    static void removeAuthValueForKey(std::string_view key, std::string_view sharerId);

    // ---- sharers list and logout ----
    // The sharers list read once from the bundle: category to array of sharer ids ("actions",
    // "services"). Empty when the resource is missing or unreadable.
    static platform::DictRef sharersDictionary();
    // The class-level logout of the named sharer (its SharerClass metaobject); nothing for a
    // name no sharer class is registered under.
    static void logoutOfService(std::string_view sharerId);
    // logoutOfService for every id under "services".
    static void logoutOfAll();

    // ---- offline queue (caches folder "ShareCenter") ----
    static std::string offlineQueuePath();
    static std::string offlineQueueListPath();
    // The stored entries as a mutable array; null when there is no readable list.
    static platform::ArrayRef getOfflineQueueList();
    [[nodiscard]] static bool saveOfflineQueueList(const platform::ArrayRef& list);
    // Stores the item under a new uid: an image item's image as a JPEG side file, a file item's
    // bytes likewise, then the entry {"item", "sharer", "uid"} appended to the list, each file
    // written atomically. NO (writing nothing) when "allowOffline" is off or the sharer id is
    // not letters, digits and "_"; NO when a file could not be written. The list is read,
    // changed and written under a lock shared by every process (kShareOfflineLockName), so
    // launches queueing at once keep every entry; a list that does not read is moved aside
    // ("<list>.corrupt", or the next free name when something else holds it; logged once) and
    // a new one started, never overwritten.
    [[nodiscard]] static bool addToOfflineQueue(const ShareItemRef& item, std::string_view sharerId);
    // A sharer id that may become part of a file name: letters, digits and "_".
    static bool isValidSharerId(std::string_view sharerId);
    // An entry uid that may become a file name: "<sharer id>-<type>-<seconds>-<random>".
    static bool isValidOfflineUid(std::string_view uid);
    // The side file of an entry; nullopt for a uid that is not valid.
    static std::optional<std::string> offlineSideFilePath(std::string_view uid);
    // Rewrites the list without the entry of the uid (atomically, under the list's lock, a list
    // that does not read moved aside as above); YES when the list no longer holds it.
    [[nodiscard]] static bool removeFromOfflineQueue(std::string_view uid);
    // Replays every entry (connected, a list there): one ShareOfflineSharer each on the offline
    // queue, for an entry whose item rebuilds, whose sharer class is registered and whose uid
    // may name a file; others are passed over and no file is touched. The list stays: each
    // replay that succeeds takes its own entry out. An entry already replaying is not queued
    // twice.
    static void flushOfflineQueue();
    // The queue the replays run on, made on first use.
    std::shared_ptr<platform::OperationQueue> offlineQueue();

    // ---- errors and connectivity ----
    // Domain "shareframework", code 1, the filled text as localized description.
    static platform::ErrorRef error(std::string_view format, std::initializer_list<platform::Value> args = {});
    // Whether the internet can be reached (reachability status other than not reachable).
    static bool connected();

    // Forgets the presentation state and the root (tests).
    static void resetForTesting();

    std::string className() const override { return "ShareCenter"; }

private:
    ShareCenter() = default;
    void presentModally(const ViewControllerRef& presenter, const ViewControllerRef& controller);

    ViewControllerRef currentView_;
    ViewControllerRef pendingView_;
    bool isDismissingView_ = false;
    std::weak_ptr<platform::ui::UIViewController> rootViewController_;
    std::weak_ptr<platform::ui::UIViewController> currentRootViewController_;
    std::shared_ptr<platform::OperationQueue> offlineQueue_;
};

}  // namespace sns::sharing
