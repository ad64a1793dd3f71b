#pragma once
// The Renren dialogs' colours, and the device test their layouts share.
#include "platform/ui/UIColor.h"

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

}  // namespace sns::clients::renren
