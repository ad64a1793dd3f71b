/*
 * Draws a bar of items, each shown by a private button control, side by side in equal slices.
 * setItems registers the bar on each item and drops nulls and duplicates; rebuild then recreates
 * every button. A tap goes from a button's touch-up-inside action to userSelectedItem, which
 * selects the item and tells the delegate. setSelectedItem and itemDidChange only update the
 * buttons that exist. Buttons hold their item and bar weakly, so a button that outlives either
 * draws nothing for it and ignores taps.
 */
#include "platform/ui/UITabBar.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/CGContext.h"
#include "platform/ui/CGGradient.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITabBarItem.h"

namespace platform::ui {

namespace {

// One item's button: image above, title below, a badge at the top right.
class TabBarButton : public UIControl {
public:
    std::weak_ptr<UITabBarItem> item;
    std::weak_ptr<UITabBar> bar;
    // Copy of the bar's selectedTint_, set by rebuild and setSelectedImageTintColor; used only for
    // the mark of a selected item without an image.
    UIColorRef tint;

    void initWithFrame(const CGRect& frame) override {
        UIControl::initWithFrame(frame);
        // Both links are locked on every tap, and the tap is dropped if either is gone.
        addTarget(TargetAction::function([this](Object*) {
                      auto b = bar.lock();
                      auto i = item.lock();
                      if (b && i) b->userSelectedItem(i);
                  }),
                  UIControlEventTouchUpInside);
    }

    void drawRect(const CGRect&) override {
        CGContext* ctx = UIGraphicsGetCurrentContext();
        auto i = item.lock();
        if (!ctx || !i) return;
        CGRect b = bounds();
        // A selected button gets a translucent white rounded rectangle, inset 2 with radius 3.
        if (isSelected()) {
            ctx->saveGState();
            ctx->setFillColorWithColor(UIColor::colorWithWhite(1, 0.15));
            ctx->addPath(roundedRectPath(CGRectInset(b, 2, 2), 3));
            ctx->fillPath();
            ctx->restoreGState();
        }
        // Uses the finished image for the current state if one is set, otherwise the plain image,
        // which may be null.
        auto img = isSelected() && i->finishedSelectedImage()      ? i->finishedSelectedImage()
                   : !isSelected() && i->finishedUnselectedImage() ? i->finishedUnselectedImage()
                                                                   : i->image();
        if (img) {
            CGSize s = img->size();
            // Fits the image in 30x30 and never enlarges it; max(1,...) guards against a zero
            // size. A 60x40 image scales by 0.5 to 30x20 and is drawn at y 4+5 = 9.
            double scale = std::min({1.0, 30 / std::max(1.0, s.width), 30 / std::max(1.0, s.height)});
            CGSize d{s.width * scale, s.height * scale};
            img->drawInRect(CGRectMake(b.origin.x + (b.size.width - d.width) / 2, b.origin.y + 4 + (30 - d.height) / 2,
                                       d.width, d.height));
        } else {
            // Without an image: the "More" item's three dots, else a plain mark where the icon
            // would be.
            ctx->setFillColorWithColor(isSelected() ? (tint ? tint : UIColor::colorWithRed(0.2, 0.6, 1, 1))
                                                    : UIColor::colorWithWhite(0.55, 1));
            const CGFloat middle = b.origin.x + b.size.width / 2;
            if (i->systemItem() == UITabBarSystemItemMore) {
                // Three 7-wide dots centred at -10, 0 and +10 from the middle.
                for (CGFloat dx : {-10.0, 0.0, 10.0})
                    ctx->fillEllipseInRect(CGRectMake(middle + dx - 3.5, b.origin.y + 13.5, 7, 7));
            } else {
                ctx->fillEllipseInRect(CGRectMake(middle - 9, b.origin.y + 8, 18, 18));
            }
        }
        auto font = UIFont::boldSystemFontOfSize(10);
        ctx->setFillColorWithColor(isSelected() ? UIColor::whiteColor() : UIColor::colorWithWhite(0.6, 1));
        // The title fills a 13-tall band at the bottom, inset 1 at each side, and is truncated at
        // the tail.
        string_drawing::drawInRect(i->title(),
                                   CGRectMake(b.origin.x + 1, b.origin.y + b.size.height - 14, b.size.width - 2, 13),
                                   font, NSLineBreakByTruncatingTail, NSTextAlignmentCenter);
        if (!i->badgeValue().empty()) {
            auto bf = UIFont::boldSystemFontOfSize(11);
            CGSize ts = string_drawing::sizeWithFont(i->badgeValue(), bf);
            // The badge is at least 18 wide, else text width plus 10; text 20 wide gives 30. Its
            // left edge is 4 right of centre.
            double w = std::max(18.0, ts.width + 10);
            CGRect r = CGRectMake(b.origin.x + b.size.width / 2 + 4, b.origin.y + 1, w, 18);
            ctx->setFillColorWithColor(UIColor::colorWithRed(0.86, 0.1, 0.1, 1));
            ctx->addPath(roundedRectPath(r, 9));
            ctx->fillPath();
            ctx->setFillColorWithColor(UIColor::whiteColor());
            string_drawing::drawInRect(i->badgeValue(), CGRectMake(r.origin.x, r.origin.y + 2, r.size.width, 14), bf,
                                       NSLineBreakByClipping, NSTextAlignmentCenter);
        }
    }

    // The item's title is the button's text, or empty once the item is gone.
    std::string displayedText() const override {
        auto i = item.lock();
        return i ? i->title() : std::string();
    }
    void describeAttributes(std::string& out) const override {
        UIControl::describeAttributes(out);
        if (auto i = item.lock()) {
            out += " title=" + quotedText(i->title());
            if (!i->badgeValue().empty()) out += " badge=" + quotedText(i->badgeValue());
        }
    }
    std::string className() const override { return "UITabBarButton"; }
};

}  // namespace

void UITabBar::setItems(std::vector<ItemRef> items, bool) {
    // Old items are detached from the bar first, so items that are dropped no longer refer to it.
    for (auto& i : items_) i->setTabBar(nullptr);
    items_.clear();
    auto self = selfAs<UITabBar>();
    for (auto& i : items) {
        // Nulls are skipped, and for repeated items the first occurrence wins.
        if (!i || std::find(items_.begin(), items_.end(), i) != items_.end()) continue;
        i->setTabBar(self);
        items_.push_back(std::move(i));
    }
    // A selection that is not in the new list is cleared.
    if (auto sel = selected_.lock(); sel && std::find(items_.begin(), items_.end(), sel) == items_.end())
        selected_.reset();
    rebuild();
}

void UITabBar::setSelectedItem(const ItemRef& item) {
    // An item that is not on the bar is ignored; null clears the selection.
    if (item && std::find(items_.begin(), items_.end(), item) == items_.end()) return;
    selected_ = item;
    for (auto& b : buttons_) {
        // The cast holds because rebuild fills buttons_ only with TabBarButton.
        auto* tb = static_cast<TabBarButton*>(b.get());
        b->setSelected(item && tb->item.lock() == item);
        b->setNeedsDisplay();
    }
}

void UITabBar::userSelectedItem(const ItemRef& item) {
    // Null or disabled items ignore the tap.
    if (!item || !item->isEnabled()) return;
    setSelectedItem(item);
    auto d = delegate_.lock();
    if (auto* role = dynamic_cast<UITabBarDelegate*>(d.get())) role->tabBarDidSelectItem(*this, *item);
}

// The argument is not used; every button re-reads its item's enabled flag and redraws.
void UITabBar::itemDidChange(UITabBarItem&) {
    for (auto& b : buttons_) {
        auto* tb = static_cast<TabBarButton*>(b.get());
        if (auto i = tb->item.lock()) b->setEnabled(i->isEnabled());
        b->setNeedsDisplay();
    }
}

void UITabBar::setTintColor(UIColorRef color) {
    tint_ = std::move(color);
    setNeedsDisplay();
}

void UITabBar::setSelectedImageTintColor(UIColorRef color) {
    selectedTint_ = std::move(color);
    for (auto& b : buttons_) static_cast<TabBarButton*>(b.get())->tint = selectedTint_;
}

void UITabBar::setBackgroundImage(std::shared_ptr<UIImage> image) {
    background_ = std::move(image);
    setNeedsDisplay();
}

void UITabBar::rebuild() {
    // Old buttons leave the view before new ones are made for the current items.
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    auto self = selfAs<UITabBar>();
    auto selected = selected_.lock();
    for (auto& i : items_) {
        auto b = UIView::make<TabBarButton>();
        b->item = i;
        b->bar = self;
        b->tint = selectedTint_;
        b->setEnabled(i->isEnabled());
        b->setSelected(i == selected);
        buttons_.push_back(b);
        addSubview(b);
    }
    // Lays the buttons out at once, without waiting for a layout pass.
    layoutSubviews();
}

void UITabBar::layoutSubviews() {
    if (buttons_.empty()) return;
    CGRect b = bounds();
    // Edges are floored, so the widths add up to the full width with no gaps: 320 over 3 gives
    // edges 0, 106, 213, 320 and widths 106, 107, 107.
    double w = b.size.width / static_cast<double>(buttons_.size());
    for (size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setFrame(CGRectMake(
            std::floor(w * static_cast<double>(i)), 0,
            std::floor(w * static_cast<double>(i + 1)) - std::floor(w * static_cast<double>(i)), b.size.height));
}

void UITabBar::drawRect(const CGRect&) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    CGRect b = bounds();
    // A background image replaces the gradient entirely.
    if (background_) {
        background_->drawInRect(b);
        return;
    }
    UIColorRef base = tint_ ? tint_ : UIColor::colorWithWhite(0.1, 1);
    // The top colour is each channel of the base plus 0.15, capped at 1; the default base white
    // 0.1 gives a top of 0.25.
    auto top = UIColor::colorWithRed(std::min(1.0, base->red() + 0.15), std::min(1.0, base->green() + 0.15),
                                     std::min(1.0, base->blue() + 0.15), 1);
    if (auto g = CGGradient::createWithColors({top, base})) {
        ctx->saveGState();
        ctx->clipToRect(b);
        ctx->drawLinearGradient(*g, CGPointMake(0, b.origin.y), CGPointMake(0, b.origin.y + b.size.height), 0);
        ctx->restoreGState();
    }
}

// Keeps the offered width, and the height is always 49.
CGSize UITabBar::sizeThatFits(CGSize size) const { return CGSizeMake(size.width, 49); }

}  // namespace platform::ui
