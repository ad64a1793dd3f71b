/*
 * Builds the module's tab bar from its configuration. setConfig stores the configuration and runs
 * setup, which needs both the bundled channel table and the configuration. For each entry in the
 * configuration's "channels" array, makeScreen looks up the entry's id in the table, creates the
 * registered class named by its "controller", and configures and titles it. The first
 * kVodWrappedTabs screens become tabs, each wrapped in a coloured navigation controller. Any
 * screens after that are listed in one extra "more" tab, which goes last.
 */
#include "src/app/vod/VodRootViewController.h"

#include <vector>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITabBarItem.h"
#include "src/app/media/screens/AddActionViewController.h"
#include "src/app/media/screens/MediaListViewController.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/TabBarMoreViewController.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/ext/UIImageAdditions.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/common/utils/Functions.h"
#include "src/common/utils/NetChecker.h"

namespace app::vod {

using common::ext::TabBarMoreItem;
using namespace platform::ui;
using platform::Value;

namespace {

// The plist as a dictionary; null when it is missing or of another type.
platform::DictRef vodChannelTable() {
    // Null if the file is not in the bundle, or if its top level is not a dictionary.
    auto path = common::utils::bundleFilePath(std::string(kVodChannelPlist) + ".plist");
    if (!path) return nullptr;
    Value table = platform::PropertyList::readFile(*path);
    return table.isDictionary() ? table.dict() : nullptr;
}

std::string vodEntryText(const Value& value) {
    // Nil and null give an empty string; any other value gives its description, so a numeric id
    // becomes text.
    return value.isNil() || value.isNull() ? std::string() : value.description();
}

}  // namespace

UIImageRef vodTabImage(const core::AppConf& entry) {
    // The name is the icon, then "logo", then "id", whichever is first non-empty; if all are empty
    // there is no image. An image wider than kTabIconMaxWidth is scaled to a kTabIconSide square,
    // ignoring its aspect.
    std::string name = entry.icon().value_or("");
    if (name.empty()) name = vodEntryText(entry.valueForKey("logo"));
    if (name.empty()) name = vodEntryText(entry.valueForKey("id"));
    UIImageRef image = name.empty() ? nullptr : UIImage::imageNamed(name);
    if (image && image->size().width > VodRootViewController::kTabIconMaxWidth)
        image = common::ext::scaleToSize(
            image, CGSizeMake(VodRootViewController::kTabIconSide, VodRootViewController::kTabIconSide));
    return image;
}

void VodRootViewController::setConfig(core::AppConfRef config) {
    config_ = std::move(config);
    setup();
}

void VodRootViewController::viewDidLoad() {
    UITabBarController::viewDidLoad();
    // The network check runs only when the view loads.
    if (!common::utils::NetChecker::isAvailable())
        common::ext::BIndicator::showMessageAndFadeOut(NSLocalizedString("There is no available network connection!"));
}

void VodRootViewController::setup() {
    const platform::DictRef channels = vodChannelTable();
    // Returns before setViewControllers, so any tabs already shown stay as they are.
    if (!channels || !config_) return;
    const Value entries = config_->valueForKey("channels");
    const Value actions = config_->actions();
    std::vector<UIViewControllerRef> tabs;
    auto more = std::make_shared<common::ext::TabBarMoreViewController::Items>();
    if (entries.isArray()) {
        for (const Value& entry : *entries.array()) {
            UIViewControllerRef screen = makeScreen(entry, channels);
            // Entries with no screen are skipped and do not use up a tab slot.
            if (!screen) continue;
            // The list check comes first, so a screen that is both types gets the whole actions
            // value. Other AddActionViewControllers get a dictionary, or null when actions is not
            // a dictionary.
            if (auto* list = dynamic_cast<media::MediaListViewController*>(screen.get())) list->setActions(actions);
            else if (auto* detail = dynamic_cast<media::AddActionViewController*>(screen.get()))
                detail->setActions(actions.isDictionary() ? actions.dict() : nullptr);
            // For example, if kVodWrappedTabs is 4 and there are seven screens, the first four
            // become tabs and the other three go to the more list.
            if (tabs.size() < kVodWrappedTabs) {
                tabs.push_back(wrapTab(screen));
                continue;
            }
            // The more item's name and icon come from a fresh AppConf built from the raw entry.
            const auto entryConf = core::AppConf::create(entry);
            more->push_back(TabBarMoreItem::create(screen, entryConf->tabName(), entryConf->icon()));
        }
    }
    if (!more->empty()) {
        auto moreScreen = common::ext::TabBarMoreViewController::create();
        moreScreen->setItems(more);
        // Titled and coloured as the module's other tabs.
        moreScreen->setTitle(NSLocalizedString("more"));
        moreScreen->navigationItem()->setLeftBarButtonItem(common::ext::createImageBarButtonItem(
            "home", TargetAction(selfAs<VodRootViewController>(), &VodRootViewController::goHome)));
        auto navigation = common::ext::XUINavigationController::create(moreScreen);
        navigation->setNavBgColor(config_->color());
        navigation->setTabBarItem(moreScreen->tabBarItem());
        tabs.push_back(navigation);
    }
    setViewControllers(tabs);
}

UIViewControllerRef VodRootViewController::makeScreen(const Value& entry, const platform::DictRef& channels) {
    auto conf = core::AppConf::create(entry);
    conf->setColor(config_->color());
    const std::string id = vodEntryText(conf->valueForKey("id"));
    // An unknown id, or an entry without a string "controller", leaves no screen; it is logged and
    // skipped.
    const Value controller = channels->get(id)["controller"];
    auto screen = controller.isString() ? platform::ClassRegistry::shared().createAs<UIViewController>(controller.str())
                                        : nullptr;
    if (!screen) {
        platform::logf("[VodRootViewController] no screen for channel %@", Value(id));
        return nullptr;
    }
    // Only configurable screens get the entry's configuration, coloured with the root's colour.
    if (auto* configurable = dynamic_cast<common::ext::ConfigurableScreen*>(screen.get()))
        configurable->setConfig(conf);
    screen->setTitle(conf->title().value_or(""));
    const std::string tabName = conf->tabName().value_or("");
    platform::logf("tabName:%@", Value(tabName));
    screen->setTabBarItem(UITabBarItem::create(tabName, vodTabImage(*conf), 0));
    return screen;
}

UIViewControllerRef VodRootViewController::wrapTab(const UIViewControllerRef& screen) {
    auto navigation = common::ext::XUINavigationController::create(screen);
    navigation->setNavBgColor(config_->color());
    // The bar shows the wrapper's item: the screen's.
    navigation->setTabBarItem(screen->tabBarItem());
    // Only wrapped tabs get the home button here; screens in the more list do not.
    if (auto* base = dynamic_cast<common::ext::AppBaseViewController*>(screen.get())) base->addHomeButton();
    return navigation;
}

// Dismisses the whole tab bar screen.
void VodRootViewController::goHome(platform::Object*) { dismissViewControllerAnimated(true); }

}  // namespace app::vod
