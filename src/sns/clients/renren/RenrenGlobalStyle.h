#pragma once
// The Renren dialogs' colours, and the device test and turn their layouts share.
#include "platform/ui/Geometry.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIOrientation.h"

namespace sns::clients::renren {

class RenrenGlobalStyle {
public:
    RenrenGlobalStyle() = delete;
    static platform::ui::UIColorRef renrenBlueColor();
    static platform::ui::UIColorRef renrenPageColor();
    static platform::ui::UIColorRef borderGrayColor();
    static platform::ui::UIColorRef borderBlackColor();
    static platform::ui::UIColorRef borderBlueColor();
};

// YES on a device that reports the pad idiom.
bool isPad();
// A dialog's turn for an interface orientation: upside down -pi, landscape right pi/2,
// landscape left 3pi/2, upright none.
platform::ui::CGAffineTransform renrenDialogRotation(platform::ui::UIInterfaceOrientation orientation);

}  // namespace sns::clients::renren
