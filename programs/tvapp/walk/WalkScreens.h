#pragma once
// What the walk's steps of every module look for and tap: the home grid, its tiles, the screen
// in front and a screen anywhere in the presented navigation stacks.
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/Automation.h"
#include "platform/ui/UIViewController.h"

namespace app::account {
class BindingCell;
}
namespace app::home {
class RootViewController;
}

namespace tvapp::entry {

// The home grid, or null before the application has one.
std::shared_ptr<app::home::RootViewController> walkHome();
// Closes the module presented over the grid, if any.
void walkBackToGrid();
// Taps the grid's tile of that title (no tile of it: nothing).
void walkTapTile(std::string_view title);
// Back to the grid from whatever an earlier step left open, then the tile.
void walkOpenTile(std::string_view title);
// Whether the screen's dump shows the text.
bool walkScreenShows(std::string_view text);
// Whether the sharing progress box is on screen with its check mark over the localised text of
// the key (the sharers' confirmation).
bool walkShareBoxConfirms(std::string_view key);
// Back to the grid, then the settings screen.
void walkOpenSettings();
// The settings screen's account row (section 1: Sina 0, Tencent 1, Renren 2), once that screen
// has loaded, wherever it is in the stacks; null before.
std::shared_ptr<app::account::BindingCell> walkBindingRow(int row);
// The title of that row's button; empty without the row.
std::string walkBindingButton(int row);

// The screen in front, when it is a Screen.
template <class Screen>
std::shared_ptr<Screen> walkVisible() {
    return std::dynamic_pointer_cast<Screen>(platform::ui::Automation::visibleViewController());
}

// The first Screen in the stack of any presented navigation controller, in front or not.
std::shared_ptr<platform::ui::UIViewController> walkInNavigation(
    bool (*matches)(const platform::ui::UIViewController&));
template <class Screen>
std::shared_ptr<Screen> walkInNavigation() {
    return std::dynamic_pointer_cast<Screen>(walkInNavigation(
        [](const platform::ui::UIViewController& screen) { return dynamic_cast<const Screen*>(&screen) != nullptr; }));
}

}  // namespace tvapp::entry
