/*
 * Builds the home screen in loadView (dark background, transparent grid container, two text
 * buttons), then on viewDidLoad requests the configuration and starts locating, the two running
 * independently. A reply accepted by configurationLoaded goes through setup, which stores it in G,
 * empties the container and adds one tile per usable "apps" entry, each tile holding this
 * controller as its weak delegate. A tap comes back through didSelectedItem, which creates the
 * module's screen from the class registry and presents it. A new position leads to a coordinate
 * look-up, and denial, a failed look-up or disabled services lead to a look-up by network address.
 */
#include "src/app/home/RootViewController.h"

#include <cstdlib>
#include <utility>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/TargetAction.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UITabBarController.h"
#include "src/app/core/AppConf.h"
#include "src/app/core/AsyncLoader.h"
#include "src/app/core/BMapLocation.h"
#include "src/app/core/BUser.h"
#include "src/app/core/Endpoints.h"
#include "src/app/core/G.h"
#include "src/common/ext/AppBaseViewController.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/common/utils/Functions.h"

namespace app::home {

using namespace platform::ui;
using platform::Value;

namespace {

// Top of the grid area in the view (which already starts below the status bar).
constexpr double kRootGridTop = 0;
constexpr double kRootTileInset = 5;
// Tile fractions are taken of the area divided by this value, so a 320-wide grid counts as about
// 323.2 wide in createModRect.
constexpr double kRootGridFill = 0.99;
constexpr double kRootButtonHeight = 32;
constexpr double kRootButtonWidth = 100;
constexpr double kRootDistanceFilter = 100;

// Process-wide hook, created on first use as a call to std::exit; setTerminatorForTesting replaces
// it and the configuration-failure alert calls it.
RootViewController::Terminator& rootTerminator() {
    static RootViewController::Terminator terminator = [](int status) { std::exit(status); };
    return terminator;
}

// The leading number of one part of a position text; none when the part does not start with one.
std::optional<double> rootPositionNumber(const std::string& part) {
    const char* begin = part.c_str();
    char* end = nullptr;
    // strtof skips leading whitespace and stops at the first character that cannot continue a
    // number, so " 0.5abc" gives 0.5 while "abc" or an empty part leave end at begin and give
    // none; the value has only float precision.
    const float value = std::strtof(begin, &end);
    if (end == begin) return std::nullopt;
    return value;
}

// The "app.plist" of the bundle as a dictionary; null when missing or of another type.
platform::DictRef rootModuleTable() {
    // Without this file the grid is still built, but no tile gets a plist title or a controller
    // class.
    auto path = common::utils::bundleFilePath(kAppPlistName);
    if (!path) return nullptr;
    Value table = platform::PropertyList::readFile(*path);
    return table.isDictionary() ? table.dict() : nullptr;
}

}  // namespace

std::shared_ptr<RootViewController> RootViewController::create() { return make<RootViewController>(); }

RootViewController::~RootViewController() {
    // Only a manager made by startLocating exists to stop; with location services off locMgr_
    // stays null.
    if (locMgr_) locMgr_->stopUpdatingLocation();
}

void RootViewController::setTerminatorForTesting(Terminator terminator) {
    // An empty function restores the default exit, so the hook is never left empty.
    rootTerminator() = terminator ? std::move(terminator) : [](int status) { std::exit(status); };
}

void RootViewController::loadView() {
    XUIViewController::loadView();
    auto root = view();
    const CGRect bounds = root->bounds();
    bgView_ = UIView::create(bounds);
    bgView_->setBackgroundColor(UIColor::colorWithWhite(0.12, 1));
    root->addSubview(bgView_);
    container_ = UIView::create(CGRectMake(0, kRootGridTop, kGridWidth, kGridHeight));
    container_->setBackgroundColor(UIColor::clearColor());
    root->addSubview(container_);
    // The buttons are centred vertically in the strip below the grid: with a 460-high view, 400 +
    // (460 - 400 - 32) / 2 = 414.
    const double buttonTop =
        kRootGridTop + kGridHeight + (bounds.size.height - kRootGridTop - kGridHeight - kRootButtonHeight) / 2;
    // Both button actions target this controller and open registered screens through
    // presentRegisteredScreen.
    auto self = selfAs<RootViewController>();
    infoButton_ = common::ext::createTextButton(CGRectMake(10, buttonTop, kRootButtonWidth, kRootButtonHeight),
                                                NSLocalizedString("About"),
                                                TargetAction(self, &RootViewController::tapInfoButton));
    settingButton_ = common::ext::createTextButton(
        CGRectMake(bounds.size.width - 10 - kRootButtonWidth, buttonTop, kRootButtonWidth, kRootButtonHeight),
        NSLocalizedString("Settings"), TargetAction(self, &RootViewController::tapSettingButton));
    root->addSubview(infoButton_);
    root->addSubview(settingButton_);
}

void RootViewController::viewDidLoad() {
    XUIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::blackColor());
    (void)core::BUser::user();
    loadConfiguration();
    startLocating();
}

// ---- configuration ----

void RootViewController::loadConfiguration() {
    // The callbacks hold the controller weakly so a pending request does not keep it alive; once
    // it is gone the success callback reports false, so the reply is not taken.
    std::weak_ptr<RootViewController> weak = selfAs<RootViewController>();
    auto request = core::AsyncLoader::loadConfig(
        core::endpoints::config(), nullptr,
        [weak](const Value& reply) {
            auto self = weak.lock();
            return self && self->configurationLoaded(reply);
        },
        [weak](const platform::ErrorRef&) {
            if (auto self = weak.lock()) self->configurationFailed();
        });
    // Every call uses the same name "config", unlike lookUpPlace, which numbers its names so its
    // requests stay apart.
    setRequest(request, "config");
}

bool RootViewController::configurationLoaded(const Value& reply) {
    // Anything but a JSON object cannot be a configuration.
    if (!reply.isDictionary()) {
        platform::log("[RootViewController] the configuration reply is not a JSON object");
        // A malformed reply is handled like a network failure and so also ends in the terminating
        // alert.
        configurationFailed();
        // False tells the loader the reply was not taken, so it is not kept for a later launch
        // without network.
        return false;
    }
    setup(*reply.dict());
    return true;
}

void RootViewController::configurationFailed() {
    auto alertView = alert(NSLocalizedString("Network connection failed!"));
    // The tag is how alertViewClickedButtonAtIndex recognises this alert; whichever button is
    // pressed, the process then ends with status 0.
    alertView->setTag(kConfigFailureAlertTag);
}

void RootViewController::alertViewClickedButtonAtIndex(UIAlertView& alertView, int) {
    // Alerts with any other tag are ignored here.
    if (alertView.tag() == kConfigFailureAlertTag) rootTerminator()(0);
}

void RootViewController::saveParams(const platform::Dictionary& reply) { core::G::addConfiguration(reply); }

// ---- grid ----

void RootViewController::setup(const platform::Dictionary& reply) {
    saveParams(reply);
    // The subview list is copied first because removeFromSuperview changes the container's list
    // during the loop; together with clearing iconViews_, a second setup replaces the grid instead
    // of adding to it.
    for (const auto& subview : std::vector<UIViewRef>(container_->subviews())) subview->removeFromSuperview();
    iconViews_.clear();
    const platform::DictRef modules = rootModuleTable();
    // The reply is already stored in G at this point, so one without an "apps" array still updates
    // the registry but leaves the grid empty.
    const Value apps = reply.get("apps");
    if (!apps.isArray()) return;
    for (const Value& entry : *apps.array()) {
        // Entries makeTile rejects are skipped; accepted tiles keep the order of the array in both
        // the container and iconViews_.
        if (auto tile = makeTile(entry, modules.get())) {
            container_->addSubview(tile);
            iconViews_.push_back(tile);
        }
    }
}

std::shared_ptr<AppIconView> RootViewController::makeTile(const Value& entry, const platform::Dictionary* modules) {
    auto record = core::AppConf::from(entry);
    // A record that cannot be built and a position that is not four numbers both end here with no
    // frame, and the tile is skipped.
    auto frame = record ? createModRect(record->valueForKey("position").description()) : std::nullopt;
    if (!frame) {
        platform::logf("[RootViewController] module %@ skipped: its position is not four numbers",
                       record ? record->valueForKey("id") : Value());
        return nullptr;
    }
    const Value id = record->valueForKey("id");
    // The module entry is looked up in "app.plist" by the id's text; with no table or no id this
    // yields an empty value, so the plist title and controller below are simply absent.
    const Value module = modules && !id.isNil() ? modules->get(id.description()) : Value();
    auto tile = AppIconView::create(*frame);
    tile->setBackgroundColor(record->color());
    auto title = record->title();
    // The configuration's own title wins; the plist title is used only when the record has none.
    if (!title && module["title"].isString()) title = module["title"].str();
    tile->setTitle(title);
    // The tile keeps this controller only weakly, so tiles do not keep their controller alive.
    tile->setDelegate(shared_from_this());
    const Value controller = module["controller"];
    // Only a class the registry knows is stored; otherwise appClass stays empty and a tap shows
    // the "Not find appid" message.
    if (controller.isString() && platform::ClassRegistry::shared().has(controller.str()))
        tile->setAppClass(controller.str());
    tile->setConfig(record);
    return tile;
}

std::optional<CGRect> RootViewController::createModRect(const std::string& position) const {
    double numbers[4];
    size_t start = 0;
    for (double& number : numbers) {
        if (start > position.size()) return std::nullopt;
        const size_t comma = position.find(',', start);
        // When no comma is left, comma - start still reaches the end, so the last part is the rest
        // of the text.
        auto value = rootPositionNumber(position.substr(start, comma - start));
        if (!value) return std::nullopt;
        number = *value;
        // With no comma left start becomes size + 1, which the check above rejects on the next
        // pass: "0.1,0.2,0.3" gives none at the fourth number, while anything after a fourth comma
        // is ignored.
        start = comma == std::string::npos ? position.size() + 1 : comma + 1;
    }
    // Before loadView has made the container, the fixed grid size stands in.
    const CGSize area = container_ ? container_->bounds().size : CGSizeMake(kGridWidth, kGridHeight);
    const double width = area.width / kRootGridFill;
    const double height = area.height / kRootGridFill;
    // Worked through: in a 320 x 400 area, "0,0,0.5,0.25" gives 0, 0, 161.6, 101.0 before the
    // inset and 5, 5, 151.6, 91.0 after it.
    const CGRect rect =
        CGRectInset(CGRectMake(numbers[0] * width, numbers[1] * height, numbers[2] * width, numbers[3] * height),
                    kRootTileInset, kRootTileInset);
    platform::logf("rect:%@", NSStringFromCGRect(rect));
    return rect;
}

// ---- opening ----

void RootViewController::didSelectedItem(AppIconView& tile) {
    // Each tap builds a fresh record from the tile's dictionary, so the opened screen gets its own
    // AppConf; a tile without config passes an empty value.
    auto record = core::AppConf::create(tile.config() ? Value(tile.config()->dict()) : Value());
    const Value id = record->valueForKey("id");
    // Without an id the tap does nothing at all.
    if (id.isNil()) return;
    auto screen = tile.appClass().empty()
                      ? nullptr
                      : platform::ClassRegistry::shared().createAs<UIViewController>(tile.appClass());
    if (!screen) {
        common::ext::BIndicator::showMessageAndFadeOut(
            platform::format("%@:%@", {Value(NSLocalizedString("Not find appid")), id}));
        return;
    }
    // Only screens implementing ConfigurableScreen receive the record.
    if (auto* configurable = dynamic_cast<common::ext::ConfigurableScreen*>(screen.get()))
        configurable->setConfig(record);
    // Tab bar controllers are presented as they are, without a navigation wrapper, bar colour or
    // title.
    if (std::dynamic_pointer_cast<UITabBarController>(screen)) {
        presentViewController(screen, true);
        return;
    }
    auto navigation = common::ext::XUINavigationController::create(screen);
    navigation->setNavBgColor(record->color());
    // A record without a title gives the screen an empty title.
    screen->setTitle(record->title().value_or(""));
    presentViewController(navigation, true);
}

void RootViewController::presentInNavigation(const std::shared_ptr<UIViewController>& screen) {
    presentViewController(common::ext::XUINavigationController::create(screen), true);
}

void RootViewController::presentRegisteredScreen(const char* className) {
    // A class the registry cannot create leaves the button without effect.
    if (auto screen = platform::ClassRegistry::shared().createAs<UIViewController>(className))
        presentInNavigation(screen);
}

void RootViewController::tapInfoButton() { presentRegisteredScreen(kAboutViewControllerClass); }

void RootViewController::tapSettingButton() { presentRegisteredScreen(kSettingRootViewControllerClass); }

// ---- location ----

void RootViewController::startLocating() {
    // With services off the place comes straight from the network address and no manager is
    // created.
    if (!CLLocationManager::locationServicesEnabled()) {
        setMapLocationByIp();
        return;
    }
    locMgr_ = CLLocationManager::create();
    // The manager reports through the two delegate methods at the end of this class;
    // kRootDistanceFilter and best accuracy are set before updates start.
    locMgr_->setDelegate(shared_from_this());
    locMgr_->setDistanceFilter(kRootDistanceFilter);
    locMgr_->setDesiredAccuracy(kCLLocationAccuracyBest);
    locMgr_->startUpdatingLocation();
}

void RootViewController::setMapLocationByIp() {
    auto request = core::BMapLocation::getLocationByIp(
        [](const core::BMapLocationRef& place) {
            if (place) core::BMapLocation::saveCurrentLocation(place);
        },
        [](const platform::ErrorRef&) {});
    setRequest(request, "ipLocation");
}

void RootViewController::lookUpPlace(const CLLocation& fix) {
    std::weak_ptr<RootViewController> weak = selfAs<RootViewController>();
    auto request = core::BMapLocation::searchCoord(
        fix.coordinate(),
        [weak](const core::BMapLocationRef& place) {
            // A null place is treated like an error: both fall back to the network-address
            // look-up, if the controller still exists.
            if (place) {
                core::BMapLocation::saveCurrentLocation(place);
            } else if (auto self = weak.lock()) {
                self->setMapLocationByIp();
            }
        },
        [weak](const platform::ErrorRef& error) {
            platform::logf("[BMapLocation] searchCoord error:%@", error ? error->localizedDescription() : "");
            if (auto self = weak.lock()) self->setMapLocationByIp();
        });
    // Each fix keeps its own look-up: a later fix must not cancel an earlier one.
    setRequest(request, "searchCoord" + std::to_string(++lookups_));
}

void RootViewController::locationManagerDidUpdateToLocation(CLLocationManager& manager,
                                                            const CLLocationRef& newLocation,
                                                            const CLLocationRef& oldLocation) {
    // Every update with a new position starts its own look-up.
    if (newLocation) lookUpPlace(*newLocation);
    // A callback carrying a previous position stops the updates after starting its look-up, so the
    // first update alone does not stop them.
    if (oldLocation) manager.stopUpdatingLocation();
}

void RootViewController::locationManagerDidFailWithError(CLLocationManager&, const platform::ErrorRef& error) {
    platform::logf("locationManager:didFailWithError:%@", error ? error->localizedDescription() : "");
    // Denial counts whether it shows in the authorisation status or in the error itself; any other
    // failure is only logged and no fallback runs.
    const bool denied = CLLocationManager::authorizationStatus() == kCLAuthorizationStatusDenied ||
                        (error && error->domain() == kCLErrorDomain && error->code() == kCLErrorDenied);
    if (denied) setMapLocationByIp();
}

}  // namespace app::home
