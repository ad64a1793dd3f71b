/*
 * A drop-down menu view sized to the key window: a shadowed arrow box under an anchor point,
 * holding item buttons and separator lines in a scroll view. An entry that is not a BDropMenuItem
 * is drawn as a separator, and the filter item is left out, matched by identity or by name.
 * setItems and setFilterItem redo both the frame (reDraw) and the rows (setup). show attaches the
 * menu to the key window. A row tap tells the delegate and then hides the menu; a touch ending on
 * the menu itself only hides it.
 */
#include "src/common/ext/BDropMenu.h"

#include <algorithm>

#include "platform/foundation/Utf.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIWindow.h"
#include "src/common/ext/BDropMenuBackground.h"
#include "src/common/ext/BLineView.h"

namespace common::ext {

using namespace platform::ui;

namespace {

// Space between consecutive entries; none is added after the last one.
constexpr double kDropMenuGap = 4;
constexpr double kDropMenuSeparatorHeight = 2;
// The box is tall enough for at most this many entries; any more are reached by scrolling.
constexpr size_t kDropMenuVisibleEntries = 6;
// The smallest gap allowed between the box and the left or right edge of the window.
constexpr double kDropMenuEdgeMargin = 10;
constexpr double kDropMenuBoxInset = 4;
constexpr double kDropMenuBoxBottom = 8;

// Falls back to the main screen's bounds when there is no key window.
CGRect dropMenuWindowBounds() {
    if (auto window = UIWindow::keyWindow()) return window->bounds();
    return UIScreen::mainScreen()->bounds();
}

}  // namespace

std::shared_ptr<BDropMenu> BDropMenu::create() { return make<BDropMenu>(dropMenuWindowBounds()); }

void BDropMenu::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::clearColor());
    bgView_ = BDropMenuBackground::create();
    const CALayerRef& shadow = bgView_->layer();
    shadow->setShadowColor(UIColor::colorWithWhite(0, 0.9));
    shadow->setShadowRadius(1);
    shadow->setShadowOpacity(1);
    shadow->setShadowOffset(CGSizeMake(0, 1));
    addSubview(bgView_);
    contentView_ = UIScrollView::create(CGRectZero);
    contentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    contentView_->setAlwaysBounceVertical(true);
    bgView_->addSubview(contentView_);
}

void BDropMenu::setItems(std::vector<Entry> items) {
    items_ = std::move(items);
    reDraw();
    setup();
}

void BDropMenu::setFilterItem(BDropMenuItemRef item) {
    filterItem_ = std::move(item);
    reDraw();
    setup();
}

// With no filter, nothing is filtered. Matching by name hides every item sharing the filter's
// name, and two unnamed items match because both names are nullopt.
bool BDropMenu::isFiltered(const BDropMenuItem& item) const {
    return filterItem_ && (&item == filterItem_.get() || item.name() == filterItem_->name());
}

// Nothing is listed when the menu has no entries or its only entry is the filtered item.
bool BDropMenu::showsNothing() const {
    if (items_.empty()) return true;
    if (items_.size() != 1) return false;
    const auto* only = dynamic_cast<const BDropMenuItem*>(items_.front().get());
    return only && isFiltered(*only);
}

// A separator is kept only after the first visible row. [line, A, line, B] gives A, line, B; with
// A filtered it gives only B. Trailing separators remain.
std::vector<BDropMenu::Shown> BDropMenu::shownEntries() const {
    std::vector<Shown> shown;
    bool anyRow = false;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (const auto* item = dynamic_cast<const BDropMenuItem*>(items_[i].get())) {
            if (isFiltered(*item)) continue;
            shown.push_back({i, true});
            anyRow = true;
        } else if (anyRow) {
            shown.push_back({i, false});
        }
    }
    return shown;
}

// Counts at most six entries, with gaps only between them. With a row height of 40, [row, line,
// row] gives 40+4+2+4+40 = 90.
double BDropMenu::heightForContentView() const {
    const std::vector<Shown> shown = shownEntries();
    double height = 0;
    const size_t count = std::min(shown.size(), kDropMenuVisibleEntries);
    for (size_t i = 0; i < count; ++i) {
        if (height > 0) height += kDropMenuGap;
        height += shown[i].isRow ? itemHeight_ : kDropMenuSeparatorHeight;
    }
    return height;
}

std::shared_ptr<UIButton> BDropMenu::makeRow(const BDropMenuItem& item, size_t index, double y, int row) {
    auto button = UIButton::create(CGRectMake(0, y, contentView_->bounds().size.width, itemHeight_));
    // The tag holds the index into items_, not the visible position, so selectItem can find the
    // item. Even and odd rows alternate between the 0.8 and 0.9 greys.
    button->setTag(static_cast<int>(index));
    button->setBackgroundColor(UIColor::colorWithWhite(row % 2 == 0 ? 0.8 : 0.9, 1));
    button->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
    button->titleLabel()->setFont(UIFont::boldSystemFontOfSize(14));
    button->setTitle(platform::utf::toUpper(item.name().value_or("")), UIControlStateNormal);
    button->addTarget(TargetAction(selfAs<BDropMenu>(), &BDropMenu::selectItem), UIControlEventTouchUpInside);
    return button;
}

void BDropMenu::setup() {
    // Iterates over a copy of the subviews, because removing a view changes the live list.
    for (const UIViewRef& row : std::vector<UIViewRef>(contentView_->subviews())) row->removeFromSuperview();
    if (showsNothing()) return;
    const double width = contentView_->bounds().size.width;
    double y = 0;
    int rows = 0;
    // Every shown entry gets a subview, using the same spacing as heightForContentView; entries
    // beyond six scroll.
    for (const Shown& entry : shownEntries()) {
        if (entry.isRow) {
            const auto& item = static_cast<const BDropMenuItem&>(*items_[entry.index]);
            contentView_->addSubview(makeRow(item, entry.index, y, rows++));
            y += itemHeight_ + kDropMenuGap;
        } else {
            contentView_->addSubview(BLineView::create(CGRectMake(0, y, width, kDropMenuSeparatorHeight)));
            y += kDropMenuSeparatorHeight + kDropMenuGap;
        }
    }
    // The trailing gap is removed. std::max keeps the size at zero when only separators were given
    // and none were shown.
    contentView_->setContentSize(CGSizeMake(width, std::max(0.0, y - kDropMenuGap)));
}

void BDropMenu::reDraw() {
    if (showsNothing()) {
        setHidden(true);
        return;
    }
    const auto anchor = anchor_.lock();
    // The anchor offset is converted into window coordinates. Without a live anchor, offset_ is
    // taken as already being in window coordinates.
    const CGPoint p = anchor ? anchor->convertPointToView(offset_, nullptr) : offset_;
    const double windowWidth = dropMenuWindowBounds().size.width;
    // Centres the box under the point, then clamps it. With a window 320 wide, a menu 200 wide and
    // p.x at 300, x is 200 and overruns the edge, so it becomes 320-200-10 = 110.
    double x = p.x - menuWidth_ / 2;
    if (x < kDropMenuEdgeMargin) x = kDropMenuEdgeMargin;
    else if (x + menuWidth_ > windowWidth) x = windowWidth - menuWidth_ - kDropMenuEdgeMargin;
    const double h = heightForContentView();
    // Passes the point's x measured from the box's left edge (190 in the example above), so it
    // still lines up with the anchor after clamping.
    bgView_->setAnchorPoint(CGPointMake(p.x - x, 0));
    // The box height is the content height plus the arrow and the bottom margin; the content sits
    // inset below the arrow.
    bgView_->setFrame(CGRectMake(x, p.y, menuWidth_, h + BDropMenuBackground::kArrowHeight + kDropMenuBoxBottom));
    contentView_->setFrame(CGRectMake(kDropMenuBoxInset, kDropMenuBoxInset + BDropMenuBackground::kArrowHeight,
                                      menuWidth_ - 2 * kDropMenuBoxInset, h));
}

void BDropMenu::show() {
    if (items_.empty()) return;
    // With fewer than three entries, a filtered item among them keeps the menu closed: [A, B] with
    // B filtered does not open.
    if (items_.size() < 3 && std::any_of(items_.begin(), items_.end(), [this](const Entry& e) {
            const auto* item = dynamic_cast<const BDropMenuItem*>(e.get());
            return item && isFiltered(*item);
        }))
        return;
    if (!superview()) {
        if (auto window = UIWindow::keyWindow()) window->addSubview(selfAs<UIView>());
    }
    reDraw();
    setHidden(false);
}

void BDropMenu::hide() {
    if (!superview()) return;
    setHidden(true);
    removeFromSuperview();
}

void BDropMenu::toggle() {
    // A menu that is not in any window opens even when it is not hidden.
    if (isHidden() || !window()) show();
    else hide();
}

bool BDropMenu::isShow() const { return !isHidden() && superview() != nullptr; }

void BDropMenu::selectItem(UIButton* button) {
    if (!button) return;
    const auto keep = selfAs<BDropMenu>();  // the delegate may drop its last reference
    const auto index = static_cast<size_t>(button->tag());
    // A tag past the end, or a separator entry, gives no item; the delegate is then not called,
    // but the menu still hides.
    const auto item = index < items_.size() ? std::dynamic_pointer_cast<BDropMenuItem>(items_[index]) : nullptr;
    const platform::ObjectRef delegate = delegate_.lock();
    if (auto* listener = dynamic_cast<BDropMenuDelegate*>(delegate.get()); listener && item)
        listener->dropMenuDidSelectItem(*this, item);
    hide();
}

// Any touch that ends on the menu view itself, rather than on a row button, closes the menu.
void BDropMenu::touchesEnded(const UITouchSet&, UIEvent*) { hide(); }

}  // namespace common::ext
