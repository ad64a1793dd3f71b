/*
 * Lays out a horizontally scrolling row of tab buttons, one per option dictionary, with optional
 * separators between them and arrow buttons in the margins when the row overflows. setItems
 * rebuilds everything: it clears the old views, picks the tab width, places tabs and separators
 * from left to right, sizes the scroll content, reapplies the selection and shows or hides the
 * arrows. The selection is an index into btns_ that paintTab colours with selectColor_. Tapping a
 * tab selects it and passes its option dictionary to the delegate. Tapping an arrow steps the
 * offset, and scrolling fades the arrows.
 */
#include "src/app/media/views/HTabBarView.h"

#include <algorithm>

#include "platform/ui/UIButton.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"
#include "src/app/media/MediaFields.h"
#include "src/app/media/views/VSeparator.h"

namespace app::media {

using platform::ui::CGFloat;
using platform::ui::CGPoint;
using platform::ui::CGRect;
using platform::ui::CGRectMake;
using platform::ui::CGSize;
using platform::ui::TargetAction;
using platform::ui::UIButton;
using platform::ui::UIButtonTypeCustom;
using platform::ui::UIColor;
using platform::ui::UIColorRef;
using platform::ui::UIControl;
using platform::ui::UIControlEventTouchUpInside;
using platform::ui::UIControlStateNormal;
using platform::ui::UIFont;
using platform::ui::UIImage;
using platform::ui::UIScrollView;
using platform::ui::UIView;
using platform::ui::UIViewRef;

namespace {

constexpr CGFloat kHTabBarInset = 15;
// Seven or more items switch to fixed 46-point tabs that scroll; fewer items share the visible
// width.
constexpr size_t kHTabBarScrollingCount = 7;
constexpr CGFloat kHTabBarScrollingWidth = 46;
constexpr CGFloat kHTabBarIndicatorWidth = 15;
constexpr CGFloat kHTabBarIndicatorHeight = 20;
constexpr CGFloat kHTabBarIndicatorStep = 64;

}  // namespace

void HTabBarView::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    selectColor_ = UIColor::blackColor();
    setBackgroundColor(UIColor::clearColor());
    const CGRect b = bounds();
    scrollView_ = UIScrollView::create(
        CGRectMake(kHTabBarInset, 0, std::max<CGFloat>(0, b.size.width - 2 * kHTabBarInset), b.size.height));
    scrollView_->setDelegate(shared_from_this());
    scrollView_->setShowsHorizontalScrollIndicator(false);
    addSubview(scrollView_);
}

void HTabBarView::setItemWidth(CGFloat width) {
    itemWidth_ = width;
    // A width of 0 or less turns automatic sizing back on, though the old width stays until
    // computeItemWidth runs.
    itemWidthFixed_ = width > 0;
}

void HTabBarView::setItems(const platform::ArrayRef& items) {
    removeTabs();
    // A null array becomes an empty one, so later count and at calls always have an array.
    items_ = items ? items : platform::Array::make(false);
    const size_t count = items_->count();
    computeItemWidth(count);
    CGFloat x = 0;
    for (size_t i = 0; i < count; ++i) {
        addTab(i, items_->at(i), x);
        // With width 46, spacing 10 and separator 1, tab 0 sits at 0, its separator at 51 and tab
        // 1 at 57. With no separators the gap between tabs is only spacing/2.
        x += itemWidth_ + spacing_ / 2;
        if (i + 1 < count && separatorWidth_ != 0) {
            addSeparator(x);
            x += separatorWidth_ + spacing_ / 2;
        }
    }
    // The trailing half-spacing is removed, so for two tabs the content width is 108 − 5 = 103,
    // the right edge of tab 1.
    scrollView_->setContentSize(CGSize{std::max<CGFloat>(0, x - spacing_ / 2), bounds().size.height});
    // The previous index is reapplied; an index past the new count leaves every tab unselected.
    selectAtIndex(selectedIndex_);
    showIndicatorsWhenScrolling();
}

// A row wider than its scroll view cuts a tab at the edge; the arrows in the margins say that
// it scrolls. A row that fits hides them.
void HTabBarView::showIndicatorsWhenScrolling() {
    const bool scrolls = scrollView_->contentSize().width > scrollView_->bounds().size.width;
    // The arrows are created the first time the row scrolls; after that they are kept and only
    // hidden or shown.
    if (scrolls && !leftIndicator_) createIndicator();
    if (!leftIndicator_ || !rightIndicator_) return;
    leftIndicator_->setHidden(!scrolls);
    rightIndicator_->setHidden(!scrolls);
    // Refreshes the arrow alphas for the current offset.
    scrollViewDidScroll(*scrollView_);
}

void HTabBarView::removeTabs() {
    for (const ButtonRef& button : btns_) button->removeFromSuperview();
    for (const UIViewRef& separator : separators_) separator->removeFromSuperview();
    btns_.clear();
    separators_.clear();
}

void HTabBarView::computeItemWidth(size_t count) {
    if (itemWidthFixed_) return;
    if (count == 0) {
        itemWidth_ = 0;
    } else if (count < kHTabBarScrollingCount) {
        const CGFloat width = scrollView_->bounds().size.width;
        // For a width of 290 with 5 items and 1-point separators, each tab is (290 − 4) / 5 = 57.2
        // points.
        itemWidth_ = (width - static_cast<CGFloat>(count - 1) * separatorWidth_) / static_cast<CGFloat>(count);
    } else {
        itemWidth_ = kHTabBarScrollingWidth;
    }
}

void HTabBarView::addTab(size_t index, const platform::Value& option, CGFloat x) {
    ButtonRef button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(x, 0, itemWidth_, bounds().size.height));
    button->setTitle(fields::textForm(option["name"]), UIControlStateNormal);
    button->titleLabel()->setFont(UIFont::systemFontOfSize(14));
    // The tag is the item index that tapItem reads back.
    button->setTag(static_cast<int>(index));
    button->addTarget(TargetAction(selfAs<HTabBarView>(), &HTabBarView::tapItem), UIControlEventTouchUpInside);
    btns_.push_back(button);
    paintTab(index, false);
    scrollView_->addSubview(button);
}

void HTabBarView::addSeparator(CGFloat x) {
    UIViewRef separator = VSeparator::create(CGRectMake(x, 0, separatorWidth_, bounds().size.height));
    separators_.push_back(separator);
    scrollView_->addSubview(separator);
}

void HTabBarView::paintTab(size_t index, bool selected) {
    const ButtonRef& button = btns_[index];
    // A selected tab shows white text on selectColor; the others show selectColor text on a clear
    // background.
    button->setTitleColor(selected ? UIColor::whiteColor() : selectColor_, UIControlStateNormal);
    button->setBackgroundColor(selected ? selectColor_ : UIColor::clearColor());
}

void HTabBarView::setSelectColor(UIColorRef color) {
    selectColor_ = std::move(color);
    // Every tab is repainted, so the new colour shows at once.
    for (size_t i = 0; i < btns_.size(); ++i) paintTab(i, static_cast<int>(i) == selectedIndex_);
}

void HTabBarView::selectAtIndex(int index) {
    const int count = static_cast<int>(btns_.size());
    if (index < 0 || index >= count) return;
    // The old tab is unpainted only if its index is still in range after a rebuild.
    if (selectedIndex_ >= 0 && selectedIndex_ < count) paintTab(static_cast<size_t>(selectedIndex_), false);
    paintTab(static_cast<size_t>(index), true);
    selectedIndex_ = index;
}

void HTabBarView::clearSelection() {
    if (selectedIndex_ >= 0 && selectedIndex_ < static_cast<int>(btns_.size()))
        paintTab(static_cast<size_t>(selectedIndex_), false);
    selectedIndex_ = -1;
}

void HTabBarView::selectWithValue(const std::string& value) {
    for (size_t i = 0; i < items_->count(); ++i) {
        if (fields::textForm(items_->at(i)["value"]) == value) {
            selectAtIndex(static_cast<int>(i));
            return;
        }
    }
    // A highlighted tab must not claim a filter that is not in force.
    clearSelection();
}

void HTabBarView::tapItem(UIControl* sender) {
    if (!sender) return;
    const int index = sender->tag();
    // The tag is checked against the item count, so a stale button cannot index past the array.
    if (index < 0 || index >= static_cast<int>(items_->count())) return;
    selectAtIndex(index);
    const platform::Value option = items_->at(static_cast<size_t>(index));
    if (auto d = delegate()) d->tabBarDidSelectItem(*this, option.dict());
}

HTabBarView::ButtonRef HTabBarView::makeIndicator(CGFloat x, int tag, const char* imageName) {
    ButtonRef button = UIButton::buttonWithType(UIButtonTypeCustom);
    // The arrow is centred vertically in the bar.
    const CGFloat y = (bounds().size.height - kHTabBarIndicatorHeight) / 2;
    button->setFrame(CGRectMake(x, y, kHTabBarIndicatorWidth, kHTabBarIndicatorHeight));
    button->setTag(tag);
    button->setImage(UIImage::imageNamed(imageName), UIControlStateNormal);
    button->addTarget(TargetAction(selfAs<HTabBarView>(), &HTabBarView::tapIndicator), UIControlEventTouchUpInside);
    addSubview(button);
    return button;
}

void HTabBarView::createIndicator() {
    if (leftIndicator_) leftIndicator_->removeFromSuperview();
    if (rightIndicator_) rightIndicator_->removeFromSuperview();
    // Tags 1 and −1 carry the step direction for tapIndicator. Both arrows sit inside the 15-point
    // margins: the left at x 0, the right at the width minus 15.
    leftIndicator_ = makeIndicator(0, 1, "arrow_left.png");
    rightIndicator_ = makeIndicator(bounds().size.width - kHTabBarIndicatorWidth, -1, "arrow_right.png");
    scrollViewDidScroll(*scrollView_);
}

void HTabBarView::tapIndicator(UIControl* sender) {
    if (!sender) return;
    const CGPoint offset = scrollView_->contentOffset();
    const CGFloat limit = std::max<CGFloat>(0, scrollView_->contentSize().width - scrollView_->bounds().size.width);
    // The left arrow (tag 1) moves 64 points toward the start, and the right (−1) 64 toward the
    // end. With content 400 and bounds 290 the limit is 110, so a right tap at offset 80 gives
    // 144, clamped to 110.
    const CGFloat x = std::clamp<CGFloat>(offset.x - sender->tag() * kHTabBarIndicatorStep, 0, limit);
    scrollView_->setContentOffset(CGPoint{x, offset.y}, true);
}

void HTabBarView::scrollViewDidScroll(UIScrollView& scrollView) {
    if (!leftIndicator_ || !rightIndicator_) return;
    const CGFloat range = scrollView.contentSize().width - scrollView.bounds().size.width;
    // Content that fits has nowhere to scroll: both arrows dim.
    const CGFloat r = range > 0 ? scrollView.contentOffset().x / range : 0;
    // At offset 0 the left arrow is at 0.4 and the right at 1.0; at the end the values swap; when
    // the row fits, both stay at 0.4.
    leftIndicator_->setAlpha(r * 0.6 + 0.4);
    rightIndicator_->setAlpha(range > 0 ? (1 - r) * 0.6 + 0.4 : 0.4);
}

}  // namespace app::media
