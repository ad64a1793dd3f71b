/*
 * Styles the title button and, on each draw, paints the small down arrow over the button's own
 * drawing.
 */
#include "src/common/ext/BDropTitleView.h"

#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"

namespace common::ext {

using namespace platform::ui;

void BDropTitleView::initWithFrame(const CGRect& frame) {
    UIButton::initWithFrame(frame);
    titleLabel()->setFont(UIFont::boldSystemFontOfSize(18));
    setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    // A top inset of -1 raises the title by one point.
    setTitleEdgeInsets(UIEdgeInsets{-1, 0, 0, 0});
    const CALayerRef& shadow = titleLabel()->layer();
    // The shadow is black at 60% alpha, one point below the text and blurred by 1.
    shadow->setShadowColor(UIColor::colorWithWhite(0, 0.6));
    shadow->setShadowRadius(1);
    shadow->setShadowOffset(CGSizeMake(0, 1));
    shadow->setShadowOpacity(1);
}

void BDropTitleView::setTitle(const std::optional<std::string>& title) {
    UIButton::setTitle(title, UIControlStateNormal);
    // Setting the highlighted title as well keeps the text the same while the button is pressed.
    UIButton::setTitle(title, UIControlStateHighlighted);
}

void BDropTitleView::drawRect(const CGRect& rect) {
    UIButton::drawRect(rect);
    const UIImageRef arrow = UIImage::imageNamed("arrow_down_small");
    // Without the image, only the button is drawn.
    if (!arrow) return;
    const CGSize size = arrow->size();
    const CGRect b = bounds();
    // For bounds of 200×44 and a 10×6 arrow, it is drawn at (95, 36).
    arrow->drawAtPoint(CGPointMake((b.size.width - size.width) / 2, b.size.height - 2 - size.height));
}

}  // namespace common::ext
