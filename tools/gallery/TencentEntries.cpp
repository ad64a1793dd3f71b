// The Tencent microblog sharer against the in-process fixture backend: its authorise page (the
// provider's consent with "授权", titled "绑定腾讯微博"), the large text form of a picture share
// with its counter, and the "Error" alert of a post the provider refused ("ret" 4).
#include <memory>
#include <string>

#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UITextView.h"
#include "platform/ui/UIWebView.h"
#include "src/sns/services/tencent/ShareTencentWeibo.h"
#include "src/sns/services/tencent/TencentOAuthView.h"
#include "src/sns/sharing/forms/ShareActivityIndicator.h"
#include "src/sns/sharing/forms/ShareFormControllerLargeTextField.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "tools/fixture-backend/FixtureBackend.h"
#include "tools/gallery/GalleryEntry.h"

namespace tools::gallery {

namespace {

using namespace platform::ui;
using sns::services::tencent::ShareTencentWeibo;

// Class name used to create the sharer, to log out of it, and as the key the access key and secret
// are stored under.
constexpr const char* kTencentGallerySharer = "ShareTencentWeibo";

// A river at dusk: sky, water and a bridge.
UIImageRef tencentGalleryPhoto(CGSize size) {
    UIGraphicsBeginImageContext(size);
    auto* ctx = UIGraphicsGetCurrentContext();
    // The warm sky fills the frame first and the later fills paint over it.
    ctx->setRGBFillColor(0.95, 0.62, 0.4, 1);
    ctx->fillRect({{0, 0}, size});
    ctx->setRGBFillColor(0.2, 0.35, 0.55, 1);
    // Water covers the bottom 45 percent: for a 240-point height it starts at y 132.
    ctx->fillRect({{0, size.height * 0.55}, {size.width, size.height * 0.45}});
    ctx->setRGBFillColor(0.25, 0.25, 0.28, 1);
    // The bridge band is 5 percent tall starting at 48 percent: for a 240-point height, y 115.2 to
    // 127.2, just above the water.
    ctx->fillRect({{0, size.height * 0.48}, {size.width, size.height * 0.05}});
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

// Top screen of whatever the share center shows, a navigation controller's top or a screen shown
// directly, and only while its view is loaded and in a window.
std::shared_ptr<UIViewController> tencentGalleryShownTop() {
    auto shown = sns::sharing::ShareCenter::currentHelper()->currentView();
    auto nav = std::dynamic_pointer_cast<UINavigationController>(shown);
    auto top = nav ? nav->topViewController() : shown;
    return top && top->isViewLoaded() && top->view()->window() ? top : nullptr;
}

// Dismisses every visible alert through its cancel button, then hides the shown screen and the
// progress box, so each entry starts from an empty screen.
void tencentGalleryClear() {
    for (const auto& alert : UIAlertView::visibleAlertViews())
        alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
    sns::sharing::ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(false);
    sns::sharing::ShareActivityIndicator::currentIndicator()->hide();
}

// Asks the fixture backend for an access token pair and stores the key and secret for
// kTencentGallerySharer before the sharer is created.
void tencentGalleryStoreLogin(tools::fixture::FixtureBackend& backend) {
    const auto [key, secret] = backend.tencent().issueAccessToken();
    (void)sns::sharing::ShareCenter::setAuthValue(platform::Secret(key), "accessKey", kTencentGallerySharer);
    (void)sns::sharing::ShareCenter::setAuthValue(platform::Secret(secret), "accessSecret", kTencentGallerySharer);
}

}  // namespace

EntryList tencentEntries(tools::fixture::FixtureBackend& backend) {
    // A static reference keeps the sharer created in set-up; the lambdas also capture backend by
    // reference, so the backend has to outlive the entry list.
    static auto& sharer = galleryKeep<sns::sharing::SharerRef>();
    EntryList entries;
    entries.push_back({"tencent-authorise-page",
                       [] {
                           tencentGalleryClear();
                           // Logs out first, so no login stored by an earlier entry is present
                           // when authorize runs.
                           sns::sharing::ShareCenter::logoutOfService(kTencentGallerySharer);
                           sharer = sns::sharing::Sharer::create(kTencentGallerySharer);
                           if (sharer) (void)sharer->authorize();
                       },
                       [] {
                           auto page = std::dynamic_pointer_cast<sns::services::tencent::TencentOAuthView>(
                               tencentGalleryShownTop());
                           // Ready once the page has loaded with some title and the view's title
                           // is kTencentOAuthViewTitle.
                           return page && !page->webView()->isLoading() && page->webView()->pageTitle() != "" &&
                                  page->title() == sns::services::tencent::kTencentOAuthViewTitle;
                       }});
    entries.push_back({"tencent-form-picture",
                       [&backend] {
                           tencentGalleryClear();
                           tencentGalleryStoreLogin(backend);
                           // Shares a picture item with a caption, using the login stored just
                           // before.
                           sharer = sns::sharing::Sharer::shareItem(
                               kTencentGallerySharer, sns::sharing::ShareItem::image(tencentGalleryPhoto({320, 240}),
                                                                                     std::string("江上新桥今晚亮灯")));
                       },
                       [] {
                           auto form = std::dynamic_pointer_cast<sns::sharing::ShareCustomFormControllerLargeTextField>(
                               tencentGalleryShownTop());
                           return form && form->counter() && form->textView()->isFirstResponder();
                       }});
    entries.push_back({"tencent-share-failed",
                       [&backend] {
                           tencentGalleryClear();
                           tencentGalleryStoreLogin(backend);
                           (void)backend.plans().control(
                               "", platform::Dictionary::of({{"path", "/tencent/api/t/add"},
                                                             {"body", R"({"ret":4,"msg":"error content"})"}}));
                           auto tencent = std::dynamic_pointer_cast<ShareTencentWeibo>(
                               sns::sharing::Sharer::create(kTencentGallerySharer));
                           sharer = tencent;
                           if (!tencent) return;
                           tencent->setItem(sns::sharing::ShareItem::text(std::string("江上新桥今晚亮灯")));
                           tencent->setStatus(std::string("江上新桥今晚亮灯"));
                           // Sends only when the sharer counts as authorised; otherwise no alert
                           // appears and the check never passes.
                           if (tencent->isAuthorized()) (void)tencent->send();
                       },
                       [] { return !UIAlertView::visibleAlertViews().empty(); }});
    return entries;
}

}  // namespace tools::gallery
