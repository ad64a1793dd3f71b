#pragma once
// GrowingTextViewInternal: the text view inside a GrowingTextView. It keeps the scrolling
// insets sane while its owner changes its height: setting the text always lays the text out
// with scrolling on; a content inset never gets a top, and loses a bottom above 8; scrolling
// short of the end (or dragging) takes the insets back to 0 / 8; a content that shrinks clears
// the top and bottom insets first. Main thread only.
#include <memory>
#include <string>

#include "platform/ui/UITextView.h"

namespace app::media {

class GrowingTextViewInternal : public platform::ui::UITextView {
public:
    static std::shared_ptr<GrowingTextViewInternal> create(const platform::ui::CGRect& frame) {
        return make<GrowingTextViewInternal>(frame);
    }

    void setText(std::string text);
    using platform::ui::UITextView::setContentOffset;
    void setContentOffset(platform::ui::CGPoint offset) override;
    void setContentInset(const platform::ui::UIEdgeInsets& inset) override;
    void setContentSize(platform::ui::CGSize size) override;

    bool hasText() const noexcept { return !text().empty(); }
    bool enablesReturnKeyAutomatically() const noexcept { return enablesReturnKeyAutomatically_; }
    void setEnablesReturnKeyAutomatically(bool b) { enablesReturnKeyAutomatically_ = b; }

    std::string className() const override { return "GrowingTextViewInternal"; }

private:
    void setVerticalInsets(platform::ui::CGFloat top, platform::ui::CGFloat bottom);
    bool enablesReturnKeyAutomatically_ = false;
};

}  // namespace app::media
