/*
 * Builds and runs an alert panel. create stores the title, the message, the weak delegate and the
 * button titles, and rebuildButtons turns each title into a button inside a rounded box.
 * layoutSubviews sizes the two labels by measuring their text at the box's inner width, places the
 * buttons below them and centres the box in the whole view. show, a button tap and
 * dismissWithClickedButtonIndex hand the view to AlertWindow and call the delegate before and
 * after. buttons_ and cancelIndex_ are shared state: create, addButtonWithTitle and
 * setCancelButtonIndex each rebuild the button views, so views, tags and indices stay in step.
 */
#include "platform/ui/UIAlertView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/StringDrawing.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"

namespace platform::ui {

namespace {
// With 12 points of padding on each side, the texts and full-width buttons get 284 - 24 = 260
// points.
constexpr CGFloat kBoxWidth = 284;
constexpr CGFloat kAlertPad = 12;
constexpr CGFloat kAlertButtonHeight = 43;
constexpr CGFloat kAlertButtonGap = 8;

// Labels are transparent and white with a half-black shadow one point above, centred and wrapped
// by word.
std::shared_ptr<UILabel> makeLabel(const UIFontRef& font) {
    auto l = UILabel::create();
    l->setBackgroundColor(nullptr);
    l->setOpaque(false);
    l->setFont(font);
    l->setTextColor(UIColor::whiteColor());
    l->setShadowColor(UIColor::colorWithWhite(0, 0.5));
    l->setShadowOffset(CGSizeMake(0, -1));
    l->setTextAlignment(NSTextAlignmentCenter);
    l->setNumberOfLines(0);
    l->setLineBreakMode(NSLineBreakByWordWrapping);
    return l;
}
}  // namespace

std::shared_ptr<UIAlertView> UIAlertView::create(std::string title, std::string message,
                                                 const std::shared_ptr<Object>& delegate, std::string cancelButtonTitle,
                                                 std::vector<std::string> otherButtonTitles) {
    // The alert covers a 320 x 480 frame and flexes with its superview, so the dimmed backdrop
    // stays the full size.
    auto alert = make<UIAlertView>(CGRectMake(0, 0, 320, 480));
    alert->title_ = std::move(title);
    alert->message_ = std::move(message);
    alert->titleLabel_->setText(alert->title_);
    alert->messageLabel_->setText(alert->message_);
    alert->delegate_ = delegate;
    // An empty cancel title adds no button and leaves cancelIndex_ at -1. Otherwise the cancel
    // button is index 0 and the others follow: cancel "No" with others {"Yes", "Later"} gives No =
    // 0, Yes = 1, Later = 2.
    if (!cancelButtonTitle.empty()) {
        alert->buttons_.push_back(std::move(cancelButtonTitle));
        alert->cancelIndex_ = 0;
    }
    for (auto& t : otherButtonTitles) alert->buttons_.push_back(std::move(t));
    alert->rebuildButtons();
    return alert;
}

// The view itself is the 40% black dimming layer. box_ is the dark rounded panel, and the labels
// live inside it, so their frames are in box coordinates.
void UIAlertView::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::colorWithWhite(0, 0.4));
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    box_ = UIView::create();
    box_->setBackgroundColor(UIColor::colorWithRed(0.04, 0.09, 0.27, 1));
    box_->layer()->setCornerRadius(10);
    box_->layer()->setBorderWidth(2);
    box_->layer()->setBorderColor(UIColor::colorWithWhite(1, 0.75));
    addSubview(box_);
    titleLabel_ = makeLabel(UIFont::boldSystemFontOfSize(18));
    messageLabel_ = makeLabel(UIFont::systemFontOfSize(16));
    box_->addSubview(titleLabel_);
    box_->addSubview(messageLabel_);
}

void UIAlertView::setTitle(std::string title) {
    title_ = std::move(title);
    titleLabel_->setText(title_);
    setNeedsLayout();
}

void UIAlertView::setMessage(std::string message) {
    message_ = std::move(message);
    messageLabel_->setText(message_);
    setNeedsLayout();
}

// The new button is always the last one, so its index is the count minus one.
int UIAlertView::addButtonWithTitle(std::string title) {
    buttons_.push_back(std::move(title));
    rebuildButtons();
    return static_cast<int>(buttons_.size()) - 1;
}

std::string UIAlertView::buttonTitleAtIndex(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= buttons_.size()) return {};
    return buttons_[static_cast<size_t>(index)];
}

// An index outside 0 to count - 1 clears the cancel button (-1) rather than being kept. The
// rebuild gives the cancel button its fainter background and its place in the layout.
void UIAlertView::setCancelButtonIndex(int index) {
    cancelIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
    rebuildButtons();
}

// With the cancel button at 0 this answers 1, with no cancel button 0, and with only a cancel
// button or no buttons -1.
int UIAlertView::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_) return i;
    return -1;
}

void UIAlertView::rebuildButtons() {
    // Old button views leave the box before new ones are made, so the box never holds two sets.
    for (auto& b : buttonViews_) b->removeFromSuperview();
    buttonViews_.clear();
    // The tap closure holds the alert weakly. The alert owns its buttons through buttonViews_, so
    // a strong capture would make a cycle from alert to button to closure to alert.
    std::weak_ptr<UIAlertView> weak = selfAs<UIAlertView>();
    for (size_t i = 0; i < buttons_.size(); ++i) {
        auto b = UIButton::create();
        b->setTitle(buttons_[i], UIControlStateNormal);
        b->titleLabel()->setFont(UIFont::boldSystemFontOfSize(17));
        b->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
        // The cancel button gets 10% white and the others 22%.
        bool cancel = static_cast<int>(i) == cancelIndex_;
        b->setBackgroundColor(UIColor::colorWithWhite(1, cancel ? 0.1 : 0.22));
        b->layer()->setCornerRadius(6);
        b->layer()->setBorderWidth(1);
        b->layer()->setBorderColor(UIColor::colorWithWhite(1, 0.5));
        // The tag and the captured index both equal the title's position in buttons_, so a tap
        // reports the index the delegate was given.
        b->setTag(static_cast<int>(i));
        int index = static_cast<int>(i);
        b->addTarget(TargetAction::function([weak, index](Object*) {
                         if (auto self = weak.lock()) self->panelButtonTapped(index);
                     }),
                     UIControlEventTouchUpInside);
        buttonViews_.push_back(b);
        box_->addSubview(b);
    }
    setNeedsLayout();
}

// Worked example: the title is 22 high, the message 40, and there are two buttons. y runs 16, then
// 16 + 22 + 6 = 44, then 44 + 40 + 14 = 98 for the buttons, then 141, and 155 after the bottom
// margin. The box is at (18, 162), 284 x 155, in a 320 x 480 view.
void UIAlertView::layoutSubviews() {
    const CGFloat W = bounds().size.width, H = bounds().size.height;
    const CGFloat inner = kBoxWidth - 2 * kAlertPad;
    auto heightOf = [&](const std::shared_ptr<UILabel>& l) {
        // An empty label measures 0 and takes no space. The 6-point gap is added only when both
        // texts are present.
        if (l->text().empty()) return 0.0;
        // The 10000 height leaves only the width to limit wrapping.
        return string_drawing::sizeWithFont(l->text(), l->font(), CGSizeMake(inner, 10000), NSLineBreakByWordWrapping)
            .height;
    };
    CGFloat y = 16;
    CGFloat th = heightOf(titleLabel_), mh = heightOf(messageLabel_);
    titleLabel_->setFrame(CGRectMake(kAlertPad, y, inner, th));
    y += th + (th > 0 && mh > 0 ? 6 : 0);
    messageLabel_->setFrame(CGRectMake(kAlertPad, y, inner, mh));
    y += mh + 14;
    // Each of the two buttons is (260 - 8) / 2 = 126 wide. When the cancel button is index 1 it
    // goes left; otherwise index 0 goes left.
    if (buttonViews_.size() == 2) {
        // Two buttons side by side, the cancel button on the left.
        CGFloat w = (inner - kAlertButtonGap) / 2;
        size_t left = cancelIndex_ == 1 ? 1 : 0;
        buttonViews_[left]->setFrame(CGRectMake(kAlertPad, y, w, kAlertButtonHeight));
        buttonViews_[1 - left]->setFrame(CGRectMake(kAlertPad + w + kAlertButtonGap, y, w, kAlertButtonHeight));
        y += kAlertButtonHeight;
    } else if (!buttonViews_.empty()) {
        // Stacked, the cancel button last.
        std::vector<size_t> order;
        for (size_t i = 0; i < buttonViews_.size(); ++i)
            if (static_cast<int>(i) != cancelIndex_) order.push_back(i);
        if (cancelIndex_ >= 0) order.push_back(static_cast<size_t>(cancelIndex_));
        for (size_t i : order) {
            buttonViews_[i]->setFrame(CGRectMake(kAlertPad, y, inner, kAlertButtonHeight));
            y += kAlertButtonHeight + kAlertButtonGap;
        }
        // The loop added a gap after the last button, and this takes it back.
        y -= kAlertButtonGap;
    }
    y += 14;
    // The box is centred both ways. When the content is taller than the view, the top is clamped
    // to 0.
    box_->setFrame(
        CGRectMake(std::floor((W - kBoxWidth) / 2), std::floor(std::max<CGFloat>(0, H - y) / 2), kBoxWidth, y));
}

// A second show does nothing. self keeps the alert alive through the delegate calls. Layout runs
// once the alert is in the alert window, so the box has its frame before didPresent.
void UIAlertView::show() {
    if (isVisible()) return;
    auto self = selfAs<UIAlertView>();
    auto d = delegate_.lock();
    auto* role = dynamic_cast<UIAlertViewDelegate*>(d.get());
    if (role) role->willPresentAlertView(*this);
    AlertWindow::show(self);
    layoutIfNeeded();
    if (role) role->didPresentAlertView(*this);
}

// Taps out of range or after the alert is gone are ignored. The click is reported before
// dismissal, so the delegate sees clickedButton, then willDismiss, then didDismiss.
void UIAlertView::panelButtonTapped(int index) {
    if (index < 0 || index >= numberOfButtons() || !isVisible()) return;
    auto self = selfAs<UIAlertView>();
    auto d = delegate_.lock();
    if (auto* role = dynamic_cast<UIAlertViewDelegate*>(d.get())) role->alertViewClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

// The animated flag is ignored. A hidden alert returns at once, so a second dismiss sends no
// delegate calls. self keeps the alert alive while AlertWindow::hide drops the window's hold on
// it.
void UIAlertView::dismissWithClickedButtonIndex(int buttonIndex, bool) {
    if (!isVisible()) return;
    auto self = selfAs<UIAlertView>();
    auto d = delegate_.lock();
    auto* role = dynamic_cast<UIAlertViewDelegate*>(d.get());
    if (role) role->alertViewWillDismissWithButtonIndex(*this, buttonIndex);
    AlertWindow::hide(*this);
    if (role) role->alertViewDidDismissWithButtonIndex(*this, buttonIndex);
}

// Only the panels that are UIAlertViews are included, in AlertWindow's order.
std::vector<std::shared_ptr<UIAlertView>> UIAlertView::visibleAlertViews() {
    std::vector<std::shared_ptr<UIAlertView>> out;
    for (auto& p : AlertWindow::panels())
        if (auto a = std::dynamic_pointer_cast<UIAlertView>(p)) out.push_back(a);
    return out;
}

void UIAlertView::describeAttributes(std::string& out) const {
    if (!title_.empty()) out += " title=" + quotedText(title_);
    if (!message_.empty()) out += " message=" + quotedText(message_);
}

}  // namespace platform::ui
