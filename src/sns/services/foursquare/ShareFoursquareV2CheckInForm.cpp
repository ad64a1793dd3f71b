#include "src/sns/services/foursquare/ShareFoursquareV2CheckInForm.h"

#include "platform/ui/UIBarButtonItem.h"
#include "src/sns/sharing/ShareFunctions.h"

namespace sns::services::foursquare {

std::shared_ptr<ShareFoursquareV2CheckInForm> ShareFoursquareV2CheckInForm::create(
    const platform::ObjectRef& delegate) {
    auto form = platform::ui::UIViewController::make<ShareFoursquareV2CheckInForm>();
    form->setDelegate(delegate);
    return form;
}

void ShareFoursquareV2CheckInForm::setupBarButtonItems() {
    ShareCustomFormControllerLargeTextField::setupBarButtonItems();
    if (!sendButton()) return;
    sendButton()->setTitle(sharing::ShareLocalizedFormat("Check In"));
    sendButton()->setStyle(platform::ui::UIBarButtonItemStyleDone);
}

}  // namespace sns::services::foursquare
