#pragma once
// AppSettingViewController: an application settings list that no screen opens yet (it stays, as
// the account module defines it). Built from the nib the caller names; turns to portrait only.
#include <memory>
#include <string>

#include "src/common/ext/AppBaseTableViewController.h"

namespace app::account {

class AppSettingViewController : public common::ext::AppBaseTableViewController {
public:
    static std::shared_ptr<AppSettingViewController> create(std::string nibName = {});

    bool shouldAutorotateToInterfaceOrientation(platform::ui::UIInterfaceOrientation orientation) const override;

    std::string className() const override { return "AppSettingViewController"; }
};

}  // namespace app::account
