/*
 * Builds the check-in message form. create attaches the delegate that receives its send, the send
 * button is titled Check In, and each time the view appears the button is restyled as done.
 */
#include "src/sns/services/foursquare/ShareFoursquareV2CheckInForm.h"

#include "platform/ui/UIBarButtonItem.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services::foursquare {

std::shared_ptr<ShareFoursquareV2CheckInForm> ShareFoursquareV2CheckInForm::create(
    const platform::ObjectRef& delegate) {
    auto form = platform::ui::UIViewController::make<ShareFoursquareV2CheckInForm>();
    form->setDelegate(delegate);
    return form;
}

std::string ShareFoursquareV2CheckInForm::sendButtonTitle() const { return sharing::ShareLocalizedFormat("Check In"); }

void ShareFoursquareV2CheckInForm::viewWillAppear(bool animated) {
    ShareCustomFormControllerLargeTextField::viewWillAppear(animated);
    // The style is set only when a send button exists.
    if (sendButton()) sendButton()->setStyle(platform::ui::UIBarButtonItemStyleDone);
}

}  // namespace sns::services::foursquare
