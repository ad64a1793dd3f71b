#pragma once
// VodBaseViewController: the common base of the video module's screens that are not lists. It
// adds nothing to the module screen base.
#include <memory>
#include <string>

#include "src/common/ext/AppBaseViewController.h"

namespace app::vod {

class VodBaseViewController : public common::ext::AppBaseViewController {
public:
    static std::shared_ptr<VodBaseViewController> create() { return make<VodBaseViewController>(); }
    std::string className() const override { return "VodBaseViewController"; }
};

}  // namespace app::vod
