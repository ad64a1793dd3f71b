/*
 * Builds the walk's microblog binding and sharing steps, each a state name, an action, a predicate
 * and an empty fourth element. Every settings helper reaches row 0 through walkBindingRow and
 * walkBindingButton, so the unbound and consent steps tap the same button twice: the first tap
 * unbinds and the second opens the consent page. The compose step makes its moves inside its
 * predicate, one per call, and returns false after each move until the share text shows.
 */
#include "programs/tvapp/walk/BindingWalk.h"

#include <memory>
#include <string>

#include "platform/ui/Automation.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIWebView.h"
#include "programs/tvapp/walk/NewsWalk.h"
#include "programs/tvapp/walk/WalkScreens.h"
#include "src/app/account/BindingCell.h"
#include "src/app/core/SinaAppCredentials.h"
#include "src/app/weibo/WeiboShareViewController.h"
#include "src/common/ext/BIndicator.h"
#include "src/sns/clients/sina/SinaAuthorize.h"
#include "src/sns/clients/sina/SinaAuthorizeWebView.h"
#include "src/sns/clients/sina/SinaEngine.h"

namespace tvapp::entry {

namespace {

using platform::ui::Automation;

constexpr int kBindingWalkSinaRow = 0;  // the settings screen's microblog row

std::shared_ptr<app::account::BindingCell> bindingWalkSinaRow() { return walkBindingRow(kBindingWalkSinaRow); }

std::string bindingWalkButton() { return walkBindingButton(kBindingWalkSinaRow); }

void bindingWalkTapButton() {
    // With no row nothing is tapped; the tap's result is dropped because the step's predicate
    // decides whether the tap worked.
    if (auto row = bindingWalkSinaRow()) (void)Automation::tapView(row->accessoryView());
}

std::shared_ptr<platform::ui::UIWebView> bindingWalkConsentPage() {
    auto row = bindingWalkSinaRow();
    // Follows row, engine, authorize and its web view wrapper. A missing row, authorize or wrapper
    // gives nullptr, so callers see no page until the consent page exists.
    auto authorize = row ? row->sinaEngine()->authorize() : nullptr;
    return authorize && authorize->webView() ? authorize->webView()->webView() : nullptr;
}

// The news list, then its first article, then the article's "Share to sina", each once the
// screen before has loaded; reached when the compose screen shows the article's share text.
bool bindingWalkComposeFromArticle() {
    // Once the compose screen is in front, no more moves are made; an empty share text keeps the
    // step waiting.
    if (auto compose = walkVisible<app::weibo::WeiboShareViewController>())
        return compose->shareView() && !compose->shareView()->text().empty();
    (void)newsWalkShareFromFirstArticle(platform::ui::NSLocalizedString("Share to sina"));
    return false;
}

}  // namespace

std::vector<RunWalk::Step> bindingWalkSteps() {
    using platform::ui::NSLocalizedString;
    std::vector<RunWalk::Step> steps;
    // Compares with the title BindingCell itself gives for a bound row rather than with a fixed
    // string.
    steps.push_back({"settings-sina-bound",
                     walkOpenSettings,
                     [] { return bindingWalkButton() == app::account::BindingCell::boundButtonTitle(); },
                     {}});
    steps.push_back({"settings-sina-unbound",
                     bindingWalkTapButton,
                     [] {
                         // All three must hold: the button reads Binding, the logout message shows
                         // and no token is stored. A label change alone does not pass.
                         return bindingWalkButton() == NSLocalizedString("Binding") &&
                                walkScreenShows(NSLocalizedString("Logout success")) &&
                                !app::core::SinaStoredAccessToken();
                     },
                     {}});
    steps.push_back({"settings-sina-consent",
                     bindingWalkTapButton,
                     [] {
                         auto page = bindingWalkConsentPage();
                         // Loading finished, a non-empty URL and 授权 on screen together mark the
                         // consent page as ready for the next step's tap.
                         return page && !page->isLoading() && !page->pageURL().empty() && walkScreenShows("授权");
                     },
                     {}});
    steps.push_back({"settings-sina-rebound",
                     [] {
                         // Taps the link labelled 授权 in the consent page; with no page yet the
                         // action does nothing.
                         if (auto page = bindingWalkConsentPage()) (void)page->tapLinkWithText("授权");
                     },
                     [] {
                         return bindingWalkButton() == app::account::BindingCell::boundButtonTitle() &&
                                walkScreenShows(NSLocalizedString("Binding successfull"));
                     },
                     {}});
    steps.push_back({"news-share-sina-compose", [] { walkOpenTile("新闻"); }, bindingWalkComposeFromArticle, {}});
    steps.push_back({"news-share-sina-sent",
                     [] {
                         if (auto compose = walkVisible<app::weibo::WeiboShareViewController>()) compose->send();
                     },
                     [] { return walkScreenShows(NSLocalizedString("Post successfull")); },
                     {}});
    // Reached only when one presentation is left on the stack and no BIndicator overlay shows.
    steps.push_back(
        {"news-share-closed",
         walkBackToGrid,
         [] { return Automation::presentationStack().size() == 1 && !common::ext::BIndicator::currentOverlay(); },
         {}});
    return steps;
}

}  // namespace tvapp::entry
