/*
 * Builds the automation walks for the news module as lists of steps, each with a name, an action,
 * a readiness check and an empty last field. The online walk opens the news tile and waits for a
 * loaded list, opens the first article, favourites it, then returns to the list and opens
 * favourites. The offline walk opens the tile and waits for a list together with the no-network
 * message. The steps only work in order: each action looks up the screen the previous step left in
 * front and does nothing if that screen isn't there.
 */
#include "app/NewsWalk.h"

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Automation.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIWebView.h"
#include "src/app/core/AppDelegate.h"
#include "src/app/home/RootViewController.h"
#include "src/app/news/NewsDetailViewControll.h"
#include "src/app/news/NewsFavViewController.h"
#include "src/app/news/NewsRootViewController.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/TableView.h"
#include "src/common/http/HttpRequest.h"

namespace tvapp::entry {

namespace {

using namespace app::news;
using platform::ui::Automation;

template <class Screen>
std::shared_ptr<Screen> newsWalkVisible() {
    // The cast yields null when the front screen is of another type, so actions skip their tap and
    // checks answer false.
    return std::dynamic_pointer_cast<Screen>(Automation::visibleViewController());
}

std::shared_ptr<NewsRootViewController> newsWalkRoot() {
    // Searches the navigation stacks of every presented controller, not just the front screen, so
    // the news root is found while the article is pushed above it.
    for (const auto& presented : Automation::presentationStack())
        if (auto nav = std::dynamic_pointer_cast<platform::ui::UINavigationController>(presented))
            for (const auto& screen : nav->viewControllers())
                if (auto root = std::dynamic_pointer_cast<NewsRootViewController>(screen)) return root;
    return nullptr;
}

// Closes whatever module is open, then taps the news tile.
void newsWalkOpenTile() {
    auto stack = Automation::presentationStack();
    // With more than one controller presented, the stack's front entry is dismissed without
    // animation before the tile is looked up.
    if (stack.size() > 1) stack.front()->dismissViewControllerAnimated(false);
    auto delegate =
        std::dynamic_pointer_cast<app::core::AppDelegate>(platform::ui::UIApplication::sharedApplication()->delegate());
    auto home = delegate ? delegate->rootViewController() : nullptr;
    // Without a delegate or home screen nothing is tapped, and the step's check keeps failing.
    if (!home) return;
    for (const auto& tile : home->iconViews())
        if (tile->title() == std::optional<std::string>("新闻")) (void)Automation::tapView(tile);
}

// A plain substring search over the whole text dump of the screen.
bool newsWalkScreenShows(const std::string& text) { return Automation::dumpScreen().find(text) != std::string::npos; }

}  // namespace

std::vector<RunWalk::Step> newsWalkSteps() {
    std::vector<RunWalk::Step> steps;
    steps.push_back({"news-list",
                     newsWalkOpenTile,
                     [] {
                         auto root = newsWalkVisible<NewsRootViewController>();
                         // Not ready while the indicator overlay is up.
                         if (!root || !root->tableView() || common::ext::BIndicator::currentOverlay()) return false;
                         // The type bar has chosen its level and that page is in.
                         const auto page = root->requestForKey(app::media::kLoadMediasKey);
                         // The list URL must carry a category parameter, the page request must be
                         // finished, and the list needs at least two rows.
                         return root->listApi()->find("cateid=") != std::string::npos && page && page->isFinished() &&
                                root->tableView()->numberOfRowsInSection(0) > 1;
                     },
                     {}});
    steps.push_back({"news-article",
                     [] {
                         if (auto root = newsWalkVisible<NewsRootViewController>())
                             (void)Automation::tapRow(root->tableView(), 0);
                     },
                     [] {
                         auto detail = newsWalkVisible<NewsDetailViewControll>();
                         // Ready once the web view has stopped loading and holds non-empty HTML.
                         return detail && detail->webView() && !detail->webView()->isLoading() &&
                                !detail->webView()->pageHTML().empty();
                     },
                     {}});
    steps.push_back({"news-favourite-added",
                     [] {
                         if (auto detail = newsWalkVisible<NewsDetailViewControll>())
                             (void)Automation::tapView(detail->favButton);
                     },
                     [] { return newsWalkScreenShows("Added to favorite!"); },
                     {}});
    steps.push_back({"news-favourites",
                     [] {
                         if (auto root = newsWalkRoot()) {
                             // Popping to the root first means favourites opens from the list
                             // rather than on top of the article.
                             root->navigationController()->popToRootViewControllerAnimated(false);
                             root->viewFav(nullptr);
                         }
                     },
                     [] {
                         auto favourites = newsWalkVisible<NewsFavViewController>();
                         // Exactly one row, the article favourited in the previous step, and no
                         // indicator view.
                         return favourites && favourites->tableView()->numberOfRowsInSection(0) == 1 &&
                                !favourites->indicatorView();
                     },
                     {}});
    return steps;
}

std::vector<RunWalk::Step> newsOfflineWalkSteps() {
    std::vector<RunWalk::Step> steps;
    steps.push_back({"news-offline",
                     newsWalkOpenTile,
                     [] {
                         auto root = newsWalkVisible<NewsRootViewController>();
                         // Rows must be listed even though the no-network message is on screen.
                         return root && root->tableView() && root->tableView()->numberOfRowsInSection(0) > 1 &&
                                newsWalkScreenShows("There is no available network connection!");
                     },
                     {}});
    return steps;
}

}  // namespace tvapp::entry
