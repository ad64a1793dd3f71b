#pragma once
// RenrenCloseButton: a 30 x 30 round close button drawn by itself (a black disc with a white
// outline and a white cross), for dialogs that want one on their corner.
#include <memory>
#include <string>

#include "platform/ui/UIButton.h"

namespace sns::clients::renren {

class RenrenCloseButton : public platform::ui::UIButton {
public:
    static std::shared_ptr<RenrenCloseButton> closeButtonForRODialog();

    void drawRect(const platform::ui::CGRect& rect) override;

    std::string className() const override { return "RenrenCloseButton"; }
};

}  // namespace sns::clients::renren
