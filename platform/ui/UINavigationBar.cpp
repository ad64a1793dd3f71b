/*
 * Navigation bar over a stack of navigation items. Every stack or item change calls `rebuild`,
 * which tears down the shown subviews and recreates them from the top item: a back button built
 * from the item below, the left and right bar views, and the title. `place` then lays out left
 * views from the left edge, right views from the right edge, and the title centred in the space
 * between. Pushes and pops ask the delegate, when it is a `UINavigationBarDelegate`, before and
 * after. Drawing goes to an optional global hook, else the background image, else a gradient
 * chosen by tint or style.
 */
#include "platform/ui/UINavigationBar.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NoDestructor.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/CGGradient.h"
#include "platform/ui/SystemTexts.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"

namespace platform::ui {

namespace {
constexpr CGFloat kEdge = 5;  // from the bar's ends to the first items
constexpr CGFloat kGap = 5;   // between neighbouring items
}  // namespace

void UINavigationBar::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    // One title label is created here and reused by every rebuild. A clear, non-opaque background
    // lets the bar's gradient show through.
    titleLabel_ = UILabel::create();
    titleLabel_->setBackgroundColor(nullptr);
    titleLabel_->setOpaque(false);
    titleLabel_->setFont(UIFont::boldSystemFontOfSize(20));
    titleLabel_->setTextColor(UIColor::whiteColor());
    titleLabel_->setTextAlignment(NSTextAlignmentCenter);
    titleLabel_->setShadowColor(UIColor::colorWithWhite(0, 0.5));
    titleLabel_->setShadowOffset(CGSizeMake(0, -1));
    setNeedsDisplay();
}

void UINavigationBar::setBarStyle(UIBarStyle style) {
    style_ = style;
    setNeedsDisplay();
}

void UINavigationBar::setTintColor(UIColorRef color) {
    tint_ = std::move(color);
    setNeedsDisplay();
}

void UINavigationBar::setBackgroundImage(std::shared_ptr<UIImage> image, UIBarMetrics metrics) {
    (metrics == UIBarMetricsLandscapePhone ? backgroundLandscape_ : background_) = std::move(image);
    setNeedsDisplay();
}

std::shared_ptr<UIImage> UINavigationBar::backgroundImageForBarMetrics(UIBarMetrics metrics) const {
    return metrics == UIBarMetricsLandscapePhone ? backgroundLandscape_ : background_;
}

// Old items are detached first. Null and repeated entries are dropped, keeping the first
// occurrence. The animated flag is ignored, and the delegate is not asked.
void UINavigationBar::setItems(std::vector<ItemRef> items, bool) {
    for (auto& i : items_) i->setNavigationBar(nullptr);
    items_.clear();
    auto self = selfAs<UINavigationBar>();
    for (auto& i : items) {
        if (!i || std::find(items_.begin(), items_.end(), i) != items_.end()) continue;
        i->setNavigationBar(self);
        items_.push_back(std::move(i));
    }
    rebuild();
}

void UINavigationBar::pushNavigationItem(const ItemRef& item, bool) {
    // A null or already present item is ignored without a delegate call.
    if (!item || std::find(items_.begin(), items_.end(), item) != items_.end()) return;
    auto d = delegate_.lock();
    // An expired delegate, or one that is not a `UINavigationBarDelegate`, gives no veto and no
    // did-push call.
    auto* role = dynamic_cast<UINavigationBarDelegate*>(d.get());
    if (role && !role->navigationBarShouldPushItem(*this, *item)) return;
    item->setNavigationBar(selfAs<UINavigationBar>());
    items_.push_back(item);
    // Rebuilt before the did-push call, so the delegate sees the new subviews.
    rebuild();
    if (role) role->navigationBarDidPushItem(*this, *item);
}

UINavigationBar::ItemRef UINavigationBar::popNavigationItemAnimated(bool) {
    // Both an empty stack and a delegate veto return null.
    if (items_.empty()) return nullptr;
    ItemRef top = items_.back();
    auto d = delegate_.lock();
    auto* role = dynamic_cast<UINavigationBarDelegate*>(d.get());
    if (role && !role->navigationBarShouldPopItem(*this, *top)) return nullptr;
    // The delegate may have popped it already (a navigation controller pops its screen).
    auto it = std::find(items_.begin(), items_.end(), top);
    // If the delegate already removed the item, it is returned without a rebuild or a did-pop call
    // here.
    if (it == items_.end()) return top;
    items_.erase(it);
    top->setNavigationBar(nullptr);
    rebuild();
    if (role) role->navigationBarDidPopItem(*this, *top);
    return top;
}

void UINavigationBar::backButtonTapped() {
    // With fewer than two items there is no back button, so a stray tap does nothing.
    if (items_.size() < 2) return;
    popNavigationItemAnimated(true);
}

void UINavigationBar::navigationItemDidChange(UINavigationItem& item) {
    // Only the top and back items affect what is shown, so changes to deeper items skip the
    // rebuild.
    if (topItem().get() == &item || backItem().get() == &item) rebuild();
}

void UINavigationBar::rebuild() {
    // Removes only views still parented here; a view that has moved elsewhere is left alone.
    auto detach = [this](const std::shared_ptr<UIView>& v) {
        if (v && v->superview().get() == this) v->removeFromSuperview();
    };
    for (auto& v : leftViews_) detach(v);
    for (auto& v : rightViews_) detach(v);
    detach(shownTitle_);
    detach(backButton_);
    leftViews_.clear();
    rightViews_.clear();
    shownTitle_.reset();
    backButton_.reset();

    ItemRef item = topItem();
    if (!item) return;
    ItemRef back = backItem();
    // A back button appears when there is an item below, the top item does not hide it, and either
    // there are no left items or the left items supplement it.
    bool showBack = back && !item->hidesBackButton() &&
                    (item->leftBarButtonItems().empty() || item->leftItemsSupplementBackButton());
    if (showBack) {
        // Title precedence: the back item's `backBarButtonItem` title, then the back item's own
        // title, then the system "Back" text.
        std::string title = systemText("Back");
        if (auto b = back->backBarButtonItem(); b && !b->title().empty()) title = b->title();
        else if (!back->title().empty()) title = back->title();
        backButton_ = UIButton::create();
        backButton_->setTitle(title, UIControlStateNormal);
        backButton_->titleLabel()->setFont(UIFont::boldSystemFontOfSize(12));
        backButton_->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
        backButton_->setBackgroundColor(UIColor::colorWithWhite(1, 0.18));
        backButton_->layer()->setCornerRadius(5);
        backButton_->layer()->setBorderWidth(1);
        backButton_->layer()->setBorderColor(UIColor::colorWithWhite(0, 0.35));
        backButton_->setContentEdgeInsets(UIEdgeInsetsMake(0, 12, 0, 8));
        CGSize fit = backButton_->sizeThatFits(CGSizeMake(1000, 30));
        // Width is clamped to 50...150 at height 30: a fitted width of 38 becomes 50, and 200
        // becomes 150.
        backButton_->setFrame(CGRectMake(0, 0, std::min<CGFloat>(std::max<CGFloat>(fit.width, 50), 150), 30));
        // Captured weakly so the button's action does not keep the bar alive; if the bar is gone,
        // the tap does nothing.
        std::weak_ptr<UINavigationBar> weak = selfAs<UINavigationBar>();
        backButton_->addTarget(TargetAction::function([weak](Object*) {
                                   if (auto bar = weak.lock()) bar->backButtonTapped();
                               }),
                               UIControlEventTouchUpInside);
        // Pushed first, so the back button is placed leftmost, ahead of the item's left views.
        leftViews_.push_back(backButton_);
    }
    for (auto& b : item->leftBarButtonItems())
        if (auto v = b->barView()) leftViews_.push_back(v);
    for (auto& b : item->rightBarButtonItems())
        if (auto v = b->barView()) rightViews_.push_back(v);
    // A custom title view wins over title text; with neither, no title is shown.
    if (item->titleView()) {
        shownTitle_ = item->titleView();
    } else if (!item->title().empty()) {
        titleLabel_->setText(item->title());
        shownTitle_ = titleLabel_;
    }
    if (shownTitle_) addSubview(shownTitle_);
    for (auto& v : leftViews_) addSubview(v);
    for (auto& v : rightViews_) addSubview(v);
    place();
}

// Example with W=320, H=44, one left view 50 wide and one right view 40 wide: left ends at 5+50+5
// = 60, the right view goes at 275, and right ends at 270. A 120-wide title sits at floor(100) =
// 100. A 250-wide title is cut to 210 and pushed from 55 to 60.
void UINavigationBar::place() {
    const CGFloat W = bounds().size.width, H = bounds().size.height;
    CGFloat left = kEdge;
    for (auto& v : leftViews_) {
        CGSize s = v->frame().size;
        // Each view keeps its own size and is centred vertically, floored to whole points.
        v->setFrame(CGRectMake(left, std::floor((H - s.height) / 2), s.width, s.height));
        left += s.width + kGap;
    }
    CGFloat right = W - kEdge;
    for (auto& v : rightViews_) {
        CGSize s = v->frame().size;
        right -= s.width;
        v->setFrame(CGRectMake(right, std::floor((H - s.height) / 2), s.width, s.height));
        right -= kGap;
    }
    if (!shownTitle_) return;
    CGSize s = shownTitle_->frame().size;
    CGFloat h = s.height;
    // The built-in label gets its fitted width and the full bar height; a custom title view keeps
    // its own frame size.
    if (shownTitle_ == titleLabel_) {
        s = titleLabel_->sizeThatFits(CGSizeMake(W, H));
        h = H;
    }
    CGFloat w = s.width;
    // When the left and right views overlap, the title gets zero width.
    CGFloat space = std::max<CGFloat>(0, right - left);
    if (w > space) w = space;
    CGFloat x = std::floor((W - w) / 2);
    // The right-side check runs last, so it wins when the title cannot clear both sides.
    if (x < left) x = left;
    if (x + w > right) x = right - w;
    shownTitle_->setFrame(CGRectMake(x, std::floor((H - h) / 2), w, h));
}

// Relays out the existing views without rebuilding them.
void UINavigationBar::layoutSubviews() { place(); }

namespace {

// Installed once at start-up on the main thread, read there while drawing.
UINavigationBar::SubviewHook& navigationBarSubviewHook() {
    // Empty until installed; `NoDestructor` keeps it through exit.
    static NoDestructor<UINavigationBar::SubviewHook> hook;
    return *hook;
}

UINavigationBar::BackgroundHook& navigationBarBackgroundHook() {
    static NoDestructor<UINavigationBar::BackgroundHook> hook;
    return *hook;
}

}  // namespace

void UINavigationBar::setDidAddSubviewHook(SubviewHook hook) { navigationBarSubviewHook() = std::move(hook); }

void UINavigationBar::setBackgroundDrawingHook(BackgroundHook hook) { navigationBarBackgroundHook() = std::move(hook); }

void UINavigationBar::didAddSubview(UIView& subview) {
    UIView::didAddSubview(subview);
    // The base class runs first; the hook runs only when one is installed.
    if (const SubviewHook& hook = navigationBarSubviewHook()) hook(*this, subview);
}

void UINavigationBar::drawRect(const CGRect& rect) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    // A hook returning true replaces all default drawing; returning false falls through to it.
    if (const BackgroundHook& hook = navigationBarBackgroundHook(); hook && hook(*this, rect)) return;
    CGRect b = bounds();
    // A background image fills the bounds and skips both the gradient and the bottom line.
    if (background_) {
        background_->drawInRect(b);
        return;
    }
    UIColorRef top, bottom;
    if (tint_) {
        double r = tint_->red(), g = tint_->green(), bl = tint_->blue();
        // Each channel moves 30% toward 1, so 0.5 becomes 0.65, giving a lighter top over the pure
        // tint.
        auto lift = [](double v) { return std::min(1.0, v + (1 - v) * 0.3); };
        top = UIColor::colorWithRed(lift(r), lift(g), lift(bl), 1);
        bottom = UIColor::colorWithRed(r, g, bl, 1);
    } else if (style_ != UIBarStyleDefault) {
        top = UIColor::colorWithWhite(0.25, 1);
        bottom = UIColor::colorWithWhite(0.02, 1);
    } else {
        top = UIColor::colorWithRed(0.69, 0.75, 0.82, 1);
        bottom = UIColor::colorWithRed(0.43, 0.52, 0.64, 1);
    }
    // Vertical gradient from top to bottom, clipped to the bounds; skipped if the gradient cannot
    // be created.
    if (auto g = CGGradient::createWithColors({top, bottom})) {
        ctx->saveGState();
        ctx->clipToRect(b);
        ctx->drawLinearGradient(*g, CGPointMake(0, b.origin.y), CGPointMake(0, b.origin.y + b.size.height), 0);
        ctx->restoreGState();
    }
    ctx->setFillColorWithColor(UIColor::colorWithWhite(0, 0.4));
    // A 1-point dark line along the bottom edge, drawn over the gradient.
    ctx->fillRect(CGRectMake(b.origin.x, b.origin.y + b.size.height - 1, b.size.width, 1));
}

// Height is always 44; the proposed width is kept.
CGSize UINavigationBar::sizeThatFits(CGSize size) const { return CGSizeMake(size.width, 44); }

void UINavigationBar::describeAttributes(std::string& out) const {
    // The style is printed as its integer value.
    if (style_ != UIBarStyleDefault) out += " barStyle=" + std::to_string(style_);
    if (auto item = topItem(); item && !item->title().empty()) out += " title=" + quotedText(item->title());
}

}  // namespace platform::ui
