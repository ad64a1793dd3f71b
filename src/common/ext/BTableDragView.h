#pragma once
// BTableDragView: the pull-down header above a TableView's rows: an arrow, a state line, the
// last update time and a spinner. The states it shows:
//   0, 1  "Drop for update" (1 turns a flipped arrow back)
//   2     "Release for update", the arrow flipped
//   3     a flipped arrow turned back, the text kept
//   4     "Loading...", spinner on, arrow hidden
//   5     "Drop for update", spinner off, the time of now as "最后更新:MM-dd HH:mm:ss"
//   6     "Drop for update", spinner off, "Update Fail!"
// Setting the state it already has changes nothing; states above 6 are only kept.
// Main thread only.
#include <memory>

#include "platform/ui/UIView.h"

namespace platform::ui {
class UIActivityIndicatorView;
class UIImageView;
class UILabel;
class UIScrollView;
}  // namespace platform::ui

namespace common::ext {

class BTableDragView : public platform::ui::UIView {
public:
    // initWithFrame:toUp:
    static std::shared_ptr<BTableDragView> create(const platform::ui::CGRect& frame, bool arrowUp) {
        return make<BTableDragView>(frame, arrowUp);
    }
    explicit BTableDragView(bool arrowUp = true) : arrowUp_(arrowUp) {}
    void initWithFrame(const platform::ui::CGRect& frame) override;

    // The states its owner sets (see above).
    static constexpr int kStatePull = 1;
    static constexpr int kStateRelease = 2;
    static constexpr int kStateLoading = 4;
    static constexpr int kStateDone = 5;
    static constexpr int kStateFailed = 6;

    // How far the rows must be pulled before a release refreshes.
    static constexpr double visibleHeight() { return 65.0; }
    int state() const noexcept { return state_; }
    void setState(int state);
    // While the header is shown and `scrollView` is dragged: "Release for update" once pulled
    // past visibleHeight, "Drop for update" short of it.
    void followDrag(const platform::ui::UIScrollView& scrollView);
    // Whether letting go of `scrollView` now refreshes: the header is shown and pulled past
    // visibleHeight.
    bool isPulledPast(const platform::ui::UIScrollView& scrollView) const;
    // Turns the arrow half a turn over 0.3 s, then toggles isFlipped.
    void flipArrow();
    void showActivity(bool on);

    bool isFlipped() const noexcept { return isFlipped_; }
    bool arrowUp() const noexcept { return arrowUp_; }
    const std::shared_ptr<platform::ui::UILabel>& stateLabel() const noexcept { return stateLabel_; }
    const std::shared_ptr<platform::ui::UILabel>& updatedLabel() const noexcept { return updatedLabel_; }
    const std::shared_ptr<platform::ui::UIImageView>& arrowImg() const noexcept { return arrowImg_; }
    const std::shared_ptr<platform::ui::UIActivityIndicatorView>& indicatorView() const noexcept {
        return indicatorView_;
    }

    std::string className() const override { return "BTableDragView"; }

private:
    void makeLabels();
    void makeArrowAndSpinner();
    void showIdle(bool turnArrowBack);
    std::shared_ptr<platform::ui::UILabel> stateLabel_;
    std::shared_ptr<platform::ui::UILabel> updatedLabel_;
    std::shared_ptr<platform::ui::UIImageView> arrowImg_;
    std::shared_ptr<platform::ui::UIActivityIndicatorView> indicatorView_;
    bool arrowUp_;
    bool isFlipped_ = false;
    int state_ = 0;
};

}  // namespace common::ext
