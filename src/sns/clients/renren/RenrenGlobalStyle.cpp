/*
 * Gives the Renren dialogs' fixed colours as fractions of 255, a pad test, and the turn that
 * aligns a dialog with the interface orientation.
 */
#include "src/sns/clients/renren/RenrenGlobalStyle.h"

#include <cmath>

#include "platform/ui/UIDevice.h"

namespace sns::clients::renren {

using platform::ui::UIColor;
using platform::ui::UIColorRef;

UIColorRef RenrenGlobalStyle::renrenBlueColor() { return UIColor::colorWithRed(0, 94.0 / 255, 172.0 / 255, 1); }
UIColorRef RenrenGlobalStyle::renrenPageColor() { return UIColor::colorWithRed(243.0 / 255, 250.0 / 255, 1, 1); }
UIColorRef RenrenGlobalStyle::borderGrayColor() { return UIColor::colorWithRed(0.3, 0.3, 0.3, 0.8); }
UIColorRef RenrenGlobalStyle::borderBlackColor() { return UIColor::colorWithRed(0.3, 0.3, 0.3, 1); }
UIColorRef RenrenGlobalStyle::borderBlueColor() { return UIColor::colorWithRed(58.7 / 255, 89.3 / 255, 0.6, 1); }

bool isPad() {
    return platform::ui::UIDevice::currentDevice()->userInterfaceIdiom() == platform::ui::UIUserInterfaceIdiomPad;
}

platform::ui::CGAffineTransform renrenDialogRotation(platform::ui::UIInterfaceOrientation orientation) {
    using namespace platform::ui;
    switch (orientation) {
        // The view turns the opposite way to the interface: landscape right gets a quarter turn
        // one way, landscape left the same quarter the other way written as 1.5 pi.
        case UIInterfaceOrientationPortraitUpsideDown: return CGAffineTransformMakeRotation(-M_PI);
        case UIInterfaceOrientationLandscapeRight: return CGAffineTransformMakeRotation(M_PI / 2);
        case UIInterfaceOrientationLandscapeLeft: return CGAffineTransformMakeRotation(M_PI * 1.5);
        // Portrait and any other value leave the dialog unturned.
        default: return CGAffineTransformIdentity;
    }
}

}  // namespace sns::clients::renren
