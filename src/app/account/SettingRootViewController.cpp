/*
 * Drives the grouped settings table: four fixed sections whose cells come from three builders,
 * each with its own reuse identifier, so a reused cell already carries the setup done when it was
 * made. The passport row's text and button are rebuilt on every reload, and viewWillAppear
 * reloads, so the row follows whoever is logged in. Selecting a row acts only in the clear-cache
 * and feedback sections. The passport button either logs out and reloads, or presents the account
 * screen inside a navigation controller, as feedback is presented too.
 */
#include "src/app/account/SettingRootViewController.h"

#include <iterator>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITableViewCell.h"
#include "src/app/account/AccountBindingCell.h"
#include "src/app/account/AuthViewController.h"
#include "src/app/account/FeedbackViewController.h"
#include "src/app/core/BUser.h"
#include "src/app/core/G.h"
#include "src/app/report/ReportMediaFolder.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/common/http/HttpDownloadCache.h"

namespace app::account {

using namespace platform::ui;

namespace {

// These are the section indexes every data-source method compares against.
// numberOfSectionsInTableView reports kSettingSectionCount, and any section past the platforms one
// is built by actionCell.
enum SettingSection : int { kPassportSection = 0, kPlatformsSection = 1, kClearCacheSection = 2, kFeedbackSection = 3 };
constexpr int kSettingSectionCount = 4;
constexpr CGFloat kSettingRowHeight = 44;
// Seconds the clear-cache message stays before it fades.
constexpr float kClearCacheMessageSeconds = 3.0f;

}  // namespace

std::shared_ptr<SettingRootViewController> SettingRootViewController::create() {
    return make<SettingRootViewController>();
}

void SettingRootViewController::initWithNibName(std::string nibName) {
    AppBaseTableViewController::initWithNibName(std::move(nibName));
    setTableStyle(UITableViewStyleGrouped);
}

void SettingRootViewController::viewDidLoad() {
    AppBaseTableViewController::viewDidLoad();
    addHomeButton();
    setTitle(NSLocalizedString("Setting"));
    tableView()->setFrame(view()->bounds());
}

void SettingRootViewController::viewWillAppear(bool animated) {
    AppBaseTableViewController::viewWillAppear(animated);
    tableView()->reloadData();
}

int SettingRootViewController::numberOfSectionsInTableView(UITableView&) { return kSettingSectionCount; }

int SettingRootViewController::numberOfRowsInSection(UITableView&, int section) {
    // Only the platforms section has several rows, one per kOtherPlatforms entry; every other
    // section has exactly one.
    return section == kPlatformsSection ? static_cast<int>(std::size(kOtherPlatforms)) : 1;
}

std::string SettingRootViewController::titleForHeaderInSection(UITableView&, int section) {
    // Sections 2 and 3 get an empty title and, from heightForHeaderInSection, a 5-point gap in
    // place of a header.
    if (section == kPassportSection) return NSLocalizedString("Passport");
    if (section == kPlatformsSection) return NSLocalizedString("Other platforms");
    return {};
}

CGFloat SettingRootViewController::heightForRowAtIndexPath(UITableView&, const NSIndexPathRef&) {
    return kSettingRowHeight;
}

CGFloat SettingRootViewController::heightForHeaderInSection(UITableView&, int section) {
    if (section == kPassportSection) return 48;
    if (section == kPlatformsSection) return 32;
    return 5;
}

std::shared_ptr<UITableViewCell> SettingRootViewController::cellForRowAtIndexPath(UITableView& table,
                                                                                  const NSIndexPathRef& indexPath) {
    // Passport and platform sections have their own builders; both action sections share
    // actionCell, which picks its text from the section.
    switch (indexPath->section()) {
        case kPassportSection: return passportCell(table);
        case kPlatformsSection: return platformCell(table, indexPath->row());
        default: return actionCell(table, indexPath->section());
    }
}

std::shared_ptr<UITableViewCell> SettingRootViewController::passportCell(UITableView& table) {
    // The selection style is set only when the cell is made; a dequeued "cell0" keeps it from then
    // on.
    auto cell = table.dequeueReusableCellWithIdentifier("cell0");
    if (!cell) {
        cell = UITableViewCell::create(UITableViewCellStyleValue1, "cell0");
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    }
    const core::BUserRef user = core::BUser::user();
    const std::string title = NSLocalizedString(user ? "Logout" : "Login");
    // The button is replaced on every call so its title matches the current user; a tap calls
    // tapLoginBtn.
    cell->setAccessoryView(common::ext::createTextButton(
        CGRectZero, title, TargetAction(selfAs<SettingRootViewController>(), &SettingRootViewController::tapLoginBtn)));
    // A logged-in user is named, even with an empty name; "Not logged" only without one.
    cell->textLabel()->setText(user ? user->username.value_or("") : NSLocalizedString("Not logged"));
    return cell;
}

std::shared_ptr<UITableViewCell> SettingRootViewController::platformCell(UITableView& table, int row) {
    auto cell = table.dequeueReusableCellWithIdentifier("cell1");
    if (!cell) {
        // The binding cell when the accounts' engines are there; a plain row naming the account
        // otherwise.
        cell = platform::ClassRegistry::shared().createAs<UITableViewCell>(kBindingCellClass);
        if (!cell) cell = UITableViewCell::create(UITableViewCellStyleValue1, "cell1");
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    }
    // The branch follows the cell's real type, so a dequeued cell is filled the same way as a new
    // one of its kind; the binding cell receives the row index as its account type.
    if (auto* binding = dynamic_cast<AccountBindingCell*>(cell.get())) {
        binding->setViewController(selfAs<common::ext::XUIViewController>());
        binding->setAccountType(row);
    } else {
        // The row indexes kOtherPlatforms directly; numberOfRowsInSection keeps it inside the
        // array.
        const OtherPlatform& account = kOtherPlatforms[row];
        cell->textLabel()->setText(account.name);
        cell->imageView()->setImage(UIImage::imageNamed(account.image));
    }
    return cell;
}

std::shared_ptr<UITableViewCell> SettingRootViewController::actionCell(UITableView& table, int section) {
    auto cell = table.dequeueReusableCellWithIdentifier("cell2");
    if (!cell) {
        cell = UITableViewCell::create(UITableViewCellStyleValue1, "cell2");
        cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    }
    // Section 2 reads "Clear Cache"; any other section that reaches here reads "Feedback".
    cell->textLabel()->setText(NSLocalizedString(section == kClearCacheSection ? "Clear Cache" : "Feedback"));
    return cell;
}

void SettingRootViewController::didSelectRowAtIndexPath(UITableView& table, const NSIndexPathRef& indexPath) {
    // Deselected with animation at once, so these rows act as buttons and never stay highlighted.
    table.deselectRowAtIndexPath(indexPath, true);
    if (indexPath->section() == kClearCacheSection) {
        // The message is shown and its fade scheduled before clearing runs within this call, so
        // the 3 seconds count from here, not from when clearing ends.
        common::ext::BIndicator::showMessage(NSLocalizedString("Clear cache..."));
        common::ext::BIndicator::fadeOutWithDelay(kClearCacheMessageSeconds);
        clearCache();
    } else if (indexPath->section() == kFeedbackSection) {
        presentInNavigation(FeedbackViewController::create());
    }
}

void SettingRootViewController::clearCache() {
    // Empties the session store and then the permanent store, then removes unreferenced report
    // media whatever happened to the cache; the media removal's result is ignored.
    auto cache = common::http::HttpDownloadCache::sharedCache();
    // Both stores share one try: if the session store throws, the permanent store is left as it
    // was and only the reason is logged.
    try {
        cache->clearCachedResponsesForStoragePolicy(common::http::SessionCacheStoragePolicy);
        cache->clearCachedResponsesForStoragePolicy(common::http::PermanentCacheStoragePolicy);
    } catch (const platform::Exception& e) {
        platform::log("[Setting] clearing the download cache stopped: " + e.reason());
    }
    (void)report::ReportMediaFolder::removeUnreferenced();
}

void SettingRootViewController::tapLoginBtn() {
    // The logged-in state is read from the cached user entry. When it is present, logout, a short
    // message and a reload turn the passport row back to "Login"; otherwise the account screen
    // opens.
    if (core::G::valueForKey(core::kUserCacheKey).present()) {
        core::BUser::logout();
        showMessageAndFadeOut(NSLocalizedString("Logout"));
        tableView()->reloadData();
        return;
    }
    presentInNavigation(AuthViewController::create());
}

std::shared_ptr<UIView> SettingRootViewController::loginButton() {
    // Row 0 of the passport section; null when there is no table yet or the table gives no cell
    // for that row.
    auto cell =
        tableView() ? tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, kPassportSection)) : nullptr;
    return cell ? cell->accessoryView() : nullptr;
}

void SettingRootViewController::presentInNavigation(const std::shared_ptr<UIViewController>& screen) {
    // Each presented screen gets a new navigation controller of its own and is presented animated.
    presentViewController(common::ext::XUINavigationController::create(screen), true);
}

}  // namespace app::account
