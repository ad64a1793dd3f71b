#pragma once
// PlayerLoadingView: what covers the player while a video opens: the still "MovieLoading.png"
// over the whole view, a spinner, the note line (the localized "Loading..." at first) and a
// "Back" button at (24, 24) that acts on touch down, so a viewer waiting on a slow stream leaves
// at the first touch.
//
// Layout (W x H the bounds): the note at y = 2H/3, as wide as its text in bold 16 (at least
// 140) and 24 high, centred; the spinner 24 x 24 just left of it.
#include <memory>
#include <string>

#include "platform/ui/UIView.h"

namespace platform::ui {
class UIActivityIndicatorView;
class UIButton;
class UIControl;
class UILabel;
}  // namespace platform::ui

namespace common::ext {
class XUIImageView;
}

namespace app::media {

class PlayerLoadingView;

// The loading view's owner (held weakly, asked by dynamic_cast).
class PlayerLoadingViewDelegate {
public:
    virtual ~PlayerLoadingViewDelegate() = default;
    virtual void didPressedBackButton(PlayerLoadingView& view) = 0;
};

class PlayerLoadingView : public platform::ui::UIView {
public:
    static std::shared_ptr<PlayerLoadingView> create(const platform::ui::CGRect& frame) {
        return make<PlayerLoadingView>(frame);
    }
    void initWithFrame(const platform::ui::CGRect& frame) override;
    void layoutSubviews() override;

    // Sets the note line and asks for a new layout.
    void setNote(const std::string& note);
    // The back button's action: tells the delegate.
    void goBack(platform::ui::UIControl* sender);

    platform::ObjectRef delegate() const { return delegate_.lock(); }
    void setDelegate(const platform::ObjectRef& delegate) { delegate_ = delegate; }
    const std::shared_ptr<common::ext::XUIImageView>& imgView() const noexcept { return imgView_; }
    const std::shared_ptr<platform::ui::UIActivityIndicatorView>& indicator() const noexcept { return indicator_; }
    const std::shared_ptr<platform::ui::UILabel>& label() const noexcept { return label_; }
    const std::shared_ptr<platform::ui::UIButton>& backButton() const noexcept { return backButton_; }

    std::string className() const override { return "PlayerLoadingView"; }

private:
    std::weak_ptr<platform::Object> delegate_;
    std::shared_ptr<common::ext::XUIImageView> imgView_;
    std::shared_ptr<platform::ui::UIActivityIndicatorView> indicator_;
    std::shared_ptr<platform::ui::UILabel> label_;
    std::shared_ptr<platform::ui::UIButton> backButton_;
};

}  // namespace app::media
