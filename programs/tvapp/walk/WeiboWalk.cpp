/*
 * Builds the microblog module's walk as an ordered list of steps, each a state name, an action and
 * a reached check. Each action works on whatever screen the step before it left in front. Some
 * checks do more than read: one types the comment text and another sends the comment once the
 * account is bound, so they take effect the first time their conditions hold while the check is
 * run. The stream step is built by a helper so that the offline list can reuse it, with its state
 * name and check replaced.
 */
#include "programs/tvapp/walk/WeiboWalk.h"

#include <memory>
#include <string>

#include "platform/foundation/Log.h"
#include "platform/ui/Automation.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UITextView.h"
#include "platform/ui/UIWebView.h"
#include "programs/tvapp/walk/WalkScreens.h"
#include "src/app/weibo/WeiboCommentViewController.h"
#include "src/app/weibo/WeiboRootViewController.h"
#include "src/app/weibo/WeiboShareViewController.h"
#include "src/app/weibo/WeiboTextViewController.h"
#include "src/app/weibo/WeiboUserHeaderView.h"
#include "src/app/weibo/WeiboUserInfoViewController.h"
#include "src/common/ext/BDropMenu.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/TableView.h"
#include "src/common/http/HttpRequest.h"
#include "src/sns/clients/sina/SinaAuthorize.h"
#include "src/sns/clients/sina/SinaAuthorizeWebView.h"
#include "src/sns/clients/sina/SinaEngine.h"

namespace tvapp::entry {

namespace {

using namespace app::weibo;
using platform::ui::Automation;

// The account the walk narrows the stream to.
constexpr const char* kWeiboWalkAccount = "本台综艺";

// Returns false when no request is stored under the key or the stored one has not finished.
bool weiboWalkDone(const common::ext::XUIViewController& screen, const char* key) {
    auto request = screen.requestForKey(key);
    return request && request->isFinished();
}

// The stream counts as shown when the root is in front with this title, a non-empty record list, a
// finished feeds request and no overlay left over the rows.
bool weiboWalkStreamShown(const std::string& title) {
    auto root = walkVisible<WeiboRootViewController>();
    return root && root->title() == title && root->recordList() && !root->recordList()->empty() &&
           weiboWalkDone(*root, kWeiboFeedsRequestKey) && !common::ext::BIndicator::currentOverlay();
}

// Selects a menu item by calling the root's delegate method directly instead of tapping. Every
// item whose name matches is selected, and nothing happens when the root is not in front.
void weiboWalkPick(const std::string& name) {
    auto root = walkVisible<WeiboRootViewController>();
    if (!root) return;
    for (const auto& entry : root->topDropMenu()->items()) {
        auto item = std::dynamic_pointer_cast<common::ext::BDropMenuItem>(entry);
        if (item && item->name() == name) root->dropMenuDidSelectItem(*root->topDropMenu(), item);
    }
}

// The compose screen is looked for anywhere in the stacks, since the consent page can be presented
// over it. Each missing link in the chain from compose screen to engine, authorize, its web view
// and the inner page gives null.
std::shared_ptr<platform::ui::UIWebView> weiboWalkConsentPage() {
    auto compose = walkInNavigation<WeiboShareViewController>();
    auto authorize = compose ? compose->sinaEngine()->authorize() : nullptr;
    return authorize && authorize->webView() ? authorize->webView()->webView() : nullptr;
}

// Shared with the offline list, which copies this step and replaces its state name and its check.
RunWalk::Step weiboWalkStream() {
    return {"weibo-stream",
            [] { walkOpenTile("微博"); },
            [] {
                // A non-empty drop menu is required here, so that the next step has an account to
                // pick.
                auto root = walkVisible<WeiboRootViewController>();
                return root && !root->topDropMenu()->items().empty() &&
                       weiboWalkStreamShown(platform::ui::NSLocalizedString("All"));
            },
            {}};
}

}  // namespace

std::vector<RunWalk::Step> weiboWalkSteps() {
    std::vector<RunWalk::Step> steps;
    steps.push_back(weiboWalkStream());
    steps.push_back({"weibo-filtered",
                     [] { weiboWalkPick(kWeiboWalkAccount); },
                     [] { return weiboWalkStreamShown(kWeiboWalkAccount); },
                     {}});
    // Opens the first row of the filtered stream. The detail screen is reached once its status
    // request has finished and the status has a string "text".
    steps.push_back({"weibo-status",
                     [] {
                         if (auto root = walkVisible<WeiboRootViewController>())
                             (void)Automation::tapRow(root->tableView(), 0);
                     },
                     [] {
                         auto detail = walkVisible<WeiboTextViewController>();
                         return detail && weiboWalkDone(*detail, kWeiboStatusRequestKey) &&
                                detail->status()["text"].isString();
                     },
                     {}});
    steps.push_back({"weibo-comments",
                     [] {
                         // comment() on the detail screen opens its comments screen.
                         if (auto detail = walkVisible<WeiboTextViewController>()) detail->comment();
                     },
                     [] {
                         auto comments = walkVisible<WeiboCommentViewController>();
                         return comments && comments->comments() &&
                                weiboWalkDone(*comments, kWeiboCommentsRequestKey) &&
                                !common::ext::BIndicator::currentOverlay();
                     },
                     {}});
    steps.push_back({"weibo-profile",
                     [] {
                         // Pops the comments screen back to the detail screen, then taps the
                         // detail header to open the author's profile.
                         auto comments = walkVisible<WeiboCommentViewController>();
                         if (comments) comments->navigationController()->popViewControllerAnimated(false);
                         if (auto detail = walkVisible<WeiboTextViewController>())
                             (void)Automation::tapView(detail->header());
                     },
                     [] { return walkVisible<WeiboUserInfoViewController>() != nullptr; },
                     {}});
    steps.push_back({"weibo-compose",
                     [] {
                         // Returns early unless the profile is in front. Otherwise it pops back to
                         // the detail screen, reopens the comments and calls addComment to open
                         // the compose screen.
                         auto profile = walkVisible<WeiboUserInfoViewController>();
                         if (!profile) return;
                         profile->navigationController()->popViewControllerAnimated(false);
                         if (auto detail = walkVisible<WeiboTextViewController>()) detail->comment();
                         if (auto comments = walkVisible<WeiboCommentViewController>()) comments->addComment();
                     },
                     [] {
                         // The check types the comment itself when the field is empty, so the step
                         // is reached on a later check once the share view exists and holds text.
                         auto compose = walkVisible<WeiboShareViewController>();
                         if (!compose || !compose->shareView()) return false;
                         if (compose->shareView()->text().empty())
                             (void)Automation::typeText(compose->shareView(), "节目很精彩！");
                         return !compose->shareView()->text().empty();
                     },
                     {}});
    steps.push_back({"weibo-authorize",
                     [] {
                         // Sending without a bound account opens the provider's consent page.
                         if (auto compose = walkVisible<WeiboShareViewController>()) compose->send();
                     },
                     [] {
                         // Reached once the consent page has finished loading, has an address, and
                         // the screen shows "授权".
                         auto page = weiboWalkConsentPage();
                         return page && !page->isLoading() && !page->pageURL().empty() && walkScreenShows("授权");
                     },
                     {}});
    steps.push_back({"weibo-comment-sent",
                     [] {
                         // Taps the link on the consent page whose text is "授权".
                         if (auto page = weiboWalkConsentPage()) (void)page->tapLinkWithText("授权");
                     },
                     [] {
                         // The check sends again by itself, but only once the account is logged
                         // in, nothing is presented over the compose screen, the send item is
                         // enabled and the text view is editable. Before sending it logs the
                         // status id, which the run command looks for.
                         auto compose = walkInNavigation<WeiboShareViewController>();
                         if (compose && compose->sinaEngine()->isLoggedIn() && !compose->presentedViewController() &&
                             compose->sendItem()->isEnabled() && compose->shareView()->isEditable()) {
                             platform::logf("[walk] weibo comment on %@", compose->status()["id"]);
                             compose->send();
                         }
                         // Reached when the localised success text shows and the comments screen
                         // is back in front.
                         return walkScreenShows(platform::ui::NSLocalizedString("Post successfull")) &&
                                walkVisible<WeiboCommentViewController>() != nullptr;
                     },
                     {}});
    // A presentation stack of size 1 means only the grid remains; no overlay may be left either.
    steps.push_back(
        {"weibo-closed",
         walkBackToGrid,
         [] { return Automation::presentationStack().size() == 1 && !common::ext::BIndicator::currentOverlay(); },
         {}});
    return steps;
}

std::vector<RunWalk::Step> weiboOfflineWalkSteps() {
    std::vector<RunWalk::Step> steps;
    RunWalk::Step offline = weiboWalkStream();
    offline.state = "weibo-offline";
    // While the root is missing, the tile is tapped again, but only once no overlay is on screen,
    // and the check returns false so it runs again.
    offline.reached = [] {
        auto root = walkVisible<WeiboRootViewController>();
        // The news root's notice lies over the whole window for a moment and takes the tile's
        // tap; the tile is tapped again once it has gone.
        if (!root) {
            if (!common::ext::BIndicator::currentOverlay()) walkOpenTile("微博");
            return false;
        }
        // Offline the feeds request still has to finish; the stored records and the no-network
        // message must both be shown.
        return root->recordList() && !root->recordList()->empty() && weiboWalkDone(*root, kWeiboFeedsRequestKey) &&
               walkScreenShows(platform::ui::NSLocalizedString("There is no available network connection!"));
    };
    steps.push_back(std::move(offline));
    return steps;
}

}  // namespace tvapp::entry
