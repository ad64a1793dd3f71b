// The Renren client's dialogs over a news screen of their own window, against the fixture
// backend's stand-in for the network: the login page in the binding dialog, then (logged in
// there) the publish-photo dialog with a caption of 140 characters, and with one more (the
// counter red). The dialog stays up for the next list, which cancels it as a person would.
#include <memory>
#include <string>

#include "platform/ui/AlertWindow.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITextView.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/UIWindow.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/sns/clients/renren/Renren.h"
#include "src/sns/clients/renren/RenrenDialog.h"
#include "src/sns/clients/renren/RenrenPublishPhoto.h"
#include "tools/fixture-backend/FixtureBackend.h"
#include "tools/gallery/GalleryEntry.h"

namespace tools::gallery {

namespace {

using namespace platform::ui;
using sns::clients::renren::Renren;
using sns::clients::renren::RenrenDialogView;
using sns::clients::renren::RenrenPublishPhotoDialogModel;

// State that stays alive across the Renren entries: the window the stage builds, the root that
// presents the news screen, and whether the publish-photo dialog has been opened during the
// current run of the photo entry.
struct RenrenStage {
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIViewController> root;
    bool photoOpened = false;
};

RenrenStage& renrenStage() {
    // The reference comes from galleryKeep and is bound once, so every entry and the two exported
    // helpers see the same stage.
    static auto& stage = galleryKeep<RenrenStage>();
    return stage;
}

// A river at dusk.
UIImageRef renrenGalleryPhoto() {
    // The picture is 320 by 240: the whole frame in a warm tone, then a blue band for the lower 45
    // percent (y 132 to 240), then a round sun of 64 by 64 points at (128, 72), because the width
    // times 0.2 is used for both sides.
    const CGSize size{320, 240};
    UIGraphicsBeginImageContext(size);
    auto* ctx = UIGraphicsGetCurrentContext();
    ctx->setRGBFillColor(0.95, 0.6, 0.4, 1);
    ctx->fillRect({{0, 0}, size});
    ctx->setRGBFillColor(0.2, 0.35, 0.55, 1);
    ctx->fillRect({{0, size.height * 0.55}, {size.width, size.height * 0.45}});
    ctx->setRGBFillColor(1, 0.9, 0.5, 1);
    ctx->fillEllipseInRect({{size.width * 0.4, size.height * 0.3}, {size.width * 0.2, size.width * 0.2}});
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

// A news screen in a navigation controller over a window of its own.
void renrenGalleryStage() {
    // Panels and alerts from earlier entries are cleared first, so they are not drawn over the new
    // window.
    for (const auto& panel : AlertWindow::panels()) AlertWindow::hide(*panel);
    for (const auto& alert : UIAlertView::visibleAlertViews()) alert->dismissWithClickedButtonIndex(0, false);
    RenrenStage& stage = renrenStage();
    stage.root = UIViewController::create();
    stage.window = Automation::showRootViewController(stage.root);
    auto screen = UIViewController::create();
    screen->setTitle("新闻");
    screen->view()->setBackgroundColor(UIColor::whiteColor());
    // The navigation controller is presented without animation, so no animation is left pending
    // from building the stage.
    stage.root->presentViewController(common::ext::XUINavigationController::create(screen), false);
}

std::shared_ptr<UIWebView> renrenGalleryLoginPage() {
    auto dialog = Renren::sharedRenren()->rrDialog();
    // The web view is used only while the shared client has a dialog with a controller; otherwise
    // the result is null.
    auto page = dialog && dialog->controller() ? dialog->webView() : nullptr;
    // A page counts as shown only when it has finished loading and has HTML, so callers that get
    // null know there is nothing to read or submit yet.
    return page && !page->isLoading() && !page->pageHTML().empty() ? page : nullptr;
}

std::shared_ptr<RenrenPublishPhotoDialogModel> renrenGalleryPhotoModel() {
    // Only the first RenrenDialogView among the window's subviews is used: if its model is not a
    // publish-photo model, the result is null and no later view is tried.
    for (const auto& view : renrenStage().window->subviews())
        if (auto dialog = std::dynamic_pointer_cast<RenrenDialogView>(view))
            return std::dynamic_pointer_cast<RenrenPublishPhotoDialogModel>(dialog->dialogModel());
    return nullptr;
}

std::string renrenGalleryCaption(size_t length) {
    std::string caption;
    // Every tenth character is a full stop and the rest are the other glyph, so a length of 140
    // gives 14 full stops and 126 others; the length counts characters, not bytes.
    for (size_t i = 0; i < length; ++i) caption += i % 10 == 9 ? "。" : "景";
    return caption;
}

}  // namespace

void closeRenrenGalleryDialog() {
    // Nothing is done when no stage was ever built, so this can run before any Renren entry.
    if (!renrenStage().window) return;
    // The dialog is closed through its own cancel button, the same way a person would close it.
    if (auto model = renrenGalleryPhotoModel()) (void)Automation::tapView(model->internal()->cancelButton());
}

// True when no stage was ever built or when the window holds no publish-photo dialog.
bool renrenGalleryDialogGone() { return !renrenStage().window || !renrenGalleryPhotoModel(); }

EntryList renrenEntries(tools::fixture::FixtureBackend&) {
    EntryList entries;
    entries.push_back(
        {"renren-login-dialog",
         [] {
             renrenGalleryStage();
             // Logging out first makes the authorization show the login page instead of reusing a
             // saved session.
             Renren::sharedRenren()->logout(nullptr);
             Renren::sharedRenren()->authorizationWithPermisson({"status_update", "photo_upload"}, nullptr);
         },
         [] { return renrenGalleryLoginPage() && AnimationLog::pending().empty(); }});
    entries.push_back({"renren-publish-photo-140",
                       [] {
                           // Clearing the flag lets the check below open the photo dialog again
                           // for this run.
                           renrenStage().photoOpened = false;
                           auto page = renrenGalleryLoginPage();
                           if (!page) return;
                           const std::string html = page->pageHTML();
                           // The 8 skipped characters are `action="` itself, so the substring runs
                           // from the attribute's value to its closing quote.
                           const size_t start = html.find("action=\"") + 8;
                           std::string action = html.substr(start, html.find('"', start) - start);
                           // Escaped ampersands are turned back into plain ones, for example
                           // "a?x=1&amp;y=2" becomes "a?x=1&y=2", so the submitted action has real
                           // query separators.
                           for (size_t at; (at = action.find("&amp;")) != std::string::npos;)
                               action.replace(at, 5, "&");
                           page->submitForm(action);
                       },
                       [] {
                           RenrenStage& stage = renrenStage();
                           if (!stage.photoOpened) {
                               // The dialog is opened only once the session is valid and the login
                               // page is gone, which means the form submit has taken effect.
                               if (!Renren::sharedRenren()->isSessionValid() || renrenGalleryLoginPage()) return false;
                               // The flag is set before publishing, so later evaluations of this
                               // check only inspect the dialog and never open a second one.
                               stage.photoOpened = true;
                               Renren::sharedRenren()->publishPhotoSimplyWithImage(renrenGalleryPhoto(),
                                                                                   renrenGalleryCaption(140));
                           }
                           auto model = renrenGalleryPhotoModel();
                           const auto request = Renren::sharedRenren()->request();
                           // Ready once the dialog shows the fixture's user name, the shared
                           // request has finished, and no animation is pending.
                           return model && model->internal()->userNameLabel()->text() == "人人用户" && request &&
                                  !request->loading() && AnimationLog::pending().empty();
                       }});
    entries.push_back({"renren-publish-photo-141",
                       [] {
                           auto model = renrenGalleryPhotoModel();
                           if (!model) return;
                           auto internal = model->internal();
                           // Setting the text does not run the change handler by itself.
                           internal->captionTextView()->setText(renrenGalleryCaption(141));
                           // The handler is called as typing would call it, so the counter label
                           // is recomputed from the 141-character caption.
                           internal->textViewDidChange(*internal->captionTextView());
                       },
                       [] {
                           auto model = renrenGalleryPhotoModel();
                           return model && model->internal()->captionLimitLabel()->text() == "141/140";
                       }});
    return entries;
}

}  // namespace tools::gallery
