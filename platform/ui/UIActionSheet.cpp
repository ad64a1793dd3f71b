/*
 * Builds and runs the action sheet. initWithFrame makes a dimmed, full-size backdrop holding a
 * dark panel with a wrapping title label. setUp and the index setters keep the button titles and
 * the cancel and destructive indices, and rebuildButtons recreates one button view per title
 * whenever these change. layoutSubviews stacks the title, the other buttons and then the cancel
 * button, and pins the panel to the bottom of the bounds. present and
 * dismissWithClickedButtonIndex wrap AlertWindow::show and hide in the delegate's will and did
 * calls, and a tap reaches panelButtonTapped, which tells the delegate before dismissing.
 */
#include "platform/ui/UIActionSheet.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/StringDrawing.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"

namespace platform::ui {

namespace {
// Margin around the panel's contents, also used between the title and the first button.
constexpr CGFloat kPad = 10;
constexpr CGFloat kButtonHeight = 44;
constexpr CGFloat kButtonGap = 8;
}  // namespace

void UIActionSheet::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::colorWithWhite(0, 0.4));
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    sheet_ = UIView::create();
    sheet_->setBackgroundColor(UIColor::colorWithRed(0.1, 0.12, 0.18, 0.92));
    addSubview(sheet_);
    titleLabel_ = UILabel::create();
    titleLabel_->setBackgroundColor(nullptr);
    titleLabel_->setOpaque(false);
    titleLabel_->setFont(UIFont::systemFontOfSize(13));
    titleLabel_->setTextColor(UIColor::colorWithWhite(0.85, 1));
    titleLabel_->setTextAlignment(NSTextAlignmentCenter);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setLineBreakMode(NSLineBreakByWordWrapping);
    sheet_->addSubview(titleLabel_);
}

// Appends to buttons_, so it numbers correctly only on a fresh sheet. For example, destructive
// "Delete", others {"A", "B"} and cancel "Cancel" give indices 0, 1, 2 and 3, with
// destructiveIndex_ 0 and cancelIndex_ 3.
void UIActionSheet::setUp(std::string title, const std::shared_ptr<Object>& delegate, std::string cancelButtonTitle,
                          std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles) {
    title_ = std::move(title);
    titleLabel_->setText(title_);
    delegate_ = delegate;
    if (!destructiveButtonTitle.empty()) {
        destructiveIndex_ = 0;
        buttons_.push_back(std::move(destructiveButtonTitle));
    }
    for (auto& t : otherButtonTitles) buttons_.push_back(std::move(t));
    if (!cancelButtonTitle.empty()) {
        cancelIndex_ = static_cast<int>(buttons_.size());
        buttons_.push_back(std::move(cancelButtonTitle));
    }
    rebuildButtons();
}

void UIActionSheet::setTitle(std::string title) {
    title_ = std::move(title);
    titleLabel_->setText(title_);
    setNeedsLayout();
}

// The cancel and destructive indices stay as they were, so a title added after the cancel button
// gets a higher index but is still laid out above it.
int UIActionSheet::addButtonWithTitle(std::string title) {
    buttons_.push_back(std::move(title));
    rebuildButtons();
    return static_cast<int>(buttons_.size()) - 1;
}

std::string UIActionSheet::buttonTitleAtIndex(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= buttons_.size()) return {};
    return buttons_[static_cast<size_t>(index)];
}

// An index outside [0, numberOfButtons()) means no cancel button (-1). The rebuild recolours the
// buttons for the new role.
void UIActionSheet::setCancelButtonIndex(int index) {
    cancelIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
    rebuildButtons();
}

void UIActionSheet::setDestructiveButtonIndex(int index) {
    destructiveIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
    rebuildButtons();
}

// Gives -1 when every button is the cancel or the destructive one, or when there are none.
int UIActionSheet::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_ && i != destructiveIndex_) return i;
    return -1;
}

// The old views are taken off the panel before new ones are made, so titles and roles never leave
// stale buttons behind.
void UIActionSheet::rebuildButtons() {
    for (auto& b : buttonViews_) b->removeFromSuperview();
    buttonViews_.clear();
    // Each button's action holds the sheet weakly, so the sheet's own buttons do not keep it
    // alive. The button's tag and the captured index both equal its position in buttons_.
    std::weak_ptr<UIActionSheet> weak = selfAs<UIActionSheet>();
    for (size_t i = 0; i < buttons_.size(); ++i) {
        int index = static_cast<int>(i);
        auto b = UIButton::create();
        b->setTitle(buttons_[i], UIControlStateNormal);
        b->titleLabel()->setFont(UIFont::boldSystemFontOfSize(19));
        // Cancel and destructive buttons get white titles on dark or red fills; the others get
        // black on near-white.
        bool cancel = index == cancelIndex_, destructive = index == destructiveIndex_;
        b->setTitleColor(cancel || destructive ? UIColor::whiteColor() : UIColor::blackColor(), UIControlStateNormal);
        b->setBackgroundColor(destructive ? UIColor::colorWithRed(0.8, 0.1, 0.1, 1)
                              : cancel    ? UIColor::colorWithWhite(0.25, 1)
                                          : UIColor::colorWithWhite(0.95, 1));
        b->layer()->setCornerRadius(8);
        b->layer()->setBorderWidth(1);
        b->layer()->setBorderColor(UIColor::colorWithWhite(0, 0.6));
        b->setTag(index);
        b->addTarget(TargetAction::function([weak, index](Object*) {
                         if (auto self = weak.lock()) self->panelButtonTapped(index);
                     }),
                     UIControlEventTouchUpInside);
        buttonViews_.push_back(b);
        sheet_->addSubview(b);
    }
    setNeedsLayout();
}

void UIActionSheet::layoutSubviews() {
    const CGFloat W = bounds().size.width, H = bounds().size.height;
    const CGFloat inner = W - 2 * kPad;
    CGFloat y = kPad;
    if (!title_.empty()) {
        // The title wraps at the inner width with a height of 10000, which is effectively
        // unbounded, so the label gets its full height.
        CGFloat th = string_drawing::sizeWithFont(title_, titleLabel_->font(), CGSizeMake(inner, 10000),
                                                  NSLineBreakByWordWrapping)
                         .height;
        titleLabel_->setFrame(CGRectMake(kPad, y, inner, th));
        y += th + kPad;
    } else {
        titleLabel_->setFrame(CGRectZero);
    }
    // Every button except the cancel one is placed in index order, and the cancel button is placed
    // last.
    std::vector<size_t> order;
    for (size_t i = 0; i < buttonViews_.size(); ++i)
        if (static_cast<int>(i) != cancelIndex_) order.push_back(i);
    for (size_t i : order) {
        buttonViews_[i]->setFrame(CGRectMake(kPad, y, inner, kButtonHeight));
        y += kButtonHeight + kButtonGap;
    }
    if (cancelIndex_ >= 0 && static_cast<size_t>(cancelIndex_) < buttonViews_.size()) {
        // Worked example with W 320 (inner width 300), no title, one other button and a cancel
        // button: y goes 10, then 62 after the first button. The cancel button sits at 70, and y
        // becomes 122.
        y += kButtonGap;  // the cancel button stands apart
        buttonViews_[static_cast<size_t>(cancelIndex_)]->setFrame(CGRectMake(kPad, y, inner, kButtonHeight));
        y += kButtonHeight + kButtonGap;
    }
    // Swaps the gap left after the last button for the bottom pad. In the example this gives 124,
    // so the panel sits at y 356 when H is 480.
    y += kPad - kButtonGap;
    // Clamped at 0 so a panel taller than the bounds keeps its top on screen.
    sheet_->setFrame(CGRectMake(0, std::max<CGFloat>(0, H - y), W, y));
}

void UIActionSheet::present() {
    // An early return, so repeated show calls send no second will or did.
    if (isVisible()) return;
    auto self = selfAs<UIActionSheet>();
    auto d = delegate_.lock();
    auto* role = dynamic_cast<UIActionSheetDelegate*>(d.get());
    if (role) role->willPresentActionSheet(*this);
    AlertWindow::show(self);
    // Lays out once shown, so the frames come from the bounds the window gives.
    layoutIfNeeded();
    if (role) role->didPresentActionSheet(*this);
}

// The view, item and rect arguments are ignored; each of these calls shows the sheet at the
// bottom.
void UIActionSheet::showInView(const std::shared_ptr<UIView>&) { present(); }
void UIActionSheet::showFromBarButtonItem(const std::shared_ptr<UIBarButtonItem>&, bool) { present(); }
void UIActionSheet::showFromRect(const CGRect&, const std::shared_ptr<UIView>&, bool) { present(); }

void UIActionSheet::panelButtonTapped(int index) {
    // Taps on a hidden sheet or an out-of-range index are dropped.
    if (index < 0 || index >= numberOfButtons() || !isVisible()) return;
    auto self = selfAs<UIActionSheet>();
    auto d = delegate_.lock();
    if (auto* role = dynamic_cast<UIActionSheetDelegate*>(d.get())) role->actionSheetClickedButtonAtIndex(*this, index);
    // Goes through the virtual dismiss, so subclasses act before the sheet is taken away.
    dismissWithClickedButtonIndex(index, true);
}

void UIActionSheet::dismissWithClickedButtonIndex(int buttonIndex, bool) {
    if (!isVisible()) return;
    // The strong reference keeps the sheet alive through the callbacks and the hide. The animated
    // flag is ignored.
    auto self = selfAs<UIActionSheet>();
    auto d = delegate_.lock();
    auto* role = dynamic_cast<UIActionSheetDelegate*>(d.get());
    if (role) role->actionSheetWillDismissWithButtonIndex(*this, buttonIndex);
    AlertWindow::hide(*this);
    if (role) role->actionSheetDidDismissWithButtonIndex(*this, buttonIndex);
}

// Keeps only the AlertWindow panels that are action sheets, in the window's order.
std::vector<std::shared_ptr<UIActionSheet>> UIActionSheet::visibleActionSheets() {
    std::vector<std::shared_ptr<UIActionSheet>> out;
    for (auto& p : AlertWindow::panels())
        if (auto a = std::dynamic_pointer_cast<UIActionSheet>(p)) out.push_back(a);
    return out;
}

void UIActionSheet::describeAttributes(std::string& out) const {
    // Only a non-empty title is described.
    if (!title_.empty()) out += " title=" + quotedText(title_);
}

}  // namespace platform::ui
