#include "programs/tvapp/walk/WalkScreens.h"

#include <optional>
#include <string>

#include "platform/ui/UIApplication.h"
#include "platform/ui/UINavigationController.h"
#include "src/app/core/AppDelegate.h"
#include "src/app/home/RootViewController.h"
#include "src/app/news/NewsDetailViewControll.h"
#include "src/app/news/NewsRootViewController.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/TableView.h"

namespace tvapp::entry {

using platform::ui::Automation;

std::shared_ptr<app::home::RootViewController> walkHome() {
    auto delegate =
        std::dynamic_pointer_cast<app::core::AppDelegate>(platform::ui::UIApplication::sharedApplication()->delegate());
    return delegate ? delegate->rootViewController() : nullptr;
}

void walkBackToGrid() {
    const auto stack = Automation::presentationStack();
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

bool walkScreenShows(std::string_view text) { return Automation::dumpScreen().find(text) != std::string::npos; }

std::shared_ptr<platform::ui::UIViewController> walkInNavigation(
    bool (*matches)(const platform::ui::UIViewController&)) {
    for (const auto& presented : Automation::presentationStack())
        if (auto nav = std::dynamic_pointer_cast<platform::ui::UINavigationController>(presented))
            for (const auto& screen : nav->viewControllers())
                if (screen && matches(*screen)) return screen;
    return nullptr;
}

}  // namespace tvapp::entry
