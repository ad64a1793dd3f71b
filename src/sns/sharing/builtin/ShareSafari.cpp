/*
 * Opens a link item's address in the system browser when its scheme is http or https and reports
 * the send finished; any other address, or none, reports a failure with a localized framework
 * error.
 */
#include "src/sns/sharing/builtin/ShareSafari.h"

#include "platform/ui/UIApplication.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::sharing {

std::shared_ptr<SharerClass> ShareSafari::makeClass() {
    return SimpleSharerClass::create("ShareSafari", {.title = "Open in Safari", .types = {ShareTypeURL}, .make = [] {
                                                         return platform::ui::UIViewController::make<ShareSafari>();
                                                     }});
}

bool ShareSafari::send() {
    // Keeps this sharer alive through the failure or finish report that follows.
    const auto keep = selfAs<ShareSafari>();
    setQuiet(true);
    const std::optional<platform::net::Url>& url = item()->url();
    // A missing URL gives an empty scheme, which fails the check, so url is dereferenced below
    // only when present; the lowercase form lets "HTTPS" pass.
    const std::string scheme = url ? url->schemeLower() : std::string();
    if (scheme != "http" && scheme != "https") {
        sendDidFailWithError(ShareCenter::error(ShareLocalizedFormat("Only web addresses can be opened")));
        return true;
    }
    (void)platform::ui::UIApplication::sharedApplication()->openURL(url->absoluteString());
    sendDidFinish();
    return true;
}

}  // namespace sns::sharing
