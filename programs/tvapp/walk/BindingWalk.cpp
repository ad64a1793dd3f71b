#include "programs/tvapp/walk/BindingWalk.h"

#include <memory>
#include <string>

#include "platform/ui/Automation.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/NSIndexPath.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIWebView.h"
#include "programs/tvapp/walk/NewsWalk.h"
#include "programs/tvapp/walk/WalkScreens.h"
#include "src/app/account/BindingCell.h"
#include "src/app/account/SettingRootViewController.h"
#include "src/app/core/SinaAppCredentials.h"
#include "src/app/home/RootViewController.h"
#include "src/app/weibo/WeiboShareViewController.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/TableView.h"
#include "src/sns/clients/sina/SinaAuthorize.h"
#include "src/sns/clients/sina/SinaAuthorizeWebView.h"
#include "src/sns/clients/sina/SinaEngine.h"

namespace tvapp::entry {

namespace {

using platform::ui::Automation;

// The settings screen's microblog row, wherever it is in the stacks.
std::shared_ptr<app::account::BindingCell> bindingWalkSinaRow() {
    auto settings = walkInNavigation<app::account::SettingRootViewController>();
    if (!settings || !settings->isViewLoaded()) return nullptr;
    return std::dynamic_pointer_cast<app::account::BindingCell>(
        settings->tableView()->cellForRowAtIndexPath(platform::ui::NSIndexPath::indexPathForRow(0, 1)));
}

std::string bindingWalkButton() {
    auto row = bindingWalkSinaRow();
    auto button = row ? std::dynamic_pointer_cast<platform::ui::UIButton>(row->accessoryView()) : nullptr;
    return button ? button->titleForState(platform::ui::UIControlStateNormal).value_or("") : std::string();
}

void bindingWalkTapButton() {
    if (auto row = bindingWalkSinaRow()) (void)Automation::tapView(row->accessoryView());
}

std::shared_ptr<platform::ui::UIWebView> bindingWalkConsentPage() {
    auto row = bindingWalkSinaRow();
    auto authorize = row ? row->sinaEngine()->authorize() : nullptr;
    return authorize && authorize->webView() ? authorize->webView()->webView() : nullptr;
}

// The news list, then its first article, then the article's "Share to sina", each once the
// screen before has loaded; reached when the compose screen shows the article's share text.
bool bindingWalkComposeFromArticle() {
    if (auto compose = walkVisible<app::weibo::WeiboShareViewController>())
        return compose->shareView() && !compose->shareView()->text().empty();
    (void)newsWalkShareFromFirstArticle(platform::ui::NSLocalizedString("Share to sina"));
    return false;
}

}  // namespace

std::vector<RunWalk::Step> bindingWalkSteps() {
    using platform::ui::NSLocalizedString;
    std::vector<RunWalk::Step> steps;
    steps.push_back({"settings-sina-bound",
                     [] {
                         walkBackToGrid();
                         if (auto home = walkHome()) home->tapSettingButton();
                     },
                     [] { return bindingWalkButton() == NSLocalizedString("Logout"); },
                     {}});
    steps.push_back({"settings-sina-unbound",
                     bindingWalkTapButton,
                     [] {
                         return bindingWalkButton() == NSLocalizedString("Binding") &&
                                walkScreenShows(NSLocalizedString("Logout success")) &&
                                !app::core::SinaStoredAccessToken();
                     },
                     {}});
    steps.push_back({"settings-sina-consent",
                     bindingWalkTapButton,
                     [] {
                         auto page = bindingWalkConsentPage();
                         return page && !page->isLoading() && !page->pageURL().empty() && walkScreenShows("授权");
                     },
                     {}});
    steps.push_back({"settings-sina-rebound",
                     [] {
                         if (auto page = bindingWalkConsentPage()) (void)page->tapLinkWithText("授权");
                     },
                     [] {
                         return bindingWalkButton() == NSLocalizedString("Logout") &&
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
    steps.push_back(
        {"news-share-closed",
         walkBackToGrid,
         [] { return Automation::presentationStack().size() == 1 && !common::ext::BIndicator::currentOverlay(); },
         {}});
    return steps;
}

}  // namespace tvapp::entry
