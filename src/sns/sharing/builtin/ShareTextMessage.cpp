/*
 * Sends the shared item through the message composer. send validates the item; sendText creates
 * the composer, holds this sharer in selfHold_ as its delegate, sets the body and presents it. The
 * result callback reports cancel, finish or failure, releases the hold and then hides the
 * composer.
 */
#include "src/sns/sharing/builtin/ShareTextMessage.h"

#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/oauth/StringAdditions.h"

namespace sns::sharing {

using namespace platform::ui;

std::shared_ptr<SharerClass> ShareTextMessage::makeClass() {
    return SimpleSharerClass::create("ShareTextMessage",
                                     {.title = "SMS",
                                      .types = {ShareTypeURL, ShareTypeText},
                                      .canShare = [] { return MFMessageComposeViewController::canSendText(); },
                                      .make = [] { return UIViewController::make<ShareTextMessage>(); }});
}

bool ShareTextMessage::send() {
    setQuiet(true);
    if (!validateItem()) return false;
    return sendText();
}

bool ShareTextMessage::sendText() {
    auto composer = MFMessageComposeViewController::create();
    // This hold is both the composer's delegate and what keeps the sharer alive until the result
    // arrives.
    selfHold_ = selfAs<ShareTextMessage>();
    composer->setMessageComposeDelegate(selfHold_);
    composer->setBody(messageBody());
    ShareCenter::currentHelper()->showViewController(composer);
    return true;
}

std::string ShareTextMessage::messageBody() {
    // The item's "body" key is the same one ShareMail stores its body under, so a body built by
    // either sharer is reused by the other for the same item.
    if (std::optional<std::string> stored = item()->customValueForKey("body")) return *stored;
    std::string body = item()->text().value_or("");
    if (const auto& url = item()->url()) {
        // The link's escapes are decoded once, and the raw address is kept when decoding gives no
        // value.
        const std::string link = oauth::URLDecodedString(url->absoluteString()).value_or(url->absoluteString());
        // Example: text "Hi" with a link gives "Hi<br/><br/>" and the link; an empty text gives
        // the link alone.
        body = body.empty() ? link : body + "<br/><br/>" + link;
    }
    item()->setCustomValue(body, "body");
    return body;
}

void ShareTextMessage::messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController&,
                                                                       MessageComposeResult result) {
    // Moving the hold into a local clears the member but keeps this sharer alive through the
    // reports and the hide.
    const std::shared_ptr<ShareTextMessage> keep = std::move(selfHold_);
    switch (result) {
        case MessageComposeResultCancelled: sendDidCancel(); break;
        case MessageComposeResultSent: sendDidFinish(); break;
        default: sendDidFailWithError(nullptr); break;
    }
    // The composer is hidden after the report here, whereas ShareMail hides it first.
    ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(true);
}

}  // namespace sns::sharing
