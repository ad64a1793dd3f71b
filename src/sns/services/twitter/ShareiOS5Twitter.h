#pragma once
// ShareiOS5Twitter ("Twitter", sharer id "ShareTwitter"): hands an item to the platform's tweet
// sheet, which posts with the device's own account, so it stores no credentials. A link is
// shortened first when the link-shortening service is set up and the device is online (its
// "already short" answer and a failure keep the long link; a failure also shows "Shorten URL
// Error"); otherwise the sheet comes at once with the link as it is.
//
//   share -> (link: shortenURL -> shortenURLFinished) -> show
//   show  -> a sharing screen is up: wait for "ShareHideCurrentViewFinished", then presentUI
//   presentUI -> the sheet with the picture, the link and the text (type 2) or title, trimmed
//                to what the sheet accepts (at most 140 UTF-16 units, whole characters), on
//                ShareCenter's root screen; done: finished, cancelled: cancelled; when the
//                sheet is gone, "ShareHideCurrentViewFinished" follows
// User information is not available this way (logged, nothing else). Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "src/sns/sharing/lifecycle/Sharer.h"

namespace platform::ui {
class TWTweetComposeViewController;
}

namespace sns::services::twitter {

class ShareiOS5Twitter : public sharing::Sharer {
public:
    static std::shared_ptr<sharing::SharerClass> makeClass();
    // The registered class's shareItem.
    static sharing::SharerRef shareItem(const sharing::ShareItemRef& item);

    void share() override;
    // Whether the sheet may come now: YES when there is no shortening to make, else NO while
    // it runs (startLinkShortening).
    bool shortenURL();
    // The short link, or the long one unescaped ("Shorten URL Error" when none came), then show.
    void shortenURLFinished(const std::optional<std::string>& shortLink);
    void show() override;
    void callUI();
    void presentUI();

    std::shared_ptr<platform::ui::UIViewController> currentTopViewController() const { return currentTop_; }
    // The sheet last presented (null before).
    std::shared_ptr<platform::ui::TWTweetComposeViewController> sheet() const { return sheet_; }

private:
    void sheetDidFinish(int result);

    std::shared_ptr<platform::ui::UIViewController> currentTop_;
    std::shared_ptr<platform::ui::TWTweetComposeViewController> sheet_;
    platform::NotificationCenter::Token hideObserver_;
    // Kept alive while it waits for the sharing screen to go, then for the sheet's answer.
    std::shared_ptr<ShareiOS5Twitter> waiting_;
};

}  // namespace sns::services::twitter
