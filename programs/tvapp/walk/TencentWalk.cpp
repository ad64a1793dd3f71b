/*
 * Drives Tencent microblog binding, sharing and unbinding through the settings row, the sharer's
 * pages and the news share form. One static state shared by all five steps records whether a tap
 * was made and whether a send finished. Step actions reset that state. The reached checks, which
 * are polled again and again, do the tapping, so a tap waits until its button or screen is ready.
 * Sending registers a notification observer that sets the sent flag only for this sharer.
 */
#include "programs/tvapp/walk/TencentWalk.h"

#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Automation.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UITextView.h"
#include "platform/ui/UIWebView.h"
#include "programs/tvapp/walk/NewsWalk.h"
#include "programs/tvapp/walk/WalkScreens.h"
#include "src/app/account/BindingCell.h"
#include "src/sns/services/tencent/TencentOAuthView.h"
#include "src/sns/sharing/forms/ShareFormControllerLargeTextField.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/Sharer.h"

namespace tvapp::entry {

namespace {

using platform::ui::Automation;
using platform::ui::NSLocalizedString;

constexpr int kTencentWalkRow = 1;  // the settings screen's other platforms: Sina, Tencent, Renren

// What the steps did once, so a check polled again does not tap again.
struct TencentWalkState {
    // Reset by the actions of the settings steps and the news share step. The first tap sets it,
    // so later polls do not tap again.
    bool tapped = false;
    bool sent = false;
    // Holds the observer registration from the latest send.
    platform::NotificationCenter::Token finished;
};

TencentWalkState& tencentWalkState() {
    static TencentWalkState state;
    return state;
}

std::shared_ptr<app::account::BindingCell> tencentWalkRow() { return walkBindingRow(kTencentWalkRow); }

std::string tencentWalkButton() { return walkBindingButton(kTencentWalkRow); }

// Taps the row's button once it reads `title`, once per step.
void tencentWalkTapOnce(const std::string& title) {
    auto& state = tencentWalkState();
    // Skips while the button is missing or shows another title, for example before the settings
    // table loads, so the tap waits for the right row state.
    if (state.tapped || tencentWalkButton() != title) return;
    state.tapped = true;
    (void)Automation::tapView(tencentWalkRow()->accessoryView());
}

void tencentWalkOpenSettings() {
    // Cleared before settings open, so the next check can tap again.
    tencentWalkState().tapped = false;
    walkOpenSettings();
}

std::shared_ptr<sns::services::tencent::TencentOAuthView> tencentWalkPage() {
    // The sharer may show the page directly or inside a navigation controller. Both cases resolve
    // to the page, or to null.
    auto shown = sns::sharing::ShareCenter::currentHelper()->currentView();
    auto nav = std::dynamic_pointer_cast<platform::ui::UINavigationController>(shown);
    return std::dynamic_pointer_cast<sns::services::tencent::TencentOAuthView>(nav ? nav->topViewController() : shown);
}

bool tencentWalkAuthorised() {
    // A newly created sharer is asked on each poll, so unbinding counts only once the stored
    // authorisation is gone.
    auto sharer = sns::sharing::Sharer::create("ShareTencentWeibo");
    return sharer && sharer->isAuthorized();
}

std::shared_ptr<sns::sharing::ShareFormControllerLargeTextField> tencentWalkForm() {
    return walkVisible<sns::sharing::ShareFormControllerLargeTextField>();
}

// The news list, its first article, then the article's "Share to QQ", each once the screen
// before has loaded; reached when the form shows the article's share text.
bool tencentWalkFormFromArticle() {
    if (auto form = tencentWalkForm()) return form->textView() && !form->textView()->text().empty();
    // The form comes only once the link is shortened: the button is tapped once.
    auto& state = tencentWalkState();
    // tapped takes the helper's result, so the share is tried again on each poll until the helper
    // reports a tap.
    if (!state.tapped) state.tapped = newsWalkShareFromFirstArticle(NSLocalizedString("Share to QQ"));
    return false;
}

void tencentWalkSend() {
    auto& state = tencentWalkState();
    // Cleared before saving, so only a finish notification that comes after this send counts.
    state.sent = false;
    state.finished = platform::NotificationCenter::defaultCenter().addObserver(
        sns::sharing::kShareSendDidFinish, nullptr, [](const platform::Notification& n) {
            // Any sharer can post the finish notification; only the Tencent sharer's id sets the
            // flag.
            if (auto* sharer = dynamic_cast<sns::sharing::Sharer*>(n.object.get()))
                if (sharer->sharerId() == "ShareTencentWeibo") tencentWalkState().sent = true;
        });
    if (auto form = tencentWalkForm()) form->save();
}

}  // namespace

std::vector<RunWalk::Step> tencentWalkSteps() {
    std::vector<RunWalk::Step> steps;
    steps.push_back({"settings-tencent-authorise",
                     tencentWalkOpenSettings,
                     [] {
                         // The binding button is tapped from the check once it reads "Binding".
                         // The step is reached when the authorise page has loaded and "授权" is on
                         // screen.
                         tencentWalkTapOnce(NSLocalizedString("Binding"));
                         auto page = tencentWalkPage();
                         return page && !page->webView()->isLoading() && walkScreenShows("授权");
                     },
                     {}});
    steps.push_back({"settings-tencent-bound",
                     [] {
                         // Taps the authorise link in the loaded page. To be reached, the row must
                         // show its bound title and the success text must be on screen.
                         if (auto page = tencentWalkPage()) (void)page->webView()->tapLinkWithText("授权");
                     },
                     [] {
                         return tencentWalkButton() == app::account::BindingCell::boundButtonTitle() &&
                                walkScreenShows(NSLocalizedString("Binding successfull"));
                     },
                     {}});
    steps.push_back({"news-share-tencent-form",
                     [] {
                         // Reset so tencentWalkFormFromArticle taps the share once for this step.
                         tencentWalkState().tapped = false;
                         walkOpenTile("新闻");
                     },
                     tencentWalkFormFromArticle,
                     {}});
    // Sent, and the progress box confirms it.
    steps.push_back({"news-share-tencent-sent",
                     tencentWalkSend,
                     [] { return tencentWalkState().sent && walkShareBoxConfirms("Saved!"); },
                     {}});
    steps.push_back({"settings-tencent-unbound",
                     tencentWalkOpenSettings,
                     [] {
                         tencentWalkTapOnce(app::account::BindingCell::boundButtonTitle());
                         // Requiring tapped stops a row that already read "Binding", with no
                         // logout tap made, from passing at once.
                         return tencentWalkState().tapped && tencentWalkButton() == NSLocalizedString("Binding") &&
                                !tencentWalkAuthorised();
                     },
                     {}});
    return steps;
}

}  // namespace tvapp::entry
