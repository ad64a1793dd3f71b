/*
 * Builds the Renren steps, driving the network's login dialog from the settings row at index 2 and
 * the share form from the news module. The share step keeps its progress in one static
 * RenrenWalkShare. The step's action resets it and registers an observer for the sharer's finish
 * notification. renrenWalkShareFromArticle then reads and updates it on each poll, moving from
 * choosing the share button to saving the form to waiting for the finish and the progress box. The
 * login page is found through the shared Renren object's dialog, not through the settings row.
 */
#include "programs/tvapp/walk/RenrenWalk.h"

#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Automation.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIWebView.h"
#include "programs/tvapp/walk/NewsWalk.h"
#include "programs/tvapp/walk/WalkScreens.h"
#include "src/app/account/BindingCell.h"
#include "src/common/ext/BIndicator.h"
#include "src/sns/clients/renren/Renren.h"
#include "src/sns/clients/renren/RenrenDialog.h"
#include "src/sns/sharing/forms/ShareFormControllerLargeTextField.h"
#include "src/sns/sharing/lifecycle/Sharer.h"

namespace tvapp::entry {

namespace {

using platform::ui::Automation;
using sns::clients::renren::Renren;

constexpr int kRenrenWalkRow = 2;  // the settings screen's 人人网 row (account type 2)

std::shared_ptr<app::account::BindingCell> renrenWalkRow() { return walkBindingRow(kRenrenWalkRow); }

std::string renrenWalkButton() { return walkBindingButton(kRenrenWalkRow); }

// The login dialog's page once it has loaded.
std::shared_ptr<platform::ui::UIWebView> renrenWalkLoginPage() {
    auto dialog = Renren::sharedRenren()->rrDialog();
    auto page = dialog && dialog->controller() ? dialog->webView() : nullptr;
    // A page still loading or with empty HTML counts as absent, so callers wait instead of reading
    // a half-loaded page.
    return page && !page->isLoading() && !page->pageHTML().empty() ? page : nullptr;
}

// The row's button, tapped once the row shows `title`.
bool renrenWalkTapRowShowing(const std::string& title) {
    // While the row shows another title, returns false without tapping; true means the tap was
    // made.
    if (renrenWalkButton() != title) return false;
    if (auto row = renrenWalkRow()) (void)Automation::tapView(row->accessoryView());
    return true;
}

// The page's form address, as the page writes it.
std::string renrenWalkFormAction(const std::string& html) {
    const std::string marker = "action=\"";
    const size_t start = html.find(marker);
    // A page with no action attribute gives an empty address.
    if (start == std::string::npos) return {};
    const size_t from = start + marker.size();
    // Takes the text up to the next quote; with no closing quote it takes the rest of the page.
    std::string action = html.substr(from, html.find('"', from) - from);
    // Turns each escaped ampersand back into one, so a=1&amp;b=2 becomes a=1&b=2.
    for (size_t at; (at = action.find("&amp;")) != std::string::npos;) action.replace(at, 5, "&");
    return action;
}

// Whether the article's "Share to Renren" was chosen (the form then takes a moment to come up)
// and the form sent, in this step.
struct RenrenWalkShare {
    bool chosen = false;
    bool sent = false;
    bool finished = false;  // the sharer reported the status sent
    // The observer registration for kShareSendDidFinish; it is replaced when the step's action
    // resets the struct.
    platform::NotificationCenter::Token finishedToken;
};

RenrenWalkShare& renrenWalkShare() {
    // A function-local static, so the observer's lambda and the step predicates reach the same
    // instance without captures.
    static RenrenWalkShare share;
    return share;
}

// The news list, its first article, its "Share to Renren", then the form's send; reached when
// the sharer reports the status sent and the progress box confirms it.
bool renrenWalkShareFromArticle() {
    RenrenWalkShare& share = renrenWalkShare();
    // After the save, both the notification and the progress box's Saved! are required.
    if (share.sent) return share.finished && walkShareBoxConfirms("Saved!");
    if (auto form = walkInNavigation<sns::sharing::ShareFormControllerLargeTextField>()) {
        // Saves only once the form's view is in a window; before that, each poll waits.
        if (form->isViewLoaded() && form->view()->window()) {
            form->save();
            share.sent = true;
        }
        return false;
    }
    // chosen stays true after the tap, so the share sheet is not opened again while the form is
    // coming up.
    if (!share.chosen) share.chosen = newsWalkShareFromFirstArticle(platform::ui::NSLocalizedString("Share to Renren"));
    return false;
}

}  // namespace

std::vector<RunWalk::Step> renrenWalkSteps() {
    using platform::ui::NSLocalizedString;
    std::vector<RunWalk::Step> steps;
    steps.push_back({"settings-renren-dialog",
                     walkOpenSettings,
                     [] {
                         // Once the dialog's page is in, the step passes only if the page contains
                         // 登录人人网. Until then, the Binding button is tapped on each poll while the
                         // row still shows it.
                         if (auto page = renrenWalkLoginPage())
                             return page->pageHTML().find("登录人人网") != std::string::npos;
                         (void)renrenWalkTapRowShowing(NSLocalizedString("Binding"));
                         return false;
                     },
                     {}});
    steps.push_back({"settings-renren-bound",
                     [] {
                         if (auto page = renrenWalkLoginPage())
                             page->submitForm(renrenWalkFormAction(page->pageHTML()));
                     },
                     [] {
                         return renrenWalkButton() == app::account::BindingCell::boundButtonTitle() &&
                                walkScreenShows(NSLocalizedString("Binding successfull"));
                     },
                     {}});
    steps.push_back({"news-share-renren-sent",
                     [] {
                         RenrenWalkShare& share = renrenWalkShare();
                         // Clears all flags and drops any earlier observer token before a new one
                         // is registered.
                         share = {};
                         share.finishedToken = platform::NotificationCenter::defaultCenter().addObserver(
                             sns::sharing::kShareSendDidFinish, nullptr,
                             [](const platform::Notification&) { renrenWalkShare().finished = true; });
                         walkOpenTile("新闻");
                     },
                     renrenWalkShareFromArticle,
                     {}});
    steps.push_back({"settings-renren-unbound",
                     walkOpenSettings,
                     [] {
                         // A row still showing the bound title is tapped and the step waits. Later
                         // polls check for the Binding label and an invalid session.
                         if (renrenWalkTapRowShowing(app::account::BindingCell::boundButtonTitle())) return false;
                         return renrenWalkButton() == NSLocalizedString("Binding") &&
                                !Renren::sharedRenren()->isSessionValid();
                     },
                     {}});
    steps.push_back(
        {"settings-renren-closed",
         walkBackToGrid,
         [] { return Automation::presentationStack().size() == 1 && !common::ext::BIndicator::currentOverlay(); },
         {}});
    return steps;
}

}  // namespace tvapp::entry
