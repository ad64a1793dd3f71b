#pragma once
// ShareFormFieldCell: one row of a sharing form, in the value-at-right style. By the row's type
// it shows a text field (text; user name without capitalisation or autocorrection; password,
// secure), an on/off switch at the right, or a disclosure row with the chosen text.
//
// Values: a text row's is its field's text, a password row's a Secret of it, a switch row's
// "1" or "0", an option row's the text it shows; absent before a row is given.
//
// Main thread only.
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/UITableViewCell.h"
#include "src/sns/sharing/forms/ShareFormFieldSettings.h"

namespace platform::ui {
class UISwitch;
class UITextField;
}  // namespace platform::ui

namespace sns::sharing {

class ShareFormController;

class ShareFormFieldCell : public platform::ui::UITableViewCell {
public:
    // initWithStyle:reuseIdentifier: in the value-at-right style.
    static std::shared_ptr<ShareFormFieldCell> create(std::string reuseIdentifier);

    const ShareFormFieldSettingsRef& settings() const noexcept { return settings_; }
    // Takes the row (its previous value goes) and lays the cell out again.
    void setSettings(ShareFormFieldSettingsRef settings);
    // getTextField: made on first use.
    std::shared_ptr<platform::ui::UITextField> textField();
    // Made on first use.
    std::shared_ptr<platform::ui::UISwitch> toggle();

    // Shows the value (a text, or a Secret for a password row).
    void setValue(const platform::Value& value);
    platform::Value getValue();
    const platform::Value& tmpValue() const noexcept { return tmpValue_; }
    // Forgets the value and empties the field.
    void clearValue();

    double labelWidth() const noexcept { return labelWidth_; }
    void setLabelWidth(double width);
    std::shared_ptr<ShareFormController> form() const { return form_.lock(); }
    void setForm(const std::shared_ptr<ShareFormController>& form) { form_ = form; }

    void initWithFrame(const platform::ui::CGRect& frame) override;
    void layoutSubviews() override;
    // Selecting puts the cursor in the text field; deselecting takes it out.
    void setSelected(bool selected, bool animated = false) override;
    std::string className() const override { return "ShareFormFieldCell"; }

private:
    void setUpTextField(int type);
    void layoutTextField(const platform::ui::CGRect& content);
    void layoutToggle(const platform::ui::CGRect& content);
    void layoutOption(const platform::ui::CGRect& content);
    platform::ui::CGRect valueFrame(const platform::ui::CGRect& content) const;

    ShareFormFieldSettingsRef settings_;
    std::shared_ptr<platform::ui::UITextField> textField_;
    std::shared_ptr<platform::ui::UISwitch> toggle_;
    platform::Value tmpValue_;
    double labelWidth_ = 0;
    std::weak_ptr<ShareFormController> form_;
};

// What the form instantiates: the cell as it is.
class ShareCustomFormFieldCell : public ShareFormFieldCell {
public:
    static std::shared_ptr<ShareCustomFormFieldCell> create(std::string reuseIdentifier);
    std::string className() const override { return "ShareCustomFormFieldCell"; }
};

}  // namespace sns::sharing
