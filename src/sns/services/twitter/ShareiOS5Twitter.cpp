/*
 * Shares an item through the platform's tweet sheet. share may shorten the link first, show waits
 * until any sharing screen is gone, and presentUI fills in the sheet and presents it. While the
 * sharer waits for the hide notification or for the sheet's answer, waiting_ keeps it alive, and
 * the callbacks it registers hold it only weakly. Dismissing the sheet posts the same hide
 * notification that show listens for, so one sheet closing lets a waiting sharer present its own.
 */
#include "src/sns/services/twitter/ShareiOS5Twitter.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/TWTweetComposeViewController.h"
#include "src/sns/services/microblog/LinkShortening.h"
#include "src/sns/services/microblog/MicroblogSharer.h"
#include "src/sns/services/microblog/MicroblogShortener.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/SharerTraits.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"
#include "src/sns/sharing/plumbing/ShareRequest.h"

namespace sns::services::twitter {

namespace {

constexpr size_t kSheetTextLimit = 140;

const BitlyShortener& sheetShortener() {
    static const BitlyShortener kBitly;
    return kBitly;
}

}  // namespace

std::shared_ptr<sharing::SharerClass> ShareiOS5Twitter::makeClass() {
    return sharing::DescribedSharerClass<sharing::SharerClass>::create(
        {.name = "ShareiOS5Twitter", .title = "Twitter", .id = "ShareTwitter", .make = [] {
             return platform::ui::UIViewController::make<ShareiOS5Twitter>();
         }});
}

sharing::SharerRef ShareiOS5Twitter::shareItem(const sharing::ShareItemRef& item) {
    // Looks up the class registered under this name, and answers null when there is none.
    const auto sharerClass = sharing::SharerClass::named("ShareiOS5Twitter");
    return sharerClass ? sharerClass->shareItem(item) : nullptr;
}

void ShareiOS5Twitter::share() {
    // With a link, show runs here only when shortening was skipped; otherwise shortenURLFinished
    // calls it later.
    if (!item()->url() || shortenURL()) show();
}

bool ShareiOS5Twitter::shortenURL() {
    return startLinkShortening(*this, sheetShortener(), &ShareiOS5Twitter::shortenURLFinished) ==
           LinkShortening::Skipped;
}

void ShareiOS5Twitter::shortenURLFinished(const std::optional<std::string>& shortLink) {
    // A failed shortening only shows an alert and the share still goes on. An address that does
    // not parse leaves the item's URL as it was.
    if (!shortLink) MicroblogSharer::alertShortenURLError();
    if (auto url = platform::net::Url::parse(BitlyShortener::linkToPost(shortLink, item()->url())))
        item()->setURL(std::move(url));
    show();
}

void ShareiOS5Twitter::show() {
    if (!sharing::ShareCenter::currentHelper()->currentView()) {
        presentUI();
        return;
    }
    // The observer holds the sharer weakly, so waiting_ is what keeps it alive until the
    // notification arrives.
    waiting_ = selfAs<ShareiOS5Twitter>();
    std::weak_ptr<ShareiOS5Twitter> weak = waiting_;
    hideObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        sharing::kShareHideCurrentViewFinished, nullptr, [weak](const platform::Notification&) {
            if (auto sharer = weak.lock()) sharer->callUI();
        });
}

void ShareiOS5Twitter::callUI() {
    // The observer is removed first so that a later hide notification cannot present a second
    // sheet.
    hideObserver_.remove();
    presentUI();
}

void ShareiOS5Twitter::presentUI() {
    const auto& shared = item();
    if (shared->shareType() == sharing::ShareTypeUserInfo) {
        platform::log(
            "User info not possible to download on iOS5+. You can get Twitter enabled user info from Accounts "
            "framework");
        waiting_.reset();
        return;
    }
    sheet_ = platform::ui::TWTweetComposeViewController::create();
    if (shared->image()) (void)sheet_->addImage(shared->image());
    if (shared->url()) (void)sheet_->addURL(shared->url()->absoluteString());
    // For example, a link item that has a title starts the sheet with that title.
    const std::optional<std::string> text =
        shared->shareType() == sharing::ShareTypeText ? shared->text() : shared->title();
    (void)sheet_->setInitialTextTrimmed(text.value_or(""), kSheetTextLimit);
    std::weak_ptr<ShareiOS5Twitter> weak = selfAs<ShareiOS5Twitter>();
    sheet_->setCompletionHandler([weak](platform::ui::TWTweetComposeViewControllerResult result) {
        if (auto sharer = weak.lock()) sharer->sheetDidFinish(result);
    });
    currentTop_ = sharing::ShareCenter::currentHelper()->rootViewForCustomUIDisplay();
    // Without a root screen nothing is presented and the keep-alive is dropped.
    waiting_ = currentTop_ ? selfAs<ShareiOS5Twitter>() : nullptr;
    if (currentTop_) currentTop_->presentViewController(sheet_, true);
}

void ShareiOS5Twitter::sheetDidFinish(int result) {
    // The notification goes out on a later turn of the main run loop, after the dismissal is over.
    // A sharer waiting in show then presents onto a free screen.
    if (currentTop_)
        currentTop_->dismissViewControllerAnimated(true, [] {
            platform::RunLoop::main().post(
                [] { platform::NotificationCenter::defaultCenter().post(sharing::kShareHideCurrentViewFinished); });
        });
    if (result == platform::ui::TWTweetComposeViewControllerResultDone) sendDidFinish();
    else sendDidCancel();
    waiting_.reset();
}

}  // namespace sns::services::twitter
