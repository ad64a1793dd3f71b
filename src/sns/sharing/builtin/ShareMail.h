#pragma once
// ShareMail ("Email"): the item in the mail composer, as an HTML body (text, link and a file's
// "Attached:" line, each escaped, "<br/><br/>" between them, the signature when configured),
// with a file or an image ("Image.jpg" at the "jpgQuality" custom value) attached. The body
// built is kept as the "body" custom value, so a second mail of the item reuses it. The sharer
// keeps itself alive from presenting the composer until its result.
#include <memory>
#include <string>

#include "platform/ui/MFMailComposeViewController.h"
#include "src/sns/sharing/builtin/SimpleSharer.h"

namespace sns::sharing {

class ShareMail : public SimpleSharer, public platform::ui::MFMailComposeViewControllerDelegate {
public:
    static std::shared_ptr<SharerClass> makeClass();

    bool send() override;
    bool sendMail();
    // Cancelled: sendDidCancel; saved or sent: sendDidFinish; failed: sendDidFailWithError
    // with no error. The composer goes first, the hold on this sharer last.
    void mailComposeControllerDidFinishWithResult(platform::ui::MFMailComposeViewController& controller,
                                                  platform::ui::MFMailComposeResult result,
                                                  const platform::ErrorRef& error) override;

    // The "body" custom value, else the body built from the item (and kept as "body").
    std::string mailBody();

private:
    void attachItem(platform::ui::MFMailComposeViewController& composer) const;

    std::shared_ptr<ShareMail> selfHold_;
};

}  // namespace sns::sharing
