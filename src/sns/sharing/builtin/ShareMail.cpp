/*
 * Sends the shared item through the mail composer. send validates the item; sendMail creates the
 * composer, attaches a file or image, takes the subject from the title and the HTML body from
 * mailBody, and presents it through the current helper. From presentation until the delegate
 * callback the sharer holds itself in selfHold_. The callback then releases that hold, hides the
 * composer and reports cancel, finish or failure.
 */
#include "src/sns/sharing/builtin/ShareMail.h"

#include <cstdlib>

#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "src/common/utils/HtmlEscape.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/oauth/StringAdditions.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::sharing {

using namespace platform::ui;
using common::utils::htmlEscape;

namespace {

constexpr const char* kShareMailBodyKey = "body";
constexpr const char* kShareMailSeparator = "<br/><br/>";

// "a" and "b" with the separator between them when both are there.
std::string shareMailJoin(const std::string& a, const std::string& b) {
    // Example: ("Hi", "") gives "Hi"; ("", "x") gives "x"; ("Hi", "x") gives "Hi<br/><br/>x".
    if (a.empty()) return b;
    return b.empty() ? a : a + kShareMailSeparator + b;
}

// The link as a person reads it: escapes decoded once (kept as written when they do not decode).
std::string shareMailReadableLink(const platform::net::Url& url) {
    // When decoding gives no value, the raw absolute string is used instead.
    return oauth::URLDecodedString(url.absoluteString()).value_or(url.absoluteString());
}

// Reads the "jpgQuality" custom value as a number and uses 1.0 when it is absent. Example: "0.7"
// gives 0.7; for "abc", strtod reads nothing, so end stays at the start and the result is 1.0.
double shareMailJpegQuality(const ShareItem& item) {
    const std::optional<std::string> quality = item.customValueForKey("jpgQuality");
    if (!quality) return 1.0;
    char* end = nullptr;
    const double value = std::strtod(quality->c_str(), &end);
    return end != quality->c_str() ? value : 1.0;
}

}  // namespace

std::shared_ptr<SharerClass> ShareMail::makeClass() {
    return SimpleSharerClass::create("ShareMail",
                                     {.title = "Email",
                                      .types = {ShareTypeURL, ShareTypeText, ShareTypeImage, ShareTypeFile},
                                      .canShare = [] { return MFMailComposeViewController::canSendMail(); },
                                      .make = [] { return UIViewController::make<ShareMail>(); }});
}

bool ShareMail::send() {
    setQuiet(true);
    if (!validateItem()) return false;
    return sendMail();
}

bool ShareMail::sendMail() {
    auto composer = MFMailComposeViewController::create();
    // When no composer can be created, the helper's current view controller is hidden and true is
    // returned; no finish, cancel or failure is reported from this path.
    if (!composer) {
        ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(true);
        return true;
    }
    // The same pointer serves as the composer's delegate and keeps this sharer alive; the result
    // callback moves it out.
    selfHold_ = selfAs<ShareMail>();
    composer->setMailComposeDelegate(selfHold_);
    composer->navigationBar()->setTintColor(setting(kBarTintForViewKey, composer).as<UIColor>());
    attachItem(*composer);
    composer->setSubject(item()->title().value_or(""));
    composer->setMessageBody(mailBody(), true);
    ShareCenter::currentHelper()->showViewController(composer);
    return true;
}

std::string ShareMail::mailBody() {
    // A body built earlier for this item is returned unchanged, so a later change to the signature
    // setting does not affect a second mail of it.
    if (std::optional<std::string> stored = item()->customValueForKey(kShareMailBodyKey)) return *stored;
    const ShareItem& shared = *item();
    std::string body = htmlEscape(shared.text().value_or(""));
    // The text and the link are each HTML-escaped before joining because the body is set with the
    // HTML flag below.
    if (shared.url()) body = shareMailJoin(body, htmlEscape(shareMailReadableLink(*shared.url())));
    if (shared.shareType() == ShareTypeFile) {
        // The file's line uses the title, else the filename, else an empty name.
        const std::string name = shared.title().value_or(shared.filename().value_or(""));
        body = shareMailJoin(body, ShareLocalizedFormat("Attached: %@", {platform::Value(htmlEscape(name))}));
    }
    // The signature is appended after a separator even when the body so far is empty.
    if (settingFlag("sharedWithSignature"))
        body += kShareMailSeparator + ShareLocalizedFormat("Sent from %@", {setting("appName")});
    item()->setCustomValue(body, kShareMailBodyKey);
    return body;
}

void ShareMail::attachItem(MFMailComposeViewController& composer) const {
    const ShareItem& shared = *item();
    // Only a file item that has data, or an image item that has an image, gets an attachment; the
    // image is JPEG-encoded at the item's quality.
    if (shared.shareType() == ShareTypeFile && shared.data())
        composer.addAttachmentData(*shared.data(), shared.mimeType().value_or(""), shared.filename().value_or(""));
    else if (shared.shareType() == ShareTypeImage && shared.image())
        composer.addAttachmentData(UIImageJPEGRepresentation(shared.image(), shareMailJpegQuality(shared)),
                                   "image/jpeg", "Image.jpg");
}

void ShareMail::mailComposeControllerDidFinishWithResult(MFMailComposeViewController&, MFMailComposeResult result,
                                                         const platform::ErrorRef&) {
    // Moving the hold into a local clears the member but keeps this sharer alive until the
    // callback returns.
    const std::shared_ptr<ShareMail> keep = std::move(selfHold_);
    ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(true);
    // A saved draft counts as finished. Any other result is a failure with a null error; the
    // composer's error argument is not used.
    switch (result) {
        case MFMailComposeResultCancelled: sendDidCancel(); break;
        case MFMailComposeResultSaved:
        case MFMailComposeResultSent: sendDidFinish(); break;
        default: sendDidFailWithError(nullptr); break;
    }
}

}  // namespace sns::sharing
