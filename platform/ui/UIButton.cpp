/*
 * Implements per-state button content, layout, drawing and sizing. Each content setter stores or
 * erases a value in its state map and calls updateContent. updateContent reads the values for the
 * current state, pushes them into the title label and image view, and adds those subviews once
 * they have something to show. layoutSubviews takes the content rectangle from the bounds, and
 * placeContent then positions the image and title side by side under the control's alignments.
 * drawRect paints a background image, or a rounded fill and outline for rounded-rect buttons, and
 * stateDidChange reruns updateContent so state changes swap the shown values.
 */
#include "platform/ui/UIButton.h"

#include <algorithm>

#include "platform/ui/CALayer.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"

namespace platform::ui {

// Builds at a zero frame with the given type, where create keeps the custom type.
std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType type) { return make<UIButton>(CGRectZero, type); }

// The base init runs first. The label and image view exist only after this, and updateContent
// returns early until then.
void UIButton::initWithFrame(const CGRect& frame) {
    UIControl::initWithFrame(frame);
    titleLabel_ = UILabel::create();
    titleLabel_->setBackgroundColor(nullptr);
    titleLabel_->setOpaque(false);
    titleLabel_->setFont(UIFont::boldSystemFontOfSize(15));
    titleLabel_->setLineBreakMode(NSLineBreakByTruncatingMiddle);
    imageView_ = UIImageView::create();
    imageView_->setContentMode(UIViewContentModeCenter);
    // Rounded-rect buttons get a normal title colour and white when highlighted; every other type
    // starts with a white normal title.
    if (type_ == UIButtonTypeRoundedRect) {
        titleColors_[UIControlStateNormal] = UIColor::colorWithRed(0.196, 0.31, 0.522, 1);
        titleColors_[UIControlStateHighlighted] = UIColor::whiteColor();
    } else {
        titleColors_[UIControlStateNormal] = UIColor::whiteColor();
    }
    updateContent();
}

// Lookup order: the exact state, then highlighted when the state is both highlighted and selected,
// then normal, else a default-constructed value. With only normal and highlighted set,
// highlighted|selected yields highlighted, while selected alone yields normal.
template <class V>
V UIButton::pick(const std::map<UIControlState, V>& m, UIControlState state) {
    if (auto it = m.find(state); it != m.end()) return it->second;
    // Highlighted-and-selected falls back to highlighted, then to normal.
    if ((state & UIControlStateHighlighted) && (state & UIControlStateSelected))
        if (auto it = m.find(UIControlStateHighlighted); it != m.end()) return it->second;
    if (auto it = m.find(UIControlStateNormal); it != m.end()) return it->second;
    return V{};
}

void UIButton::setTitle(const std::optional<std::string>& title, UIControlState state) {
    // An empty string is kept as that state's title and hides the normal fallback; only nullopt
    // removes it.
    if (title) titles_[state] = *title;
    else titles_.erase(state);
    updateContent();
}

// Unlike pick, this has no highlighted-and-selected step: exact state, then normal, then nullopt.
std::optional<std::string> UIButton::titleForState(UIControlState state) const {
    if (auto it = titles_.find(state); it != titles_.end()) return it->second;
    if (auto it = titles_.find(UIControlStateNormal); it != titles_.end()) return it->second;
    return std::nullopt;
}

std::string UIButton::currentTitle() const { return titleForState(state()).value_or(std::string()); }

void UIButton::setTitleColor(UIColorRef color, UIControlState state) {
    // A null value erases the state's entry, so that state falls back as pick describes; the
    // setters below work the same way.
    if (color) titleColors_[state] = std::move(color);
    else titleColors_.erase(state);
    updateContent();
}
UIColorRef UIButton::titleColorForState(UIControlState state) const { return pick(titleColors_, state); }
UIColorRef UIButton::currentTitleColor() const { return titleColorForState(state()); }

void UIButton::setTitleShadowColor(UIColorRef color, UIControlState state) {
    if (color) shadowColors_[state] = std::move(color);
    else shadowColors_.erase(state);
    updateContent();
}
UIColorRef UIButton::titleShadowColorForState(UIControlState state) const { return pick(shadowColors_, state); }
UIColorRef UIButton::currentTitleShadowColor() const { return titleShadowColorForState(state()); }

void UIButton::setImage(UIImageRef image, UIControlState state) {
    if (image) images_[state] = std::move(image);
    else images_.erase(state);
    updateContent();
}
UIImageRef UIButton::imageForState(UIControlState state) const { return pick(images_, state); }
UIImageRef UIButton::currentImage() const { return imageForState(state()); }

void UIButton::setBackgroundImage(UIImageRef image, UIControlState state) {
    if (image) backgrounds_[state] = std::move(image);
    else backgrounds_.erase(state);
    updateContent();
}
UIImageRef UIButton::backgroundImageForState(UIControlState state) const { return pick(backgrounds_, state); }
UIImageRef UIButton::currentBackgroundImage() const { return backgroundImageForState(state()); }

// Inset changes only request layout, since they move parts without changing what is shown.
void UIButton::setContentEdgeInsets(const UIEdgeInsets& i) {
    contentInsets_ = i;
    setNeedsLayout();
}
void UIButton::setTitleEdgeInsets(const UIEdgeInsets& i) {
    titleInsets_ = i;
    setNeedsLayout();
}
void UIButton::setImageEdgeInsets(const UIEdgeInsets& i) {
    imageInsets_ = i;
    setNeedsLayout();
}

void UIButton::stateDidChange() { updateContent(); }

void UIButton::updateContent() {
    // Covers calls made before initWithFrame has created the label and image view.
    if (!titleLabel_) return;
    std::string title = currentTitle();
    titleLabel_->setText(title);
    titleLabel_->setTextColor(currentTitleColor());
    titleLabel_->setShadowColor(currentTitleShadowColor());
    imageView_->setImage(currentImage());
    // The parts join the tree once they have something to show (image below title).
    if (currentImage() && !imageView_->superview()) insertSubviewAtIndex(imageView_, 0);
    if (!title.empty() && !titleLabel_->superview()) addSubview(titleLabel_);
    setNeedsLayout();
    setNeedsDisplay();
}

// Gives the one-line size of the current title in the label's font; an empty title returns zero
// without measuring.
CGSize UIButton::titleSize() const {
    std::string title = currentTitle();
    if (title.empty()) return {};
    return TextMeasurer::shared().sizeOf(title, *titleLabel_->font());
}

CGRect UIButton::backgroundRectForBounds(const CGRect& bounds) const { return bounds; }

CGRect UIButton::contentRectForBounds(const CGRect& bounds) const {
    return UIEdgeInsetsInsetRect(bounds, contentInsets_);
}

// One horizontal start, computed from the combined width, serves both parts, with the title placed
// right after the image. Worked case: content 100x30, no insets, a 20x20 image and a 50x18 title
// give a total of 70 and a start of 15, so the image sits at (15,5) and the title at (35,6). With
// content 60 wide, the title shrinks to 40.
void UIButton::placeContent(const CGRect& content, CGRect* imageRect, CGRect* titleRect) const {
    auto img = currentImage();
    CGRect ri = UIEdgeInsetsInsetRect(content, imageInsets_);
    CGRect rt = UIEdgeInsetsInsetRect(content, titleInsets_);
    CGSize is = img ? img->size() : CGSize{};
    is.width = std::min(is.width, std::max(0.0, ri.size.width));
    is.height = std::min(is.height, std::max(0.0, ri.size.height));
    CGSize ts = titleSize();
    ts.width = std::max(0.0, std::min(ts.width, rt.size.width - is.width));
    ts.height = std::min(ts.height, std::max(0.0, rt.size.height));
    const double total = is.width + ts.width;
    auto hx = [&](const CGRect& r) {
        switch (contentHorizontalAlignment()) {
            case UIControlContentHorizontalAlignmentLeft: return r.origin.x;
            case UIControlContentHorizontalAlignmentRight: return r.origin.x + r.size.width - total;
            default: return r.origin.x + (r.size.width - total) / 2;
        }
    };
    auto vy = [&](const CGRect& r, double h) {
        switch (contentVerticalAlignment()) {
            case UIControlContentVerticalAlignmentTop: return r.origin.y;
            case UIControlContentVerticalAlignmentBottom: return r.origin.y + r.size.height - h;
            // Fill starts at the top, and the height step below then gives each part the whole
            // inset rectangle's height.
            case UIControlContentVerticalAlignmentFill: return r.origin.y;
            default: return r.origin.y + (r.size.height - h) / 2;
        }
    };
    bool fillV = contentVerticalAlignment() == UIControlContentVerticalAlignmentFill;
    if (imageRect) *imageRect = CGRectMake(hx(ri), vy(ri, is.height), is.width, fillV ? ri.size.height : is.height);
    if (titleRect)
        *titleRect = CGRectMake(hx(rt) + is.width, vy(rt, ts.height), ts.width, fillV ? rt.size.height : ts.height);
}

CGRect UIButton::titleRectForContentRect(const CGRect& contentRect) const {
    CGRect r;
    placeContent(contentRect, nullptr, &r);
    return r;
}

CGRect UIButton::imageRectForContentRect(const CGRect& contentRect) const {
    CGRect r;
    placeContent(contentRect, &r, nullptr);
    return r;
}

// Goes through the virtual rect methods, so a subclass that overrides them moves the parts.
void UIButton::layoutSubviews() {
    CGRect content = contentRectForBounds(bounds());
    imageView_->setFrame(imageRectForContentRect(content));
    titleLabel_->setFrame(titleRectForContentRect(content));
}

void UIButton::drawRect(const CGRect&) {
    CGRect bg = backgroundRectForBounds(bounds());
    // A background image is stretched over the background rectangle and replaces the rounded-rect
    // drawing.
    if (auto img = currentBackgroundImage()) {
        img->drawInRect(bg);
        return;
    }
    if (type_ == UIButtonTypeRoundedRect) {
        if (auto* ctx = UIGraphicsGetCurrentContext()) {
            ctx->saveGState();
            ctx->setFillColorWithColor(isHighlighted() ? UIColor::colorWithRed(0.02, 0.45, 0.96, 1)
                                                       : UIColor::whiteColor());
            // The same path, inset half a point per side with corner radius 9, is filled and then
            // stroked. Without a current graphics context, nothing is drawn.
            ctx->addPath(roundedRectPath(CGRectInset(bg, 0.5, 0.5), 9));
            ctx->fillPath();
            ctx->setStrokeColorWithColor(UIColor::colorWithWhite(0.6, 1));
            ctx->addPath(roundedRectPath(CGRectInset(bg, 0.5, 0.5), 9));
            ctx->strokePath();
            ctx->restoreGState();
        }
    }
}

// Ignores the proposed size. A 20x20 image, a 50x18 title and left and right insets of 10 give
// 90x20; a 100x40 background image raises that to 100x40.
CGSize UIButton::sizeThatFits(CGSize) const {
    auto img = currentImage();
    auto bgImg = currentBackgroundImage();
    CGSize is = img ? img->size() : CGSize{};
    CGSize ts = titleSize();
    double w = is.width + ts.width + contentInsets_.left + contentInsets_.right;
    double h = std::max(is.height, ts.height) + contentInsets_.top + contentInsets_.bottom;
    if (bgImg) {
        w = std::max(w, bgImg->size().width);
        h = std::max(h, bgImg->size().height);
    }
    return {w, h};
}

// Appends the quoted current title and the image descriptions, then the control's own attributes.
void UIButton::describeAttributes(std::string& out) const {
    std::string title = currentTitle();
    if (!title.empty()) out += " title=" + quotedText(title);
    if (auto img = currentImage()) out += " image=" + imageDumpText(img);
    if (auto bg = currentBackgroundImage()) out += " background=" + imageDumpText(bg);
    UIControl::describeAttributes(out);
}

}  // namespace platform::ui
