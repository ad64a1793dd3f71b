/*
 * Builds the search bar as a grey strip holding one inset, white, rounded text field whose left
 * view is a drawn magnifying glass. Typed edits reach fieldChanged through the editing-changed
 * action. setText also calls fieldChanged, so both paths pass the field's text to the installed
 * handler. The return key reaches searchButtonClicked, which asks the weakly held delegate.
 * initWithFrame must run before any other member, since each one uses searchField_.
 */
#include "platform/ui/UISearchBar.h"

#include <numbers>

#include "platform/ui/CGContext.h"
#include "platform/ui/TargetAction.h"
#include "platform/ui/UIGraphics.h"

namespace platform::ui {

namespace {

// Width of the left view that holds the glass.
constexpr double kGlyphWidth = 26;

// The magnifying glass at the field's start, which marks the field as a search.
class SearchGlyphView : public UIView {
public:
    void drawRect(const CGRect& rect) override {
        UIView::drawRect(rect);
        CGContext* context = UIGraphicsGetCurrentContext();
        if (!context) return;
        const CGRect box = bounds();
        // The circle's centre is at x 13, half of kGlyphWidth, and sits 1.5 above the middle to
        // leave room for the handle; in a 30-tall field, y is 13.5.
        const double x = 13, y = box.size.height / 2 - 1.5, radius = 5;
        context->setStrokeColorWithColor(UIColor::colorWithWhite(0.55, 1));
        context->setLineWidth(2);
        context->setLineCap(kCGLineCapRound);
        // Starting at the arc's angle-0 point keeps a stray line from joining the current point to
        // the circle.
        context->moveToPoint(x + radius, y);
        context->addArc(x, y, radius, 0, 2 * std::numbers::pi, 0);
        // The handle runs down-right from near the rim to 1.6 radii out, from (16.75, y+3.75) to
        // (21, y+8).
        context->moveToPoint(x + radius * 0.75, y + radius * 0.75);
        context->addLineToPoint(x + radius * 1.6, y + radius * 1.6);
        context->strokePath();
    }
};

}  // namespace

void UISearchBar::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::colorWithWhite(0.85, 1));
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // Insets the field 8 at each side and 7 at top and bottom; the default 320x44 bar gives a
    // 304x30 field at (8,7).
    searchField_ = UITextField::create(CGRectMake(8, 7, frame.size.width - 16, frame.size.height - 14));
    searchField_->setBackgroundColor(UIColor::whiteColor());
    searchField_->layer()->setCornerRadius(6);
    auto glyph = UIView::make<SearchGlyphView>(CGRectMake(0, 0, kGlyphWidth, searchField_->frame().size.height));
    // With no background and not opaque, the field's white fill shows behind the glass.
    glyph->setBackgroundColor(nullptr);
    glyph->setOpaque(false);
    searchField_->setLeftView(glyph);
    searchField_->setLeftViewMode(UITextFieldViewModeAlways);
    searchField_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    searchField_->addTarget(TargetAction(selfAs<UISearchBar>(), &UISearchBar::fieldChanged),
                            UIControlEventEditingChanged);
    searchField_->addTarget(TargetAction(selfAs<UISearchBar>(), &UISearchBar::searchButtonClicked),
                            UIControlEventEditingDidEndOnExit);
    addSubview(searchField_);
}

void UISearchBar::setText(std::string text) {
    searchField_->setText(std::move(text));
    fieldChanged();
}

void UISearchBar::searchButtonClicked() {
    // Holds the bar alive while the delegate runs, even if the delegate drops its last reference.
    const auto keep = selfAs<UISearchBar>();
    if (auto* role = dynamic_cast<UISearchBarDelegate*>(delegate_.lock().get()))
        role->searchBarSearchButtonClicked(*this);
}

void UISearchBar::fieldChanged() {
    // With no handler installed, changes are ignored.
    if (textChanged_) textChanged_(searchField_->text());
}

}  // namespace platform::ui
