/*
 * Places and draws an image view's image. `contentModeRect` works out where an image of a given
 * size sits inside a rectangle under each content mode. `imageRectForBounds` feeds it the current
 * image, which is the highlighted image only when the view is highlighted and one is set, and
 * otherwise the plain image. `drawRect` draws that image there. The setters store their value and
 * call `setNeedsDisplay`, so a change takes effect at the next draw.
 */
#include "platform/ui/UIImageView.h"

#include <algorithm>

namespace platform::ui {

// Scaling modes scale the image size; the others keep it and only pin an edge or centre. Example:
// a 100x50 image in (0,0,320,480) under aspect fit gives f = min(3.2, 9.6) = 3.2, so 320x160 at
// (0,160). Aspect fill gives f = 9.6, so 960x480 at (-320,0). An image larger than the bounds gets
// negative offsets in every non-scaling mode.
CGRect contentModeRect(UIViewContentMode mode, CGSize s, const CGRect& b) {
    double bx = b.origin.x, by = b.origin.y, bw = b.size.width, bh = b.size.height;
    switch (mode) {
        case UIViewContentModeScaleToFill:
        case UIViewContentModeRedraw: return b;
        case UIViewContentModeScaleAspectFit:
        case UIViewContentModeScaleAspectFill: {
            // A zero or negative image dimension would make the scale factors divide by zero, so
            // the whole bounds are returned instead.
            if (s.width <= 0 || s.height <= 0) return b;
            double f = mode == UIViewContentModeScaleAspectFit ? std::min(bw / s.width, bh / s.height)
                                                               : std::max(bw / s.width, bh / s.height);
            double w = s.width * f, h = s.height * f;
            return CGRectMake(bx + (bw - w) / 2, by + (bh - h) / 2, w, h);
        }
        case UIViewContentModeCenter:
            return CGRectMake(bx + (bw - s.width) / 2, by + (bh - s.height) / 2, s.width, s.height);
        case UIViewContentModeTop: return CGRectMake(bx + (bw - s.width) / 2, by, s.width, s.height);
        case UIViewContentModeBottom: return CGRectMake(bx + (bw - s.width) / 2, by + bh - s.height, s.width, s.height);
        case UIViewContentModeLeft: return CGRectMake(bx, by + (bh - s.height) / 2, s.width, s.height);
        case UIViewContentModeRight: return CGRectMake(bx + bw - s.width, by + (bh - s.height) / 2, s.width, s.height);
        case UIViewContentModeTopLeft: return CGRectMake(bx, by, s.width, s.height);
        case UIViewContentModeTopRight: return CGRectMake(bx + bw - s.width, by, s.width, s.height);
        case UIViewContentModeBottomLeft: return CGRectMake(bx, by + bh - s.height, s.width, s.height);
        case UIViewContentModeBottomRight: return CGRectMake(bx + bw - s.width, by + bh - s.height, s.width, s.height);
    }
    // A mode value outside the listed cases falls back to the full bounds.
    return b;
}

std::string imageDumpText(const UIImageRef& image) {
    // Chosen in order: no image prints "nil", then a non-empty name, then the size string.
    if (!image) return "nil";
    if (!image->name().empty()) return image->name();
    return NSStringFromCGSize(image->size());
}

std::shared_ptr<UIImageView> UIImageView::createWithImage(const UIImageRef& image) {
    // A null image gives a zero-size frame at the origin.
    CGSize s = image ? image->size() : CGSize{};
    auto v = make<UIImageView>(CGRectMake(0, 0, s.width, s.height));
    // Set through `setImage` after creation, so an override of that virtual method also runs.
    v->setImage(image);
    return v;
}

void UIImageView::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    // Image views ignore touches unless this is turned back on.
    setUserInteractionEnabled(false);
}

void UIImageView::setImage(UIImageRef image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

void UIImageView::setHighlightedImage(UIImageRef image) {
    highlightedImage_ = std::move(image);
    setNeedsDisplay();
}

void UIImageView::setHighlighted(bool h) {
    highlighted_ = h;
    setNeedsDisplay();
}

// Returns `image_` even when highlighted if no highlighted image is set; the result may still be
// null.
UIImageRef UIImageView::currentImage() const { return highlighted_ && highlightedImage_ ? highlightedImage_ : image_; }

CGRect UIImageView::imageRectForBounds(const CGRect& b) const {
    auto img = currentImage();
    // With no image the size is zero: the aspect modes then return the bounds, and the other modes
    // return a zero-size rect at their anchor point.
    return contentModeRect(contentMode(), img ? img->size() : CGSize{}, b);
}

void UIImageView::drawRect(const CGRect&) {
    // The dirty rect is ignored, and the whole bounds are laid out. Nothing is drawn without an
    // image.
    if (auto img = currentImage()) img->drawInRect(imageRectForBounds(bounds()));
}

CGSize UIImageView::sizeThatFits(CGSize size) const {
    auto img = currentImage();
    // The proposed size only matters when there is no image; otherwise the image's own size wins.
    return img ? img->size() : UIView::sizeThatFits(size);
}

void UIImageView::describeAttributes(std::string& out) const {
    out += " image=" + imageDumpText(currentImage());
    // The animating flag is reported as-is.
    if (animating_) out += " animating";
}

}  // namespace platform::ui
