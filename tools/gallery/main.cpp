// gallery: draws every screen built so far, from the fixture data, to <folder>/<screen>-<state>.png
// (640 x 960, the screen at twice its size) for a person to look at. The application runs
// headless against the fixture backend started inside this program on a loopback port, with
// a fresh data folder.
//
//   gallery [FOLDER]        (default: gallery)
//
// Exits 0 only when every picture was reached, written and is 640 x 960, and no screen shows
// English beyond names (ChineseScreenCheck.h), every label shown holds its text
// (LabelFitCheck.h) and the status bar shows unless the screen hides it for itself.
#include <arpa/inet.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/reachability/ScriptedReachabilitySource.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/DisplaySetup.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/ScriptedLocationSource.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UITextView.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/ViewTree.h"
#include "src/app/account/AboutViewController.h"
#include "src/app/account/AuthViewController.h"
#include "src/app/account/FeedbackViewController.h"
#include "src/app/account/LoginViewController.h"
#include "src/app/account/RegisterViewController.h"
#include "src/app/account/SettingRootViewController.h"
#include "src/app/core/AppClasses.h"
#include "src/app/core/AppConf.h"
#include "src/app/core/AppDelegate.h"
#include "src/app/core/BUser.h"
#include "src/app/core/Dao.h"
#include "src/app/core/SinaAppCredentials.h"
#include "src/app/core/Utils.h"
#include "src/app/home/RootViewController.h"
#include "src/app/live/LiveRootViewController.h"
#include "src/app/live/TVEpgViewController.h"
#include "src/app/media/player/VideoPlayerController.h"
#include "src/app/media/views/HTabBarView.h"
#include "src/app/report/map/BCalloutMapAnnotationView.h"
#include "src/app/report/map/BMapAnnotation.h"
#include "src/app/report/map/MapZoomLevel.h"
#include "src/app/report/screens/ReportEditViewController.h"
#include "src/app/weather/WeatherMgr.h"
#include "src/app/weather/screens/ChooseProvinceViewController.h"
#include "src/app/weather/screens/CityManagementController.h"
#include "src/app/weather/screens/WeatherRootViewController.h"
#include "src/common/ext/BDropMenu.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/BPhotoScrollView.h"
#include "src/common/ext/ScreenPicture.h"
#include "src/common/ext/TableCell.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/UIColorAdditions.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/common/http/HttpDownloadCache.h"
#include "src/sns/clients/sina/SinaTokenStore.h"
#include "tools/fixture-backend/FixtureBackend.h"
#include "tools/fixture-backend/FixtureMedia.h"
#include "tools/fixture-backend/SinaRoutes.h"
#include "tools/gallery/ChineseScreenCheck.h"
#include "tools/gallery/GalleryEntry.h"
#include "tools/gallery/LabelFitCheck.h"
// The font libraries' process-wide caches are no leak when the sanitizer build checks its exit.
#include "tests/support/FontCacheLeakSuppressions.h"
#if TVAPP_MPV
#include "platform/ui/movie/MpvMovieBackend.h"
#endif

namespace tools::gallery {

// Type-erased owners for everything the entry lists keep across entries. NoDestructor keeps the
// vector itself alive through static teardown; main empties it itself before the run loop goes.
std::vector<std::shared_ptr<void>>& galleryKeeps() {
    static platform::NoDestructor<std::vector<std::shared_ptr<void>>> kept;  // emptied by main, never destroyed
    return *kept;
}

void releaseGalleryKeeps() {
    // Pops from the back, so the kept objects are released last-kept first.
    auto& kept = galleryKeeps();
    while (!kept.empty()) kept.pop_back();
}

}  // namespace tools::gallery

namespace {

namespace fs = std::filesystem;
using platform::ui::Automation;

// Both the wait for an entry's state and the wait for its pictures get up to this many seconds.
constexpr double kGalleryWaitSeconds = 20;
// The expected picture size is twice the 320 × 480 point screen in each direction.
constexpr uint32_t kGalleryWidth = 640;
constexpr uint32_t kGalleryHeight = 960;

using tools::gallery::GalleryEntry;

// The width and height in a PNG's header; zeros when the file is not a PNG.
std::pair<uint32_t, uint32_t> pngSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[24] = {};
    // A file shorter than the 24 header bytes also gives zeros.
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return {0, 0};
    // The eight-byte PNG signature. The IHDR chunk that follows puts width at byte 16 and height
    // at byte 20.
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!std::equal(kSignature, kSignature + 8, header)) return {0, 0};
    uint32_t width = 0, height = 0;
    std::memcpy(&width, header + 16, 4);
    std::memcpy(&height, header + 20, 4);
    // PNG stores both values big-endian, and ntohl turns them into host order.
    return {ntohl(width), ntohl(height)};
}

// Where a navigation bar's title is, in the bar: a label's drawn text (its frame is wider),
// else the title view's frame.
platform::ui::CGRect galleryTitleExtent(const platform::ui::UIView& title) {
    using namespace platform::ui;
    // Views other than labels are measured by their whole frame.
    const auto* label = dynamic_cast<const UILabel*>(&title);
    if (!label) return title.frame();
    // An empty label draws nothing. The null rectangle intersects nothing, so it never reports an
    // overlap.
    if (label->text().empty()) return CGRectNull;
    const CGRect frame = title.frame();
    const CGRect text = label->textRectForBounds(label->bounds(), label->numberOfLines());
    // The drawn width is capped at the frame's width.
    const CGFloat width = std::min(text.size.width, frame.size.width);
    CGFloat x = frame.origin.x;
    // Centred and right-aligned text is moved inside the frame. For example, a frame at x 100 and
    // 120 wide with text 80 wide gives x 120 when centred and x 140 when right-aligned; left
    // alignment keeps x 100.
    if (label->textAlignment() == NSTextAlignmentCenter) x += (frame.size.width - width) / 2;
    if (label->textAlignment() == NSTextAlignmentRight) x += frame.size.width - width;
    return CGRectMake(x, frame.origin.y, width, frame.size.height);
}

// Every navigation bar on screen whose title runs into one of its buttons, described (from the
// views' frames); empty when none does.
std::string galleryTitleOverlaps() {
    using namespace platform::ui;
    std::string found;
    for (const auto& window : UIWindow::windows()) {
        // Hidden windows are skipped, so bars left in them are not reported.
        if (window->isHidden()) continue;
        for (const auto& bar : ViewTree::findByClass<UINavigationBar>(window)) {
            const auto title = bar->shownTitleView();
            // Bars with no shown title, and titles that are not visible, are skipped.
            if (!ViewTree::isVisible(*bar) || !title || !ViewTree::isVisible(*title)) continue;
            const CGRect extent = galleryTitleExtent(*title);
            for (const auto& item : bar->subviews())
                if (item != title && ViewTree::isVisible(*item) && CGRectIntersectsRect(extent, item->frame()))
                    found += "  the title " + ViewTree::line(*title) + " runs into " + ViewTree::line(*item) + "\n";
        }
    }
    return found;
}

// The status bar hidden under a screen that does not hide it for itself (only the player and the
// account chooser do): a screen before left it so. Empty when it shows, or may be hidden.
std::string galleryStatusBarLeftHidden() {
    using namespace platform::ui;
    // A shown status bar never counts as a fault.
    if (!UIApplication::sharedApplication()->isStatusBarHidden()) return {};
    const auto shown = Automation::visibleViewController();
    // Only these two screens hide the status bar for themselves.
    if (std::dynamic_pointer_cast<app::media::VideoPlayerController>(shown) ||
        std::dynamic_pointer_cast<app::account::AuthViewController>(shown))
        return {};
    // Names the screen on top, or "no screen", so the report shows where the hidden bar was found.
    return "  under " + (shown ? shown->className() : std::string("no screen")) + "\n";
}

// Takes an entry to its state, writes its picture and checks it. Each failing step prints its
// reason to stderr and returns false at once. The picture is written before the English and label
// checks, so a file can exist for an entry that fails.
bool drawEntry(const GalleryEntry& entry, const std::string& folder) {
    // Prepare runs once. The ready check is then polled on the main run loop, which keeps timers
    // and network replies flowing, for up to kGalleryWaitSeconds.
    entry.prepare();
    if (!platform::RunLoop::main().runUntil(entry.ready, kGalleryWaitSeconds)) {
        // Dumps the screen tree with the message, to show which state was reached instead.
        std::fprintf(stderr, "gallery: %s: the state was not reached\n%s\n", entry.name.c_str(),
                     Automation::dumpScreen().c_str());
        return false;
    }
    // Created only after the state is reached, and polled until it reports every picture arrived.
    // The addresses it lists as still loading are printed on failure.
    common::ext::PicturesArrived pictures;
    if (!platform::RunLoop::main().runUntil([&pictures] { return pictures.check(); }, kGalleryWaitSeconds)) {
        std::fprintf(stderr, "gallery: %s: pictures never came:\n", entry.name.c_str());
        for (const auto& address : pictures.loading()) std::fprintf(stderr, "  %s\n", address.c_str());
        return false;
    }
    if (const std::string overlaps = galleryTitleOverlaps(); !overlaps.empty()) {
        std::fprintf(stderr, "gallery: %s: a bar title overlaps a button\n%s", entry.name.c_str(), overlaps.c_str());
        return false;
    }
    if (const std::string hidden = galleryStatusBarLeftHidden(); !hidden.empty()) {
        std::fprintf(stderr, "gallery: %s: the status bar is hidden\n%s", entry.name.c_str(), hidden.c_str());
        return false;
    }
    // Entry names already have the screen-state form, so the file is the name plus ".png".
    const std::string path = folder + "/" + entry.name + ".png";
    if (!common::ext::writeScreenAsSeen(path)) {
        std::fprintf(stderr, "gallery: %s: cannot write %s\n", entry.name.c_str(), path.c_str());
        return false;
    }
    // Reads the size back from the written file rather than trusting the writer.
    const auto [width, height] = pngSize(path);
    if (width != kGalleryWidth || height != kGalleryHeight) {
        std::fprintf(stderr, "gallery: %s is %u x %u, not %u x %u\n", path.c_str(), width, height, kGalleryWidth,
                     kGalleryHeight);
        return false;
    }
    std::printf("gallery: %s\n", path.c_str());
    // The VKontakte captcha alert's buttons are the sharer's own fixed texts ("Cancel", "OK").
    const bool fixedTexts = entry.name == "vkontakte-captcha-alert";
    if (const std::string english = tools::gallery::englishOnScreen(); !english.empty() && !fixedTexts) {
        std::fprintf(stderr, "gallery: %s: English on a Chinese screen\n%s", entry.name.c_str(), english.c_str());
        return false;
    }
    // Runs last, so a clipped label is reported only for screens that passed every other check.
    if (const std::string clipped = tools::gallery::clippedLabelsOnScreen(); !clipped.empty()) {
        std::fprintf(stderr, "gallery: %s: a label's text does not fit its frame\n%s", entry.name.c_str(),
                     clipped.c_str());
        return false;
    }
    return true;
}

// Null until the application has launched with an AppDelegate, that is before home-grid's prepare.
std::shared_ptr<app::core::AppDelegate> galleryDelegate() {
    return std::dynamic_pointer_cast<app::core::AppDelegate>(
        platform::ui::UIApplication::sharedApplication()->delegate());
}

// Null before launch, or when the delegate's root is another class.
std::shared_ptr<app::home::RootViewController> galleryHome() {
    auto delegate = galleryDelegate();
    return delegate ? std::dynamic_pointer_cast<app::home::RootViewController>(delegate->rootViewController())
                    : nullptr;
}

// The weather module opened from the grid: two cities' cards, the index pages, the manager in
// edit mode, the province search, and a start without a network over the stored forecasts.
std::shared_ptr<app::weather::WeatherRootViewController> galleryWeather() {
    // Searches every presented navigation controller and every screen in it, not only its top. The
    // weather root is thus still found while the manager or the province chooser is pushed over
    // it.
    for (const auto& presented : Automation::presentationStack())
        if (auto nav = std::dynamic_pointer_cast<platform::ui::UINavigationController>(presented))
            for (const auto& screen : nav->viewControllers())
                if (auto root = std::dynamic_pointer_cast<app::weather::WeatherRootViewController>(screen)) return root;
    return nullptr;
}

void galleryOpenWeather() {
    // Does nothing before launch. Every tile titled 天气 is opened.
    if (auto home = galleryHome())
        for (const auto& tile : home->iconViews())
            if (tile->title() == std::optional<std::string>("天气")) home->didSelectedItem(*tile);  // under any overlay
}

bool galleryWeatherFilled() {
    auto root = galleryWeather();
    // Needs exactly two city cards and no overlay.
    if (!root || root->cityViews().size() != 2 || common::ext::BIndicator::currentOverlay()) return false;
    for (const auto& card : root->cityViews())
        if (card->tempLabel->text().empty()) return false;
    // Also needs the first day's weather text, so the forecast body has filled as well as the
    // cards.
    return !root->dayViews().front()->weatherLabel->text().empty();
}

template <class Screen>
std::shared_ptr<Screen> galleryVisible() {
    // Null when the screen on top is another class, so the ready checks just keep waiting.
    return std::dynamic_pointer_cast<Screen>(Automation::visibleViewController());
}

std::vector<GalleryEntry> weatherEntries(tools::fixture::FixtureBackend& backend) {
    using namespace app::weather;
    std::vector<GalleryEntry> entries;
    // The first weather entry opens the module with no stored city.
    entries.push_back({"weather-no-city", [] { galleryOpenWeather(); },
                       [] {
                           auto root = galleryWeather();
                           return root && root->emptyNote() && !common::ext::BIndicator::currentOverlay();
                       }});
    entries.push_back({"weather-forecast-two-cards",
                       [] {
                           // Assumes the front of the presentation stack is the weather module
                           // opened by the previous entry. It is closed so the module can open
                           // again with the two cities below.
                           if (galleryWeather())
                               Automation::presentationStack().front()->dismissViewControllerAnimated(false);
                           auto beijing = WeatherCity::initWithDictionary(
                               platform::Value(platform::Dictionary::of({{"code", platform::Value("101010100")},
                                                                         {"name", platform::Value("北京")},
                                                                         {"en", platform::Value("Beijing")}})));
                           auto changsha = WeatherCity::initWithDictionary(
                               platform::Value(platform::Dictionary::of({{"code", platform::Value("101250101")},
                                                                         {"name", platform::Value("长沙")},
                                                                         {"en", platform::Value("Changsha")}})));
                           (void)WeatherMgr::defaultMgr()->addCity(beijing);
                           (void)WeatherMgr::defaultMgr()->addCity(changsha);
                           galleryOpenWeather();
                       },
                       galleryWeatherFilled});
    entries.push_back({"weather-index-pages", [] { (void)Automation::tapText("天气指数"); },
                       [] {
                           auto root = galleryWeather();
                           // The index pages count as shown once their view has slid to x 0.
                           return root && root->indexView()->frame().origin.x == 0;
                       }});
    entries.push_back({"weather-manager-edit",
                       [] {
                           (void)Automation::tapText("天气预报");
                           // Back on the forecast tab, addCity opens the city manager, and the
                           // edit button puts it in edit mode. The ready check takes a hidden add
                           // view as the sign of edit mode.
                           if (auto root = galleryWeather()) root->addCity(nullptr);
                           if (auto manager = galleryVisible<CityManagementController>()) manager->tapEditBtn(nullptr);
                       },
                       [] {
                           auto manager = galleryVisible<CityManagementController>();
                           return manager && manager->addView()->isHidden();
                       }});
    entries.push_back({"weather-province-search",
                       [] {
                           if (auto manager = galleryVisible<CityManagementController>()) {
                               // Leaves edit mode before asking to add a city, which opens the
                               // province chooser.
                               manager->tapEditBtn(nullptr);
                               manager->addCity(nullptr);
                           }
                           if (auto picker = galleryVisible<ChooseProvinceViewController>()) {
                               // Loads the chooser's view, so its search bar exists before text is
                               // typed into it.
                               picker->view();
                               (void)Automation::typeText(picker->searchBar->searchField(), "hu");
                           }
                       },
                       [] {
                           auto picker = galleryVisible<ChooseProvinceViewController>();
                           // Ready once the typed text has made the search display active.
                           return picker && picker->searchDisplayController->isActive();
                       }});
    entries.push_back({"weather-offline-start",
                       [&backend] {
                           Automation::presentationStack().front()->dismissViewControllerAnimated(false);
                           // Swaps in the scripted reachability source and makes the backend close
                           // its connections. Then the stored cities are read again and the module
                           // reopens.
                           platform::reachability::ReachabilitySource::setCurrent(
                               platform::reachability::ScriptedReachabilitySource::create());
                           backend.setFault(tools::fixture::Fault::Close);
                           WeatherMgr::stopRunInBackground();  // the stored cities, read again
                           galleryOpenWeather();
                       },
                       [&backend] {
                           auto root = galleryWeather();
                           // Ready once the two stored cards show temperatures while the indicator
                           // view is up.
                           const bool reached = root && root->cityViews().size() == 2 && root->indicatorView() &&
                                                !root->cityViews().front()->tempLabel->text().empty();
                           if (reached) {
                               // Only when the state is reached are reachability and the backend
                               // put back, so the entries after this one get the network again.
                               platform::reachability::ReachabilitySource::setCurrent(nullptr);
                               backend.setFault(tools::fixture::Fault::None);
                           }
                           return reached;
                       }});
    // A fix in a city of the table that is not listed: the module offers to add it.
    entries.push_back({"weather-located-city-offer",
                       [] {
                           // Services are enabled before the location is fed.
                           platform::ui::ScriptedLocationSource::shared().setServicesEnabled(true);
                           platform::ui::ScriptedLocationSource::shared().feedLocation(
                               platform::ui::CLLocation::create(31.2304, 121.4737));
                       },
                       [] {
                           auto root = galleryWeather();
                           // Ready when the module holds a searched city, an alert is up and no
                           // animation is pending. live-channels later dismisses that alert.
                           return root && root->searchedCity() && !Automation::visibleAlerts().empty() &&
                                  platform::ui::AnimationLog::pending().empty();
                       }});
    return entries;
}

// The home screen's entries: the grid, a module without a screen, the failed configuration.
std::vector<GalleryEntry> homeEntries(tools::fixture::FixtureBackend& backend) {
    // Entry order matters. home-grid launches the application, the weather entries open from its
    // grid, and home-config-failure comes last. main inserts the live entries before it.
    std::vector<GalleryEntry> entries;
    entries.push_back({"home-grid",
                       [] {
                           // Registers the application classes, so the registry can create the
                           // AppDelegate by name for launch.
                           app::core::registerApplicationClasses();
                           platform::ui::UIApplication::sharedApplication()->launch(
                               platform::ClassRegistry::shared().create("AppDelegate"));
                       },
                       [] {
                           auto home = galleryHome();
                           return home && !home->iconViews().empty();
                       }});
    entries.push_back({"home-missing-module",
                       [] {
                           // A tile whose id names no class.
                           auto home = galleryHome();
                           if (!home) return;
                           // A standalone tile, never added to the grid, is handed straight to
                           // didSelectedItem.
                           auto tile = app::home::AppIconView::create(platform::ui::CGRectMake(0, 0, 150, 120));
                           tile->setConfig(app::core::AppConf::create(
                               platform::Value(platform::Dictionary::of({{"id", "mystery"}, {"title", "神秘"}}))));
                           home->didSelectedItem(*tile);
                       },
                       [] { return common::ext::BIndicator::currentOverlay() != nullptr; }});
    for (auto& entry : weatherEntries(backend)) entries.push_back(std::move(entry));
    entries.push_back({"home-config-failure",
                       [&backend] {
                           // A reply that is not JSON, and no stored reply to fall back on.
                           backend.setFault(tools::fixture::Fault::NonJson);
                           // Clears the stored permanent replies, so the failing request has
                           // nothing to fall back on.
                           common::http::HttpDownloadCache::sharedCache()->clearCachedResponsesForStoragePolicy(
                               common::http::PermanentCacheStoragePolicy);
                           // Kept in a static of its own, so this second home screen's window
                           // outlives the prepare step.
                           static auto& window = tools::gallery::galleryKeep<std::shared_ptr<platform::ui::UIWindow>>();
                           window = Automation::showRootViewController(app::home::RootViewController::create());
                       },
                       [] { return !Automation::visibleAlerts().empty(); }});
    return entries;
}

// The settings and account screens, each presented in a navigation controller over a window
// of their own: settings logged out and in, the chooser, a login alert, a filled registration,
// feedback with the keyboard, the about page and its failure.
std::vector<GalleryEntry> accountEntries(tools::fixture::FixtureBackend& backend) {
    // Shared by every account entry: `root` presents each screen, and `screen` is what the shared
    // ready check inspects.
    static auto& root = tools::gallery::galleryKeep<std::shared_ptr<platform::ui::UIViewController>>();
    static auto& window = tools::gallery::galleryKeep<std::shared_ptr<platform::ui::UIWindow>>();
    static auto& screen = tools::gallery::galleryKeep<std::shared_ptr<platform::ui::UIViewController>>();
    const auto show = [](std::shared_ptr<platform::ui::UIViewController> next) {
        // Earlier alerts go without their buttons' actions (the home grid's would end the program).
        for (const auto& alert : platform::ui::UIAlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(0, false);
        // The bare root and its window are created on the first call only. Later entries reuse
        // them.
        if (!window) {
            root = platform::ui::UIViewController::create();
            window = Automation::showRootViewController(root);
        }
        // Dismisses the previous entry's screen before presenting the next one.
        if (root->presentedViewController()) root->dismissViewControllerAnimated(false);
        screen = next;
        // Each screen is wrapped in an XUINavigationController before being presented, so it shows
        // with a bar.
        root->presentViewController(common::ext::XUINavigationController::create(next), false);
    };
    // The login and registration forms as the chooser pushes them, with their back button.
    const auto showFromChooser = [show](const std::shared_ptr<platform::ui::UIViewController>& next) {
        auto chooser = app::account::AuthViewController::create();
        show(chooser);
        // `show` set `screen` to the chooser. It is set again here so the ready check inspects the
        // pushed form.
        screen = next;
        if (auto navigation = chooser->navigationController()) navigation->pushViewController(next, false);
    };
    // Ready once the screen's view has loaded and no overlay covers it.
    const auto shown = [] { return screen && screen->isViewLoaded() && !common::ext::BIndicator::currentOverlay(); };
    std::vector<GalleryEntry> entries;
    entries.push_back({"settings-logged-out",
                       [show] {
                           // Logs out first, because an earlier run of this list could have left a
                           // user logged in.
                           app::core::BUser::logout();
                           show(app::account::SettingRootViewController::create());
                       },
                       shown});
    entries.push_back({"settings-logged-in",
                       [show] {
                           auto user = app::core::BUser::create();
                           // Only uid and username are set before login.
                           user->uid = "1001";
                           user->username = "viewer";
                           (void)app::core::BUser::login(user);
                           show(app::account::SettingRootViewController::create());
                       },
                       shown});
    entries.push_back({"settings-sina-bound",
                       [show] {
                           // As a finished log-in leaves the microblog account.
                           (void)sns::clients::sina::SinaTokenStore::save(
                               app::core::SinaAppKey().reveal(),
                               {std::string(tools::fixture::kSinaUserId), platform::Secret("2.00GalleryBound"),
                                platform::Clock::now() + 3600});
                           show(app::account::SettingRootViewController::create());
                       },
                       shown});
    entries.push_back({"auth-chooser",
                       [show] {
                           // Removes that token and logs the user out, so the chooser opens from
                           // the logged-out state.
                           sns::clients::sina::SinaTokenStore::remove(app::core::SinaAppKey().reveal());
                           app::core::BUser::logout();
                           show(app::account::AuthViewController::create());
                       },
                       shown});
    entries.push_back({"login-validation-alert",
                       [showFromChooser] {
                           auto login = app::account::LoginViewController::create();
                           showFromChooser(login);
                           // Logs in with the fields still empty. The ready check then waits for
                           // the validation alert.
                           login->login();
                       },
                       [] { return !Automation::visibleAlerts().empty(); }});
    entries.push_back({"register-filled",
                       [showFromChooser] {
                           auto form = app::account::RegisterViewController::create();
                           showFromChooser(form);
                           // The four texts fill the fields in order: name, email, password and
                           // the repeated password, which matches it.
                           const char* texts[] = {"fan2026", "fan@example.invalid", "abc123", "abc123"};
                           const std::shared_ptr<platform::ui::UITextField> fields[] = {
                               form->userNameTextField(), form->emailTextField(), form->pwdTextField(),
                               form->pwdTextField2()};
                           // Each text is typed through Automation into its field.
                           for (size_t i = 0; i < 4; ++i) (void)Automation::typeText(fields[i], texts[i]);
                       },
                       shown});
    entries.push_back({"feedback-keyboard",
                       [show] {
                           auto feedback = app::account::FeedbackViewController::create();
                           show(feedback);
                           (void)Automation::typeText(feedback->textView(), "希望增加更多本地新闻。");
                       },
                       shown});
    entries.push_back({"about-page",
                       [show, &backend] {
                           // The failed configuration before left the backend faulty.
                           backend.setFault(tools::fixture::Fault::None);
                           show(app::account::AboutViewController::create());
                       },
                       [] {
                           auto about = std::dynamic_pointer_cast<app::account::AboutViewController>(screen);
                           // Ready once the page has finished loading, has an address and the
                           // indicator view is gone.
                           return about && !about->webView()->isLoading() && !about->webView()->pageURL().empty() &&
                                  !about->indicatorView();
                       }});
    entries.push_back({"about-failure",
                       [show, &backend] {
                           // A server error, and no stored page to fall back on.
                           backend.setFault(tools::fixture::Fault::Status500);
                           common::http::HttpDownloadCache::sharedCache()->clearCachedResponsesForStoragePolicy(
                               common::http::PermanentCacheStoragePolicy);
                           show(app::account::AboutViewController::create());
                       },
                       [&backend] {
                           auto about = std::dynamic_pointer_cast<app::account::AboutViewController>(screen);
                           // The failure state is a finished load with an address but no HTML,
                           // while the indicator view is still up.
                           const bool failed = about && about->indicatorView() && !about->webView()->isLoading() &&
                                               !about->webView()->request().url.empty() &&
                                               about->webView()->pageHTML().empty();
                           // Puts the backend back only once the state is reached, so the entries
                           // after this one get normal replies.
                           if (failed) backend.setFault(tools::fixture::Fault::None);
                           return failed;
                       }});
    return entries;
}

// The live module: the channel list, the guide of today at a live time of 14:00 (past, on-air
// and future rows), and the day after tomorrow, which has no programmes.
std::vector<GalleryEntry> liveEntries(tools::fixture::FixtureBackend& backend) {
    // Shared by the three live entries: the channel list, its navigation controller and its
    // window.
    static auto& list = tools::gallery::galleryKeep<std::shared_ptr<app::live::LiveRootViewController>>();
    static auto& navigation = tools::gallery::galleryKeep<std::shared_ptr<common::ext::XUINavigationController>>();
    static auto& window = tools::gallery::galleryKeep<std::shared_ptr<platform::ui::UIWindow>>();
    auto guide = [] {
        // The guide is whatever TVEpgViewController is on top of the live navigation controller.
        return std::dynamic_pointer_cast<app::live::TVEpgViewController>(navigation->topViewController());
    };
    auto guideSettled = [guide](int rows) {
        auto screen = guide();
        // Settled means the adaptor exists, has no request in flight and the table holds exactly
        // `rows` rows.
        return screen && screen->adaptor() && !screen->adaptor()->request() &&
               screen->tableView()->numberOfRowsInSection(0) == rows;
    };
    std::vector<GalleryEntry> entries;
    entries.push_back(
        {"live-channels",
         [&backend] {
             // The weather module's offer of the located city, declined.
             for (const auto& alert : platform::ui::UIAlertView::visibleAlertViews())
                 alert->dismissWithClickedButtonIndex(0, false);
             // The start of today, taken from the clock and used as a Unix timestamp.
             const int64_t today =
                 app::core::Utils::getStartTimestampOfDay(static_cast<int64_t>(platform::Clock::now()));
             // The live head at the minute the pictures' status bar shows (12:00), so the guide
             // marks the programme on air then.
             (void)backend.live().control(
                 platform::Dictionary::of({{"s", static_cast<long long>(today + int64_t{12} * 3600 + 30)}}));
             list = app::live::LiveRootViewController::create();
             list->setConfig(app::core::AppConf::create(platform::Value(platform::Dictionary::of(
                 {{"id", "live"},
                  {"title", "直播"},
                  {"color", "#41b191"},
                  {"api", platform::Value(platform::Dictionary::of({{"url", backend.baseUrl() + "/mod/live/"}}))}}))));
             // Titled and coloured from its entry, as the home grid opens it.
             navigation = common::ext::XUINavigationController::create(list);
             // The bar colour and the title both come from the configuration.
             navigation->setNavBgColor(list->config()->color());
             list->setTitle(list->config()->title().value_or(""));
             window = Automation::showRootViewController(navigation);
         },
         [] {
             // The rows, with the logos of the first two channels in place of the placeholder.
             if (!list->tableView() || list->tableView()->numberOfRowsInSection(0) != 3) return false;
             const auto placeholder = platform::ui::UIImage::imageNamed("thumbnail");
             for (int row = 0; row < 2; ++row) {
                 auto cell = std::dynamic_pointer_cast<common::ext::TableCell>(
                     list->tableView()->cellForRowAtIndexPath(platform::ui::NSIndexPath::indexPathForRow(row, 0)));
                 // A missing image view, no image, or the "thumbnail" placeholder all mean the
                 // logo has not loaded yet.
                 if (!cell || !cell->imgView() || !cell->imgView()->image() || cell->imgView()->image() == placeholder)
                     return false;
             }
             return true;
         }});
    // Tapping the first channel pushes its guide. Ten rows is the settled state for today.
    entries.push_back({"live-guide-today", [] { (void)Automation::tapRow(list->tableView(), 0); },
                       [guideSettled] { return guideSettled(10); }});
    entries.push_back({"live-guide-empty-day",
                       [guide] {
                           // Taps the fifth button in the first row of the guide's top tab bar.
                           // The ready check then waits for a settled guide with no rows.
                           auto bar = std::dynamic_pointer_cast<app::media::MediaTypeView>(guide()->topTabbar());
                           (void)Automation::tapView(bar->rows()[0]->btns()[4]);
                       },
                       [guideSettled] { return guideSettled(0); }});
    return entries;
}

// The report screens: the compose form with a photo, a category and the pin; its media sheet;
// a map with an open report callout showing a photo and the play mark.
class GalleryCalloutHost final : public platform::Object, public platform::ui::MKMapViewDelegate {
public:
    // Hands the map a BCalloutMapAnnotationView only for the callout annotation, tied to the map
    // and the selected pin. It also keeps it in `callout` for the ready check.
    platform::ui::MKAnnotationViewRef mapViewViewForAnnotation(platform::ui::MKMapView& map,
                                                               const platform::ui::MKAnnotationRef& a) override {
        // Any other annotation gets null from this delegate.
        if (a != calloutAnnotation) return nullptr;
        auto view = platform::ui::MKAnnotationView::makeAnnotationView<app::report::BCalloutMapAnnotationView>(a, "c");
        view->setMapView(map.selfAs<platform::ui::MKMapView>());
        view->setParentAnnotationView(pin);
        view->setAnnotation(a);
        callout = view;
        return view;
    }
    void mapViewDidSelectAnnotationView(platform::ui::MKMapView& map,
                                        const platform::ui::MKAnnotationViewRef& v) override {
        // The callout is itself an annotation, so selecting it is ignored. A new callout is
        // therefore never added for the callout.
        if (v->annotation() == calloutAnnotation) return;
        pin = v;
        // Selecting a pin stores it and adds a callout annotation built from that pin's
        // annotation. The map then asks mapViewViewForAnnotation for the callout's view.
        calloutAnnotation = app::report::BCalloutMapAnnotation::initWithAnnotation(*v->annotation());
        map.addAnnotation(calloutAnnotation);
    }
    // The annotation view last selected; each callout view is tied to it as its parent.
    platform::ui::MKAnnotationViewRef pin;
    std::shared_ptr<app::report::BCalloutMapAnnotation> calloutAnnotation;
    // Set once the map has asked for the callout's view. The ready check reads its photo view.
    std::shared_ptr<app::report::BCalloutMapAnnotationView> callout;
};

platform::ui::UIImageRef galleryPhoto() {
    // A 120 × 90 image: the whole area is filled blue, then the bottom 35 rows from y 55 are
    // painted green.
    platform::ui::UIGraphicsBeginImageContext({120, 90});
    auto* ctx = platform::ui::UIGraphicsGetCurrentContext();
    ctx->setRGBFillColor(0.45, 0.65, 0.85, 1);
    ctx->fillRect({{0, 0}, {120, 90}});
    ctx->setRGBFillColor(0.3, 0.55, 0.3, 1);
    ctx->fillRect({{0, 55}, {120, 35}});
    auto image = platform::ui::UIGraphicsGetImageFromCurrentImageContext();
    // Ends the image context once the image has been taken from it.
    platform::ui::UIGraphicsEndImageContext();
    return image;
}

std::vector<GalleryEntry> reportEntries(tools::fixture::FixtureBackend& backend) {
    // Shared by the three report entries: the form, the current window and the map's delegate
    // host.
    static auto& screen = tools::gallery::galleryKeep<std::shared_ptr<app::report::ReportEditViewController>>();
    static auto& window = tools::gallery::galleryKeep<std::shared_ptr<platform::ui::UIWindow>>();
    static auto& host = tools::gallery::galleryKeep<std::shared_ptr<GalleryCalloutHost>>();
    std::vector<GalleryEntry> entries;
    entries.push_back({"report-compose",
                       [&backend] {
                           backend.setFault(tools::fixture::Fault::None);
                           // Put away what the earlier pictures left open, answering nothing.
                           for (const auto& alert : platform::ui::UIAlertView::visibleAlertViews())
                               alert->dismissWithClickedButtonIndex(0, false);
                           // Location services are enabled before the form is created, so the form
                           // can use the location fed below.
                           platform::ui::ScriptedLocationSource::shared().setServicesEnabled(true);
                           screen = app::report::ReportEditViewController::create();
                           // In the report module's bar, as its list presents the form.
                           auto navigation = common::ext::XUINavigationController::create(screen);
                           navigation->setNavBgColor(common::ext::colorFromString(platform::Value("#35817e")));
                           window = Automation::showRootViewController(navigation);
                           // The location is fed after the window is shown.
                           platform::ui::ScriptedLocationSource::shared().feedLocation(
                               platform::ui::CLLocation::create(30.2750, 120.1290));
                           screen->textView->setText("路口的红绿灯坏了，早高峰车辆排起长队。");
                           // Built with the same keys an image picker reply uses, then handed to
                           // the form as a chosen photo.
                           auto info = platform::Dictionary::make();
                           info->set("UIImagePickerControllerOriginalImage", platform::Value(galleryPhoto()));
                           info->set("UIImagePickerControllerReferenceURL", platform::Value("assets-library://1"));
                           (void)screen->savePhotoFromMediaInfo(platform::Value(info));
                       },
                       [] {
                           // Any alert that comes up while the form loads is cancelled on each
                           // poll.
                           if (!Automation::visibleAlerts().empty())
                               (void)Automation::tapAlertButton(platform::ui::NSLocalizedString("Cancel"));
                           // Waits until the categories, the location pin and the address text are
                           // all present.
                           if (screen->categories.empty() || !screen->locAnno() || screen->addrField->text().empty())
                               return false;
                           // Runs once: opening the type menu creates the drop menu, so later
                           // polls skip this. The first category is picked and the menu is hidden
                           // again.
                           if (!screen->dropMenu()) {
                               screen->selectReportType(nullptr);
                               auto item =
                                   std::dynamic_pointer_cast<common::ext::BDropMenuItem>(screen->categories.front());
                               if (item) screen->dropMenuDidSelectItem(*screen->dropMenu(), item);
                               screen->dropMenu()->hide();
                           }
                           // The state counts as reached only when no alert remains after the
                           // cancelling above.
                           return Automation::visibleAlerts().empty();
                       }});
    // Asking to retake the photo brings up the media sheet, which the ready check sees as an
    // alert.
    entries.push_back({"report-compose-media-sheet", [] { screen->retakePhoto(nullptr); },
                       [] { return !Automation::visibleAlerts().empty(); }});
    entries.push_back({"report-map-callout",
                       [&backend] {
                           (void)Automation::tapAlertButton(platform::ui::NSLocalizedString("Cancel"));
                           host = std::make_shared<GalleryCalloutHost>();
                           auto mapScreen = platform::ui::UIViewController::create();
                           auto map = platform::ui::MKMapView::create(mapScreen->view()->bounds());
                           mapScreen->view()->addSubview(map);
                           // The host is set as the map's delegate. `host` stays alive in its
                           // static after this step ends.
                           map->setDelegate(host);
                           window = Automation::showRootViewController(mapScreen);
                           // Centres the map on the pin's coordinate at zoom level 14, without
                           // animation.
                           app::report::zoomlevel::setCenterCoordinate(*map, {30.2750, 120.1290}, 14, false);
                           auto pin = app::report::BCalloutMapAnnotation::initWithAnnotation(
                               *app::report::BMapAnnotation::initWithLatitude(30.2750, 120.1290));
                           pin->setTitle("路灯不亮");
                           pin->setSubtitle("西湖区文三路");
                           const std::string base = "http://127.0.0.1:" + std::to_string(backend.port());
                           // The small and big pictures share one address on the backend, and the
                           // video address is on the backend too.
                           pin->smallPic = base + "/pic/report-lamp.png";
                           pin->bigPic = pin->smallPic;
                           pin->video = base + "/video/report-lamp.mp4";
                           map->addAnnotation(pin);
                           // Selecting the pin makes the host add the callout annotation, whose
                           // view the ready check then inspects.
                           map->selectAnnotation(pin, false);
                       },
                       [] {
                           // Ready once the callout exists, its photo has arrived and no animation
                           // is pending.
                           return host->callout && host->callout->photoView->imgView()->image() != nullptr &&
                                  platform::ui::AnimationLog::pending().empty();
                       }});
    return entries;
}

void pointApplicationAt(const std::string& origin) {
    // Sets environment variables that send every service address to the loopback backend,
    // replacing any values already set. This must happen before home-grid launches the
    // application.
    setenv("TVAPP_API_BASE_URL", (origin + "/tarn/api2").c_str(), 1);
    setenv("TVAPP_SNS_API_BASE_URL", (origin + "/tarn/api2").c_str(), 1);
    setenv("TVAPP_IP_LOCATION_URL", (origin + "/iplookup/iplookup.php").c_str(), 1);
    setenv("TVAPP_GEOCODING_URL", (origin + "/maps/geo").c_str(), 1);
    setenv("TVAPP_SINA_API_BASE_URL", (origin + "/sina").c_str(), 1);
    setenv("TVAPP_SHARE_SINA_WEIBO_SHORT_URL_BASE", (origin + "/sina").c_str(), 1);
    setenv("TVAPP_SHARE_TENCENT_WEIBO_OPEN_URL", (origin + "/tencent").c_str(), 1);
    setenv("TVAPP_SHARE_TENCENT_WEIBO_API_URL", (origin + "/tencent").c_str(), 1);
    setenv("TVAPP_SHARE_RENREN_GRAPH_URL", (origin + "/renren/graph").c_str(), 1);
    setenv("TVAPP_SHARE_RENREN_WIDGET_URL", (origin + "/renren/widget").c_str(), 1);
    setenv("TVAPP_SHARE_RENREN_API_URL", (origin + "/renren/api").c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
    // The output folder is the first argument, or "gallery" when none is given.
    const std::string folder = argc > 1 ? argv[1] : "gallery";
    std::error_code error;
    // Errors are ignored here. A folder that cannot be made shows up later, when writing a picture
    // fails.
    fs::create_directories(folder, error);
    std::string dataTemplate = (fs::temp_directory_path() / "tvapp-gallery-XXXXXX").string();
    // mkdtemp fills in the XXXXXX part of the string in place and creates the folder. That string
    // becomes the application's fresh data root.
    if (!mkdtemp(dataTemplate.data())) {
        std::perror("gallery: data folder");
        return 1;
    }
    const std::string dataDir = dataTemplate;
    // Roots all application storage in the fresh folder.
    platform::Paths::setRoot(dataDir);
    platform::ui::setUpDisplayForPeople();

    tools::fixture::BackendOptions options;
    // The fixture and media folders are fixed when the program is compiled.
    options.fixturesDir = TVAPP_FIXTURE_DIR;
    options.mediaDir = tools::fixture::FixtureMedia::folderFrom(TVAPP_FIXTURE_MEDIA_DIR);
#if TVAPP_MPV
    platform::ui::MpvMovieBackend::install();
#endif
    // The backend starts here and provides the port used for every address below.
    tools::fixture::FixtureBackend backend(options);
    pointApplicationAt("http://127.0.0.1:" + std::to_string(backend.port()));

    bool ok = true;
    std::vector<GalleryEntry> entries = homeEntries(backend);
    // Before the failed configuration, which leaves its alert up and the backend faulty.
    std::vector<GalleryEntry> live = liveEntries(backend);
    // Inserts the live entries in front of the last home entry. homeEntries is never empty, so
    // end() − 1 is valid.
    entries.insert(entries.end() - 1, live.begin(), live.end());
    // drawEntry runs before `&& ok`, so every entry is still drawn after a failure, and `ok`
    // records whether any entry failed.
    for (const GalleryEntry& entry : entries) ok = drawEntry(entry, folder) && ok;
    // The account and report lists run after the home list, on windows of their own.
    for (const GalleryEntry& entry : accountEntries(backend)) ok = drawEntry(entry, folder) && ok;
    for (const GalleryEntry& entry : reportEntries(backend)) ok = drawEntry(entry, folder) && ok;
    // One list a line (the trailing comma keeps it so).
    for (auto* more : {
             tools::gallery::detailEntries,
             tools::gallery::newsEntries,
             tools::gallery::vodEntries,
             tools::gallery::reportScreenEntries,
             tools::gallery::shareEntries,
             tools::gallery::playerEntries,
             tools::gallery::weiboEntries,
             tools::gallery::tencentEntries,
             tools::gallery::socialSharerEntries,
             tools::gallery::serviceSharerEntries,
             tools::gallery::renrenEntries,
             tools::gallery::foursquareEntries,
             tools::gallery::sinaSharerEntries,
         }) {
        // Each further module's list is built only when its turn comes, and then drawn in order.
        for (const GalleryEntry& entry : more(backend)) ok = drawEntry(entry, folder) && ok;
    }
    // On the way out, in this order while the run loop and the thread-locals still live: what
    // the lists kept (screens, windows, players), the application with its screens, the
    // players' libmpv teardowns (a bounded wait), the database; then the data folder and, as
    // main returns, the backend.
    entries.clear();
    tools::gallery::releaseGalleryKeeps();
    platform::ui::UIApplication::sharedApplication()->tearDown();
#if TVAPP_MPV
    platform::ui::MpvMovieBackend::waitForTeardowns();
#endif
    app::core::Dao::closeDatabase();
    // Removes the temporary data folder. An error here is ignored and does not change the exit
    // code.
    fs::remove_all(dataDir, error);
    // Exits 0 only when every entry passed drawEntry.
    return ok ? 0 : 1;
}
