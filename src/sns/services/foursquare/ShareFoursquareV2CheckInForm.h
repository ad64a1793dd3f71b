#pragma once
// ShareFoursquareV2CheckInForm: the check-in message's editor, the sharers' large text form
// whose send button reads "Check In" (done style); it saves the form as Send does.
#include <memory>

#include "src/sns/sharing/forms/ShareFormControllerLargeTextField.h"

namespace sns::services::foursquare {

class ShareFoursquareV2CheckInForm : public sharing::ShareCustomFormControllerLargeTextField {
public:
    static std::shared_ptr<ShareFoursquareV2CheckInForm> create(const platform::ObjectRef& delegate);

    std::string sendButtonTitle() const override;
    void viewWillAppear(bool animated) override;
    std::string className() const override { return "ShareFoursquareV2CheckInForm"; }
};

}  // namespace sns::services::foursquare
