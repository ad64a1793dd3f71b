/*
 * Puts the shared item on the general pasteboard according to its share type, then reports the
 * send finished with "Copied!"; makeClass registers the sharer's title and types, and send does
 * all its work in one synchronous call.
 */
#include "src/sns/sharing/builtin/ShareCopy.h"

#include "platform/ui/UIPasteboard.h"

namespace sns::sharing {

std::shared_ptr<SharerClass> ShareCopy::makeClass() {
    return SimpleSharerClass::create(
        "ShareCopy", {.title = "Copy", .types = {ShareTypeURL, ShareTypeText, ShareTypeImage}, .make = [] {
                          return platform::ui::UIViewController::make<ShareCopy>();
                      }});
}

bool ShareCopy::send() {
    const auto board = platform::ui::UIPasteboard::generalPasteboard();
    // A link item with no URL, a file item and any unlisted type leave the pasteboard untouched
    // but still reach the "Copied!" finish below.
    switch (item()->shareType()) {
        case ShareTypeURL:
            if (item()->url()) board->setString(item()->url()->absoluteString());
            break;
        case ShareTypeText: board->setString(item()->text()); break;
        case ShareTypeImage: placeImageOnPasteboard(); break;
        default: break;
    }
    finishWithCompletedText("Copied!");
    return true;
}

void ShareCopy::placeImageOnPasteboard() { platform::ui::UIPasteboard::generalPasteboard()->setImage(item()->image()); }

}  // namespace sns::sharing
