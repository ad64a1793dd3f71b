#pragma once
// ShareTextMessage ("SMS"): the item in the message composer: the "body" custom value, else the
// text and the link's readable address with "<br/><br/>" between them, as they stand (a text
// message is not markup), kept as "body". The sharer keeps itself alive from presenting the
// composer until its result.
#include <memory>
#include <string>

#include "platform/ui/MFMessageComposeViewController.h"
#include "src/sns/sharing/builtin/SimpleSharer.h"

namespace sns::sharing {

class ShareTextMessage : public SimpleSharer, public platform::ui::MFMessageComposeViewControllerDelegate {
public:
    static std::shared_ptr<SharerClass> makeClass();

    bool send() override;
    bool sendText();
    // 0 sendDidCancel, 1 sendDidFinish, 2 sendDidFailWithError with no error; then the
    // composer goes and the hold on this sharer ends.
    void messageComposeViewControllerDidFinishWithResult(platform::ui::MFMessageComposeViewController& controller,
                                                         platform::ui::MessageComposeResult result) override;

private:
    std::string messageBody();

    std::shared_ptr<ShareTextMessage> selfHold_;
};

}  // namespace sns::sharing
