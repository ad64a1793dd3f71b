#pragma once
// UISearchBar: a bar holding one rounded text field that starts with a magnifying glass. Every
// change of its text (typed or set) is reported to the text-change handler, which its search
// display controller installs; the field's return key is the bar's search button, told to the
// delegate.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/UITextField.h"
#include "platform/ui/UIView.h"

namespace platform::ui {

class UISearchBar;

// The delegate's optional operations (held weakly, asked by dynamic_cast).
class UISearchBarDelegate {
public:
    virtual ~UISearchBarDelegate() = default;
    virtual void searchBarSearchButtonClicked(UISearchBar&) {}
};

class UISearchBar : public UIView {
public:
    using TextChanged = std::function<void(const std::string& text)>;

    static std::shared_ptr<UISearchBar> create(const CGRect& frame = CGRectMake(0, 0, 320, 44)) {
        return make<UISearchBar>(frame);
    }
    void initWithFrame(const CGRect& frame) override;

    const std::string& text() const { return searchField_->text(); }
    void setText(std::string text);
    const std::string& placeholder() const { return searchField_->placeholder(); }
    void setPlaceholder(std::string placeholder) { searchField_->setPlaceholder(std::move(placeholder)); }
    // The field the automation layer types into.
    const std::shared_ptr<UITextField>& searchField() const noexcept { return searchField_; }
    void setTextChanged(TextChanged handler) { textChanged_ = std::move(handler); }
    std::shared_ptr<Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<Object>& delegate) { delegate_ = delegate; }

    std::string className() const override { return "UISearchBar"; }

private:
    void fieldChanged();
    void searchButtonClicked();
    std::shared_ptr<UITextField> searchField_;
    TextChanged textChanged_;
    std::weak_ptr<Object> delegate_;
};

}  // namespace platform::ui
