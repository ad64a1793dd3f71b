/*
 * Makes the settings list from the nib the caller names and allows portrait alone: the rotation
 * check refuses every other orientation.
 */
#include "src/app/account/AppSettingViewController.h"

namespace app::account {

std::shared_ptr<AppSettingViewController> AppSettingViewController::create(std::string nibName) {
    return makeWithNib<AppSettingViewController>(std::move(nibName));
}

bool AppSettingViewController::shouldAutorotateToInterfaceOrientation(
    platform::ui::UIInterfaceOrientation orientation) const {
    return orientation == platform::ui::UIInterfaceOrientationPortrait;
}

}  // namespace app::account
