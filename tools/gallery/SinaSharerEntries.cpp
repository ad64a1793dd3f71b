// The Sina microblog sharer's xAuth login form: user name, password and the switch that follows
// the application's account, with the caption naming the service's web domain.
#include <memory>
#include <string>

#include "platform/ui/Automation.h"
#include "platform/ui/NSIndexPath.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UITextField.h"
#include "src/sns/services/sina/ShareSinaWeibo.h"
#include "src/sns/sharing/forms/ShareActivityIndicator.h"
#include "src/sns/sharing/forms/ShareFormController.h"
#include "src/sns/sharing/forms/ShareFormFieldCell.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "tools/gallery/GalleryEntry.h"

namespace tools::gallery {

namespace {

using namespace platform::ui;

// Accepts a form shown directly or one on top of a shown navigation controller, and returns it
// only while its view is loaded and in a window.
std::shared_ptr<sns::sharing::ShareFormController> sinaGalleryShownForm() {
    auto shown = sns::sharing::ShareCenter::currentHelper()->currentView();
    auto nav = std::dynamic_pointer_cast<UINavigationController>(shown);
    auto form = std::dynamic_pointer_cast<sns::sharing::ShareFormController>(nav ? nav->topViewController() : shown);
    return form && form->isViewLoaded() && form->view()->window() ? form : nullptr;
}

}  // namespace

EntryList sinaSharerEntries(tools::fixture::FixtureBackend&) {
    // A static reference lets the capture-less set-up lambda keep the sharer it creates after the
    // lambda returns.
    static auto& sharer = galleryKeep<std::shared_ptr<sns::services::sina::ShareSinaWeibo>>();
    EntryList entries;
    entries.push_back({"sina-sharer-xauth-form",
                       [] {
                           // Each visible alert is dismissed through its cancel button and any
                           // shown screen and the progress box are hidden, so nothing covers the
                           // form.
                           for (const auto& alert : UIAlertView::visibleAlertViews())
                               alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
                           sns::sharing::ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(false);
                           sns::sharing::ShareActivityIndicator::currentIndicator()->hide();
                           sharer = std::dynamic_pointer_cast<sns::services::sina::ShareSinaWeibo>(
                               sns::sharing::Sharer::create("ShareSinaWeibo"));
                           if (!sharer) return;
                           // xAuth is switched on before authorizationFormShow, so the form it
                           // shows is the xAuth login form.
                           sharer->setXAuth(true);
                           sharer->authorizationFormShow();
                           // Types a user name into row 0; each nested guard skips the typing if
                           // there is no form or no field cell.
                           if (auto form = sinaGalleryShownForm())
                               if (auto user = std::dynamic_pointer_cast<sns::sharing::ShareFormFieldCell>(
                                       form->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0))))
                                   (void)Automation::typeText(user->textField(), "viewer");
                       },
                       [] {
                           auto form = sinaGalleryShownForm();
                           // Ready once the first section has exactly three rows.
                           return form && !form->sections().empty() && form->sections().front().rows.size() == 3;
                       }});
    return entries;
}

}  // namespace tools::gallery
