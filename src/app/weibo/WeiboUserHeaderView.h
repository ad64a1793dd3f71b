#pragma once
// WeiboUserHeaderView: the author's strip above a status: the avatar (the frame's left square
// inset by 10), the bold name, and "arrow_right" centred in the 36 points at the right. It is
// a control: a touch-up tells its targets. The avatar loads only from http(s) addresses.
// Main thread only.
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/UIControl.h"

namespace platform::ui {
class UILabel;
class UIImageView;
}  // namespace platform::ui
namespace common::ext {
class BImageView;
}

namespace app::weibo {

class WeiboUserHeaderView : public platform::ui::UIControl {
public:
    static std::shared_ptr<WeiboUserHeaderView> create(const platform::ui::CGRect& frame) {
        return make<WeiboUserHeaderView>(frame);
    }
    void initWithFrame(const platform::ui::CGRect& frame) override;

    void setUserInfo(const platform::Value& user);
    const platform::Value& userInfo() const noexcept { return userInfo_; }
    const std::shared_ptr<common::ext::BImageView>& imgView() const noexcept { return imgView_; }
    const std::shared_ptr<platform::ui::UILabel>& nameLabel() const noexcept { return nameLabel_; }

    std::string className() const override { return "WeiboUserHeaderView"; }

private:
    platform::Value userInfo_;
    std::shared_ptr<common::ext::BImageView> imgView_;
    std::shared_ptr<platform::ui::UILabel> nameLabel_;
};

}  // namespace app::weibo
