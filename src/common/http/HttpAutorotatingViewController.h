#pragma once
// A screen that turns with the device in every orientation.
#include "platform/ui/UIViewController.h"

namespace common::http {

class HttpAutorotatingViewController : public platform::ui::UIViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(platform::ui::UIInterfaceOrientation) const override { return true; }
    std::string className() const override { return "HttpAutorotatingViewController"; }
};

}  // namespace common::http
