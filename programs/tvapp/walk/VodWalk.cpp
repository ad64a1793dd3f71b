/*
 * Steps through the video module by finding its root controller in the presentation stack and
 * reading the screen on top of a given tab's navigation controller. Each action taps or selects
 * something on the screen the previous step reached. Each check casts the tab's top screen to the
 * expected type, so a different screen reads as not reached yet. The playing and player-closed
 * steps come from the shared player helpers, given this module's tap.
 */
#include "programs/tvapp/walk/VodWalk.h"

#include <memory>
#include <string>

#include "platform/ui/Automation.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "programs/tvapp/walk/PlayerWalk.h"
#include "programs/tvapp/walk/WalkScreens.h"
#include "src/app/vod/VodCategoryViewController.h"
#include "src/app/vod/VodDetailViewController.h"
#include "src/app/vod/VodListViewController.h"
#include "src/app/vod/VodRootViewController.h"
#include "src/common/ext/BImageView.h"
#include "src/common/ext/TabBarMoreViewController.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/XUIImageView.h"
#include "src/common/ext/XUILabel.h"

namespace tvapp::entry {

namespace {

using platform::ui::Automation;

std::shared_ptr<app::vod::VodRootViewController> vodWalkRoot() {
    // Returns the first video root found anywhere in the stack. It is null once the module is
    // closed, which the last step waits for.
    for (const auto& presented : Automation::presentationStack())
        if (auto root = std::dynamic_pointer_cast<app::vod::VodRootViewController>(presented)) return root;
    return nullptr;
}

// The screen on top of a tab.
template <class Screen>
std::shared_ptr<Screen> vodWalkTop(size_t tab) {
    auto root = vodWalkRoot();
    // A tab index out of range, or a tab not held in a navigation controller, gives null instead
    // of failing.
    if (!root || tab >= root->viewControllers().size()) return nullptr;
    auto navigation = std::dynamic_pointer_cast<platform::ui::UINavigationController>(root->viewControllers()[tab]);
    return navigation ? std::dynamic_pointer_cast<Screen>(navigation->topViewController()) : nullptr;
}

void vodWalkOpenTile() { walkOpenTile("点播"); }

}  // namespace

std::vector<RunWalk::Step> vodWalkSteps() {
    std::vector<RunWalk::Step> steps;
    steps.push_back({"vod-categories",
                     vodWalkOpenTile,
                     [] {
                         auto category = vodWalkTop<app::vod::VodCategoryViewController>(0);
                         // Reached once the category view has at least one tile, which the next
                         // action taps.
                         return category && category->categoryView() && !category->categoryView()->itemViews().empty();
                     },
                     {}});
    steps.push_back({"vod-category-list",
                     [] {
                         if (auto category = vodWalkTop<app::vod::VodCategoryViewController>(0))
                             (void)Automation::tapView(category->categoryView()->itemViews().front());
                     },
                     [] {
                         auto list = vodWalkTop<app::vod::VodListViewController>(0);
                         // More than two rows are required, so row 1, which the next step taps,
                         // surely exists.
                         return list && list->tableView() && list->tableView()->numberOfRowsInSection(0) > 2;
                     },
                     {}});
    steps.push_back({"vod-detail",
                     [] {
                         if (auto list = vodWalkTop<app::vod::VodListViewController>(0))
                             (void)Automation::tapRow(list->tableView(), 1);
                     },
                     [] {
                         auto detail = vodWalkTop<app::vod::VodDetailViewController>(0);
                         return detail && detail->titleLabel && !detail->titleLabel->text().empty();
                     },
                     {}});
    steps.push_back(walkPlayingStep("vod-playing", [] {
        auto detail = vodWalkTop<app::vod::VodDetailViewController>(0);
        // The step's action taps the detail screen's image view; the player helper decides when
        // playing is reached.
        if (detail && detail->imgView) (void)Automation::tapView(detail->imgView);
    }));
    steps.push_back(walkPlayerClosedStep("vod-player-closed"));
    steps.push_back({"vod-more",
                     [] {
                         // Tab 5 is selected directly, not tapped. Its top screen must be the more
                         // screen, listing exactly two rows.
                         if (auto root = vodWalkRoot()) root->setSelectedIndex(5);
                     },
                     [] {
                         auto more = vodWalkTop<common::ext::TabBarMoreViewController>(5);
                         return more && more->tableView() && more->tableView()->numberOfRowsInSection(0) == 2;
                     },
                     {}});
    steps.push_back({"vod-closed",
                     [] {
                         auto more = vodWalkTop<common::ext::TabBarMoreViewController>(5);
                         // The home control is the more screen's left bar item; its custom view is
                         // what gets tapped.
                         auto home = more ? more->navigationItem()->leftBarButtonItem() : nullptr;
                         if (home) (void)Automation::tapView(home->customView());
                     },
                     [] { return !vodWalkRoot(); },
                     {}});
    return steps;
}

}  // namespace tvapp::entry
