#pragma once
// BTableLoadMoreView: the "load more" row content: a centred line "加载更多条目" with a spinner
// at its left while loading ("正在加载更多条目"). The whole view is a button: a tap sends its
// touch-up-inside actions (the table's startLoadMore). State 0 is idle, 1 loading.
// Main thread only: the state is a plain value.
#include <memory>

#include "platform/ui/UIButton.h"

namespace platform::ui {
class UIActivityIndicatorView;
class UILabel;
}  // namespace platform::ui

namespace common::ext {

class BTableLoadMoreView : public platform::ui::UIButton {
public:
    static std::shared_ptr<BTableLoadMoreView> create(const platform::ui::CGRect& frame = platform::ui::CGRectZero) {
        return make<BTableLoadMoreView>(frame);
    }
    void initWithFrame(const platform::ui::CGRect& frame) override;

    void start();
    void stop();
    bool isLoading() const noexcept { return state_ == 1; }
    int state() const noexcept { return state_; }
    void setState(int state) { state_ = state; }

    const std::shared_ptr<platform::ui::UILabel>& label() const noexcept { return label_; }
    const std::shared_ptr<platform::ui::UIActivityIndicatorView>& indicatorView() const noexcept {
        return indicatorView_;
    }

    void layoutSubviews() override;
    std::string className() const override { return "BTableLoadMoreView"; }

private:
    std::shared_ptr<platform::ui::UILabel> label_;
    std::shared_ptr<platform::ui::UIActivityIndicatorView> indicatorView_;
    int state_ = 0;
};

}  // namespace common::ext
