// The sharing framework's progress box: the completed state ("✓" over "Saved!") as a photo
// saved to the album shows it, over a screen in a navigation controller of its own window.
#include <memory>
#include <string>

#include "platform/ui/Automation.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/sns/sharing/ShareActivityIndicator.h"
#include "src/sns/sharing/ShareFunctions.h"
#include "tools/fixture-backend/FixtureBackend.h"
#include "tools/gallery/GalleryEntry.h"

namespace tools::gallery {

namespace {

using namespace platform::ui;

// A landscape photo: sky, hills and a sun.
UIImageRef sharePhoto(CGSize size) {
    UIGraphicsBeginImageContext(size);
    auto* ctx = UIGraphicsGetCurrentContext();
    ctx->setRGBFillColor(0.55, 0.75, 0.95, 1);
    ctx->fillRect({{0, 0}, size});
    ctx->setRGBFillColor(0.35, 0.6, 0.3, 1);
    ctx->fillRect({{0, size.height * 0.6}, {size.width, size.height * 0.4}});
    ctx->setRGBFillColor(1, 0.85, 0.3, 1);
    ctx->fillEllipseInRect({{size.width * 0.7, size.height * 0.12}, {size.width * 0.14, size.width * 0.14}});
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

}  // namespace

EntryList shareEntries(tools::fixture::FixtureBackend&) {
    static std::shared_ptr<UIWindow> window;
    EntryList entries;
    entries.push_back({"share-progress-saved",
                       [] {
                           auto screen = UIViewController::create();
                           screen->setTitle("Photo");
                           window =
                               Automation::showRootViewController(common::ext::XUINavigationController::create(screen));
                           const CGRect area = screen->view()->bounds();
                           screen->view()->setBackgroundColor(UIColor::blackColor());
                           auto photo = UIImageView::create(CGRectMake(0, 60, area.size.width, area.size.width * 0.75));
                           photo->setImage(sharePhoto(photo->bounds().size));
                           screen->view()->addSubview(photo);
                           sns::sharing::ShareActivityIndicator::currentIndicator()->displayCompleted(
                               sns::sharing::ShareLocalizedFormat("Saved!"));
                       },
                       [] {
                           auto box = sns::sharing::ShareActivityIndicator::currentIndicator();
                           return box->window() == UIWindow::keyWindow() && box->alpha() == 1;
                       }});
    return entries;
}

}  // namespace tools::gallery
