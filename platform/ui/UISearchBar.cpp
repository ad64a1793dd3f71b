#include "platform/ui/UISearchBar.h"

#include "platform/ui/TargetAction.h"

namespace platform::ui {

void UISearchBar::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::colorWithWhite(0.85, 1));
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    searchField_ = UITextField::create(CGRectMake(8, 7, frame.size.width - 16, frame.size.height - 14));
    searchField_->setBackgroundColor(UIColor::whiteColor());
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
    const auto keep = selfAs<UISearchBar>();
    if (auto* role = dynamic_cast<UISearchBarDelegate*>(delegate_.lock().get()))
        role->searchBarSearchButtonClicked(*this);
}

void UISearchBar::fieldChanged() {
    if (textChanged_) textChanged_(searchField_->text());
}

}  // namespace platform::ui
