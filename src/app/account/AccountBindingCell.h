#pragma once
// The role of the cell registered as "BindingCell": a row that binds or unbinds one outside
// account (0 Sina Weibo, 1 Tencent Weibo, 2 Renren) and shows its messages on a screen. The
// settings table asks the class registry for it; while none is registered, it shows the
// account's name and picture only.
#include <memory>

namespace common::ext {
class XUIViewController;
}

namespace app::account {

inline constexpr const char* kBindingCellClass = "BindingCell";

class AccountBindingCell {
public:
    virtual ~AccountBindingCell() = default;
    // The screen that shows the cell's messages (held weakly).
    virtual void setViewController(const std::shared_ptr<common::ext::XUIViewController>& screen) = 0;
    virtual void setAccountType(int accountType) = 0;
};

}  // namespace app::account
