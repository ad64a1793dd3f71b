/*
 * Shared helpers the module walks use to find and drive screens. They find the home root through
 * the application delegate, binding rows in the settings table, screens inside any navigation
 * controller on the presentation stack, and text in the screen dump. Lookups return null or an
 * empty string while a screen is not there yet, so polling checks can call them before it appears.
 */
#include "programs/tvapp/walk/WalkScreens.h"

#include <optional>
#include <string>

#include "platform/ui/NSIndexPath.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"
#include "src/app/account/BindingCell.h"
#include "src/app/account/SettingRootViewController.h"
#include "src/app/core/AppDelegate.h"
#include "src/app/home/RootViewController.h"
#include "src/common/ext/TableView.h"
#include "src/sns/sharing/forms/ShareActivityIndicator.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace tvapp::entry {

using platform::ui::Automation;

std::shared_ptr<app::home::RootViewController> walkHome() {
    auto delegate =
        std::dynamic_pointer_cast<app::core::AppDelegate>(platform::ui::UIApplication::sharedApplication()->delegate());
    return delegate ? std::dynamic_pointer_cast<app::home::RootViewController>(delegate->rootViewController())
                    : nullptr;
}

void walkBackToGrid() {
    const auto stack = Automation::presentationStack();
    // Dismisses only when something is presented above the root. The front of the stack gets the
    // call, without animation.
    if (stack.size() > 1) stack.front()->dismissViewControllerAnimated(false);
}

void walkTapTile(std::string_view title) {
    auto home = walkHome();
    if (!home) return;
    for (const auto& tile : home->iconViews())
        if (tile->title() == std::optional<std::string>(title)) (void)Automation::tapView(tile);
}

void walkOpenTile(std::string_view title) {
    walkBackToGrid();
    walkTapTile(title);
}

// Plain substring search over the whole screen dump, so text anywhere on screen counts.
bool walkScreenShows(std::string_view text) { return Automation::dumpScreen().find(text) != std::string::npos; }

void walkOpenSettings() {
    walkBackToGrid();
    if (auto home = walkHome()) home->tapSettingButton();
}

std::shared_ptr<app::account::BindingCell> walkBindingRow(int row) {
    auto settings = walkInNavigation<app::account::SettingRootViewController>();
    // Null until the settings screen is found and loaded. The row is looked up in section 1.
    if (!settings || !settings->isViewLoaded()) return nullptr;
    return std::dynamic_pointer_cast<app::account::BindingCell>(
        settings->tableView()->cellForRowAtIndexPath(platform::ui::NSIndexPath::indexPathForRow(row, 1)));
}

std::string walkBindingButton(int row) {
    auto cell = walkBindingRow(row);
    auto button = cell ? std::dynamic_pointer_cast<platform::ui::UIButton>(cell->accessoryView()) : nullptr;
    // Empty string when the row, the button or its normal title is missing, so title comparisons
    // simply fail.
    return button ? button->titleForState(platform::ui::UIControlStateNormal).value_or("") : std::string();
}

std::shared_ptr<platform::ui::UIViewController> walkInNavigation(
    bool (*matches)(const platform::ui::UIViewController&)) {
    // Searches every screen of every navigation controller on the stack, not only the top ones,
    // and returns the first match.
    for (const auto& presented : Automation::presentationStack())
        if (auto nav = std::dynamic_pointer_cast<platform::ui::UINavigationController>(presented))
            for (const auto& screen : nav->viewControllers())
                if (screen && matches(*screen)) return screen;
    return nullptr;
}

bool walkShareBoxConfirms(std::string_view key) {
    auto box = sns::sharing::ShareActivityIndicator::currentIndicator();
    const auto& mark = box->centerMessageLabel();
    const auto& text = box->subMessageLabel();
    // Needs all of these: the box is in a window, not fully transparent, has both labels, and its
    // sub message equals the localized format of key.
    return box->window() && box->alpha() > 0 && mark && text &&
           text->text() == sns::sharing::ShareLocalizedFormat(std::string(key));
}

}  // namespace tvapp::entry
