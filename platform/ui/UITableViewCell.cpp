/*
 * Builds a table cell's views and lays them out. initWithFrame makes the content view; the text
 * label, detail label, image view, accessory and selected background view are made the first time
 * they are asked for, each added as a subview and marking the cell for layout. Selection and
 * highlight both go through updateSelectionDisplay, which inserts or removes the selected
 * background view and switches the labels' highlighted colours. layoutSubviews places the
 * accessory at the right edge first, narrows the content view to what is left, then places the
 * image and labels by the cell's style. A tap on the cell reaches the table's userTappedCell, and
 * a tap on the detail disclosure button reaches its accessoryButtonTappedForCell, both through the
 * cell's weak table link.
 */
#include "platform/ui/UITableViewCell.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/CGContext.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITableView.h"

namespace platform::ui {

namespace {

// The accessory a type stands for: a chevron, a check mark, or the round detail button (the
// only one that takes taps: it tells the table's delegate).
class StandardAccessory : public UIControl {
public:
    // Decides the size, the drawing and whether the control takes touches.
    UITableViewCellAccessoryType type = UITableViewCellAccessoryNone;
    // Weak, because the cell holds its accessory through a shared pointer; a strong link back
    // would keep both alive forever.
    std::weak_ptr<UITableViewCell> cell;

    void setUp(UITableViewCellAccessoryType t) {
        type = t;
        setBackgroundColor(nullptr);
        setOpaque(false);
        // The frame is sized here with its origin at zero; the cell's layoutSubviews moves it to
        // the right edge and centres it vertically.
        CGSize s = t == UITableViewCellAccessoryDetailDisclosureButton ? CGSizeMake(29, 31)
                   : t == UITableViewCellAccessoryCheckmark            ? CGSizeMake(14, 14)
                                                                       : CGSizeMake(10, 14);
        setFrame(CGRectMake(0, 0, s.width, s.height));
        // The chevron and the check mark are only drawn and take no touches.
        setUserInteractionEnabled(t == UITableViewCellAccessoryDetailDisclosureButton);
        if (t == UITableViewCellAccessoryDetailDisclosureButton)
            addTarget(TargetAction::function([this](Object*) {
                          auto c = cell.lock();
                          auto table = c ? c->tableView() : nullptr;
                          if (table) table->accessoryButtonTappedForCell(*c);
                      }),
                      UIControlEventTouchUpInside);
        setNeedsDisplay();
    }

    void drawRect(const CGRect&) override {
        CGContext* ctx = UIGraphicsGetCurrentContext();
        // Without a current graphics context nothing is drawn.
        if (!ctx) return;
        CGRect b = bounds();
        ctx->saveGState();
        if (type == UITableViewCellAccessoryDetailDisclosureButton) {
            ctx->setFillColorWithColor(UIColor::colorWithRed(0.14, 0.44, 0.85, 1));
            // Inset 1 by 2 turns the 29 x 31 bounds into a 27 x 27 square, so the ellipse is a
            // circle.
            ctx->fillEllipseInRect(CGRectInset(b, 1, 2));
            ctx->setStrokeColorWithColor(UIColor::whiteColor());
            ctx->setLineWidth(3);
            // For 29 x 31 bounds the centre is (14.5, 15.5), so the white chevron runs (11.5, 9.5)
            // to (17.5, 15.5) to (11.5, 21.5).
            CGFloat cx = b.origin.x + b.size.width / 2, cy = b.origin.y + b.size.height / 2;
            ctx->moveToPoint(cx - 3, cy - 6);
            ctx->addLineToPoint(cx + 3, cy);
            ctx->addLineToPoint(cx - 3, cy + 6);
            ctx->strokePath();
        } else if (type == UITableViewCellAccessoryCheckmark) {
            ctx->setStrokeColorWithColor(UIColor::colorWithRed(0.2, 0.3, 0.5, 1));
            ctx->setLineWidth(2.5);
            // In the 14 x 14 bounds the tick goes from (1, 7.7) down to (5.6, 13), then up to (13,
            // 1).
            ctx->moveToPoint(b.origin.x + 1, b.origin.y + b.size.height * 0.55);
            ctx->addLineToPoint(b.origin.x + b.size.width * 0.4, b.origin.y + b.size.height - 1);
            ctx->addLineToPoint(b.origin.x + b.size.width - 1, b.origin.y + 1);
            ctx->strokePath();
        } else {
            ctx->setStrokeColorWithColor(UIColor::colorWithWhite(0.5, 1));
            ctx->setLineWidth(3);
            // The disclosure chevron in 10 x 14 bounds: (1, 1) to (8, 7) to (1, 13).
            ctx->moveToPoint(b.origin.x + 1, b.origin.y + 1);
            ctx->addLineToPoint(b.origin.x + b.size.width - 2, b.origin.y + b.size.height / 2);
            ctx->addLineToPoint(b.origin.x + 1, b.origin.y + b.size.height - 1);
            ctx->strokePath();
        }
        ctx->restoreGState();
    }
    std::string className() const override { return "UITableViewCellAccessory"; }
};

}  // namespace

void UITableViewCell::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::whiteColor());
    // Starts at the cell's full bounds and resizes with it; layoutSubviews later narrows it to
    // leave room for an accessory.
    contentView_ = UIView::create(bounds());
    contentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Clear, so the cell's white colour and any background views show through behind the labels.
    contentView_->setBackgroundColor(nullptr);
    addSubview(contentView_);
}

void UITableViewCell::prepareForReuse() {
    // Both flags go, and each setter reruns updateSelectionDisplay, so a reused cell drops its
    // selected background and its labels' highlighted colour.
    setSelected(false);
    setHighlighted(false);
}

std::shared_ptr<UILabel> UITableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = UILabel::create();
        textLabel_->setBackgroundColor(nullptr);
        textLabel_->setOpaque(false);
        // Bold 20 in the default style, bold 18 otherwise; Value2 overrides this just below with
        // bold 12, right-aligned.
        textLabel_->setFont(UIFont::boldSystemFontOfSize(style_ == UITableViewCellStyleDefault ? 20 : 18));
        if (style_ == UITableViewCellStyleValue2) {
            textLabel_->setFont(UIFont::boldSystemFontOfSize(12));
            textLabel_->setTextColor(UIColor::colorWithRed(0.32, 0.4, 0.57, 1));
            textLabel_->setTextAlignment(NSTextAlignmentRight);
        } else {
            textLabel_->setTextColor(UIColor::blackColor());
        }
        textLabel_->setHighlightedTextColor(UIColor::whiteColor());
        // A label made while the cell is already selected or highlighted starts in that state.
        textLabel_->setHighlighted(isSelected() || isHighlighted());
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

std::shared_ptr<UILabel> UITableViewCell::detailTextLabel() {
    // The default style has no detail line: every call answers null and nothing is made.
    if (style_ == UITableViewCellStyleDefault) return nullptr;
    if (!detailTextLabel_) {
        detailTextLabel_ = UILabel::create();
        detailTextLabel_->setBackgroundColor(nullptr);
        detailTextLabel_->setOpaque(false);
        switch (style_) {
            case UITableViewCellStyleValue1:
                detailTextLabel_->setFont(UIFont::systemFontOfSize(17));
                detailTextLabel_->setTextColor(UIColor::colorWithRed(0.22, 0.33, 0.53, 1));
                detailTextLabel_->setTextAlignment(NSTextAlignmentRight);
                break;
            case UITableViewCellStyleValue2:
                detailTextLabel_->setFont(UIFont::boldSystemFontOfSize(15));
                detailTextLabel_->setTextColor(UIColor::blackColor());
                break;
            default:
                detailTextLabel_->setFont(UIFont::systemFontOfSize(14));
                detailTextLabel_->setTextColor(UIColor::colorWithWhite(0.5, 1));
                break;
        }
        detailTextLabel_->setHighlightedTextColor(UIColor::whiteColor());
        detailTextLabel_->setHighlighted(isSelected() || isHighlighted());
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

std::shared_ptr<UIImageView> UITableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = UIImageView::create();
        imageView_->setContentMode(UIViewContentModeScaleAspectFit);
        // Index 0 puts the image below the labels inside the content view.
        contentView_->insertSubviewAtIndex(imageView_, 0);
        setNeedsLayout();
    }
    return imageView_;
}

void UITableViewCell::setAccessoryType(UITableViewCellAccessoryType type) {
    // An unchanged type returns early; otherwise the old standard accessory is dropped, because
    // its size and drawing depend on the type.
    if (type == accessoryType_) return;
    accessoryType_ = type;
    if (standardAccessory_) {
        standardAccessory_->removeFromSuperview();
        standardAccessory_.reset();
    }
    // While a custom accessory view is set, the new standard one is not made yet; setAccessoryView
    // builds it when the custom view is cleared.
    if (!accessoryView_ && type != UITableViewCellAccessoryNone) addSubview(standardAccessory());
    setNeedsLayout();
}

std::shared_ptr<UIView> UITableViewCell::standardAccessory() {
    // Null for the None type; otherwise made once and kept until the type changes.
    if (!standardAccessory_ && accessoryType_ != UITableViewCellAccessoryNone) {
        auto a = UIView::make<StandardAccessory>();
        a->cell = selfAs<UITableViewCell>();
        a->setUp(accessoryType_);
        standardAccessory_ = a;
    }
    return standardAccessory_;
}

void UITableViewCell::setAccessoryView(std::shared_ptr<UIView> view) {
    if (view == accessoryView_) return;
    // The old view is removed only while it is still this cell's subview, so a view the caller has
    // moved elsewhere is left where it is.
    if (accessoryView_ && accessoryView_->superview().get() == this) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    if (accessoryView_) {
        // The standard accessory is taken off screen but kept, so clearing the custom view puts it
        // back.
        if (standardAccessory_) standardAccessory_->removeFromSuperview();
        addSubview(accessoryView_);
    } else if (auto a = standardAccessory()) {
        addSubview(a);
    }
    setNeedsLayout();
}

void UITableViewCell::setBackgroundView(std::shared_ptr<UIView> view) {
    if (view == backgroundView_) return;
    if (backgroundView_ && backgroundView_->superview().get() == this) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        backgroundView_->setFrame(bounds());
        backgroundView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        // Index 0 puts it behind the content view and the accessory.
        insertSubviewAtIndex(backgroundView_, 0);
    }
    // Reruns so a selected background view, if shown, goes back above the new background view.
    updateSelectionDisplay();
}

std::shared_ptr<UIView> UITableViewCell::selectedBackgroundView() {
    if (!selectedBackgroundView_ && selectionStyle_ != UITableViewCellSelectionStyleNone) {
        selectedBackgroundView_ = UIView::create(bounds());
        // Gray gives a light gray; blue, or any other style but None, gives blue. The None style
        // gets no view.
        selectedBackgroundView_->setBackgroundColor(selectionStyle_ == UITableViewCellSelectionStyleGray
                                                        ? UIColor::colorWithWhite(0.75, 1)
                                                        : UIColor::colorWithRed(0.02, 0.45, 0.93, 1));
    }
    return selectedBackgroundView_;
}

void UITableViewCell::setSelectedBackgroundView(std::shared_ptr<UIView> view) {
    if (selectedBackgroundView_ && selectedBackgroundView_->superview().get() == this)
        selectedBackgroundView_->removeFromSuperview();
    // Without an early return for the same view: the old one is removed if it was ours, and
    // updateSelectionDisplay shows the new one when the cell is on.
    selectedBackgroundView_ = std::move(view);
    updateSelectionDisplay();
}

void UITableViewCell::setSelected(bool selected, bool) {
    // The animated flag is ignored; the change shows at once.
    selected_ = selected;
    updateSelectionDisplay();
}

void UITableViewCell::setHighlighted(bool highlighted, bool) {
    highlighted_ = highlighted;
    updateSelectionDisplay();
}

void UITableViewCell::updateSelectionDisplay() {
    // With the None selection style, selecting or highlighting changes nothing on screen.
    bool on = (selected_ || highlighted_) && selectionStyle_ != UITableViewCellSelectionStyleNone;
    if (on) {
        if (auto sbv = selectedBackgroundView()) {
            sbv->setFrame(bounds());
            sbv->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
            // Just above the background view, so it covers that view but stays under the content
            // view and the accessory.
            if (backgroundView_ && backgroundView_->superview().get() == this) insertSubviewAbove(sbv, backgroundView_);
            else insertSubviewAtIndex(sbv, 0);
        }
    } else if (selectedBackgroundView_ && selectedBackgroundView_->superview().get() == this) {
        // Removed only while it is still this cell's subview.
        selectedBackgroundView_->removeFromSuperview();
    }
    if (textLabel_) textLabel_->setHighlighted(on);
    if (detailTextLabel_) detailTextLabel_->setHighlighted(on);
}

void UITableViewCell::setSeparatorColor(UIColorRef color) {
    if (!color) {
        // A null colour hides the line but keeps the layer for a later colour.
        if (separator_) separator_->setHidden(true);
        return;
    }
    if (!separator_) {
        separator_ = CALayer::layer();
        layer()->addSublayer(separator_);
    }
    separator_->setHidden(false);
    separator_->setBackgroundColor(std::move(color));
    CGRect b = bounds();
    // A one-point line along the bottom edge: in a 320 x 44 cell, y 43 and width 320.
    // layoutSubviews keeps it there when the cell resizes.
    separator_->setFrame(CGRectMake(0, b.size.height - 1, b.size.width, 1));
}

bool UITableViewCell::selectForTap() {
    auto table = tableView();
    // Outside a table the tap is not handled here and false is answered.
    if (!table) return false;
    table->userTappedCell(*this);
    return true;
}

void UITableViewCell::layoutSubviews() {
    CGRect b = bounds();
    const CGFloat W = b.size.width, H = b.size.height;
    if (separator_) separator_->setFrame(CGRectMake(0, H - 1, W, 1));
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);

    // A custom accessory view wins over the standard one.
    auto accessory = accessoryView_ ? accessoryView_ : standardAccessory_;
    CGFloat contentWidth = W;
    if (accessory) {
        CGSize s = accessory->frame().size;
        // A 29 x 31 detail button in a 320 x 44 cell: x = 281, y = floor(6.5) = 6, and the content
        // view gets 276 points.
        CGFloat x = W - 10 - s.width;
        accessory->setFrame(CGRectMake(x, std::floor((H - s.height) / 2), s.width, s.height));
        contentWidth = std::max<CGFloat>(0, x - 5);
    }
    contentView_->setFrame(CGRectMake(0, 0, contentWidth, H));

    // A 10-point margin plus 10 per indentation level: level 2 starts at x = 30.
    CGFloat x = 10 + 10.0 * indentation_;
    if (imageView_ && imageView_->image()) {
        CGSize s = imageView_->image()->size();
        CGFloat h = std::min(s.height, H);
        // The image's height is capped at the cell's, and its width keeps the aspect: a 60 x 60
        // image in a 44-point cell becomes 44 x 44, and x moves on by 54. A zero-height image
        // keeps its own width.
        CGFloat w = s.height > 0 ? s.width * h / s.height : s.width;
        imageView_->setFrame(CGRectMake(x, std::floor((H - h) / 2), w, h));
        x += w + 10;
    } else if (imageView_) {
        // An image view with no image collapses to a zero rect and takes no room.
        imageView_->setFrame(CGRectZero);
    }
    // Leaves a 10-point right margin, clamped at 0 when the content view is too narrow.
    CGFloat avail = std::max<CGFloat>(0, contentWidth - x - 10);
    // A label without a font counts as 20 points high.
    auto lineHeight = [](const std::shared_ptr<UILabel>& l) { return l->font() ? l->font()->lineHeight() : 20.0; };
    switch (style_) {
        case UITableViewCellStyleSubtitle: {
            CGFloat th = textLabel_ ? lineHeight(textLabel_) : 0;
            // An empty detail line takes no height, so the title alone is centred.
            CGFloat dh = detailTextLabel_ && !detailTextLabel_->text().empty() ? lineHeight(detailTextLabel_) : 0;
            // Centres both lines as a block: line heights 22 and 18 in a 44-point cell give y =
            // floor(4 / 2) = 2.
            CGFloat y = std::floor((H - th - dh) / 2);
            if (textLabel_) textLabel_->setFrame(CGRectMake(x, y, avail, th));
            if (detailTextLabel_) detailTextLabel_->setFrame(CGRectMake(x, y + th, avail, dh));
            break;
        }
        case UITableViewCellStyleValue1: {
            // The title is as wide as it fits, at most avail; with avail 266 and a 100-point
            // title, the value starts 110 in and is 156 wide.
            CGFloat tw = textLabel_ ? std::min(avail, textLabel_->sizeThatFits(CGSizeMake(avail, H)).width) : 0;
            if (textLabel_) textLabel_->setFrame(CGRectMake(x, 0, tw, H));
            if (detailTextLabel_)
                detailTextLabel_->setFrame(CGRectMake(x + tw + 10, 0, std::max<CGFloat>(0, avail - tw - 10), H));
            break;
        }
        case UITableViewCellStyleValue2: {
            // A fixed title column of at most 67 points; the value starts 73 in and takes the
            // rest.
            if (textLabel_) textLabel_->setFrame(CGRectMake(x, 0, std::min<CGFloat>(67, avail), H));
            if (detailTextLabel_)
                detailTextLabel_->setFrame(CGRectMake(x + 73, 0, std::max<CGFloat>(0, avail - 73), H));
            break;
        }
        default:
            // Only the title is placed here, across the whole width; the default style never has a
            // detail label.
            if (textLabel_) textLabel_->setFrame(CGRectMake(x, 0, avail, H));
            break;
    }
}

void UITableViewCell::describeAttributes(std::string& out) const {
    // Adds the reuse identifier quoted, the selected flag, and the accessory type as its number,
    // each only when set.
    if (!reuseIdentifier_.empty()) out += " reuseIdentifier=" + quotedText(reuseIdentifier_);
    if (selected_) out += " selected";
    if (accessoryType_ != UITableViewCellAccessoryNone) out += " accessoryType=" + std::to_string(accessoryType_);
}

}  // namespace platform::ui
