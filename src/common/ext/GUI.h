#pragma once
// A plain view that nib files place under this name; it adds nothing to the platform view.
#include "platform/ui/UIView.h"

namespace common::ext {

class GUI : public platform::ui::UIView {
public:
    std::string className() const override { return "GUI"; }
};

}  // namespace common::ext
