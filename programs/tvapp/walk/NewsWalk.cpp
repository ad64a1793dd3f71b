/*
 * Builds the news module's walk steps and offers one share helper to other modules. Each step is a
 * name, an action and a predicate; the predicates find screens with walkVisible or
 * walkInNavigation and wait for loaded pages and for the BIndicator overlay to be gone. The
 * favourites step depends on the article step before it having starred the one article it expects.
 * newsWalkShareFromFirstArticle keeps no state and chooses its move from whichever screen is in
 * front on each call.
 */
#include "programs/tvapp/walk/NewsWalk.h"

#include <memory>
#include <string>

#include "platform/ui/Automation.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIWebView.h"
#include "programs/tvapp/walk/WalkScreens.h"
#include "src/app/news/NewsDetailViewController.h"
#include "src/app/news/NewsFavViewController.h"
#include "src/app/news/NewsRootViewController.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/TableView.h"
#include "src/common/http/HttpRequest.h"

namespace tvapp::entry {

namespace {

using namespace app::news;
using platform::ui::Automation;

std::shared_ptr<NewsRootViewController> newsWalkRoot() { return walkInNavigation<NewsRootViewController>(); }

void newsWalkOpenTile() { walkOpenTile("新闻"); }

}  // namespace

std::vector<RunWalk::Step> newsWalkSteps() {
    std::vector<RunWalk::Step> steps;
    steps.push_back({"news-list",
                     newsWalkOpenTile,
                     [] {
                         auto root = walkVisible<NewsRootViewController>();
                         // A list without a table, or with an overlay up, is not settled yet.
                         if (!root || !root->tableView() || common::ext::BIndicator::currentOverlay()) return false;
                         // The type bar has chosen its level and that page is in: fetched, or read
                         // from the store when the last fetch is recent enough (then none runs).
                         const auto page = root->requestForKey(app::media::kLoadMediasKey);
                         // More than one row in section 0 is required, so a list of one row keeps
                         // the step waiting.
                         return root->listApi()->find("cateid=") != std::string::npos &&
                                (!page || page->isFinished()) && root->tableView()->numberOfRowsInSection(0) > 1;
                     },
                     {}});
    steps.push_back({"news-article",
                     [] {
                         // Taps the list's first row; with no list visible nothing happens.
                         if (auto root = walkVisible<NewsRootViewController>())
                             (void)Automation::tapRow(root->tableView(), 0);
                     },
                     [] {
                         auto detail = walkVisible<NewsDetailViewController>();
                         // Loading finished and some HTML present mark the article as shown; a
                         // page that loaded empty never passes.
                         return detail && detail->webView() && !detail->webView()->isLoading() &&
                                !detail->webView()->pageHTML().empty();
                     },
                     {}});
    steps.push_back({"news-favourite-added",
                     [] {
                         if (auto detail = walkVisible<NewsDetailViewController>())
                             (void)Automation::tapView(detail->favButton);
                     },
                     [] { return walkScreenShows(platform::ui::NSLocalizedString("Added to favorite!")); },
                     {}});
    steps.push_back({"news-favourites",
                     [] {
                         if (auto root = newsWalkRoot()) {
                             // Pops without animation first, so viewFav is called with the list in
                             // front rather than the article.
                             root->navigationController()->popToRootViewControllerAnimated(false);
                             root->viewFav(nullptr);
                         }
                     },
                     [] {
                         auto favourites = walkVisible<NewsFavViewController>();
                         // Exactly one row is required, so a favourites list that already held
                         // other items never passes. The indicator view must also be gone.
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
                         auto root = walkVisible<NewsRootViewController>();
                         // The stored list must show more than one row together with the
                         // no-network message.
                         return root && root->tableView() && root->tableView()->numberOfRowsInSection(0) > 1 &&
                                walkScreenShows(
                                    platform::ui::NSLocalizedString("There is no available network connection!"));
                     },
                     {}});
    return steps;
}

bool newsWalkShareFromFirstArticle(std::string_view button) {
    if (auto detail = walkVisible<app::news::NewsDetailViewController>()) {
        // While the article's page is loading or empty, no move is made.
        if (!detail->webView() || detail->webView()->isLoading() || detail->webView()->pageHTML().empty()) return false;
        // Opens the share sheet only when no alert shows, so a later call finds the sheet already
        // up and goes straight to the tap instead of opening a second sheet.
        if (Automation::visibleAlerts().empty()) detail->share(nullptr);
        // Returns the tap's result, so a button not yet present gives false and the next call
        // tries again.
        return Automation::tapAlertButton(std::string(button));
    }
    auto list = walkVisible<app::news::NewsRootViewController>();
    // Taps the first row only in the same loaded state the news-list step waits for: more than one
    // row and no overlay.
    if (list && list->tableView() && list->tableView()->numberOfRowsInSection(0) > 1 &&
        !common::ext::BIndicator::currentOverlay())
        (void)Automation::tapRow(list->tableView(), 0);
    // False from the list: the button is tapped only from the article.
    return false;
}

}  // namespace tvapp::entry
