/*
 * Shows one field of a sharing form as a table row. setSettings picks the row type, and with it
 * the accessory, the selection style and which control (text field or switch) is created.
 * layoutSubviews then adds that control to the content view and takes the others out, with the
 * value column starting at the label width the form sets. setValue and getValue turn a
 * platform::Value into the control's state and back; an option row returns the value it was given
 * rather than the shown text.
 */
#include "src/sns/sharing/forms/ShareFormFieldCell.h"

#include <cmath>

#include "platform/foundation/Secret.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UISwitch.h"
#include "platform/ui/UITextField.h"
#include "src/sns/sharing/forms/ShareFormController.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"

namespace sns::sharing {

using namespace platform::ui;

namespace {

constexpr double kFieldCellLabelFontSize = 17;
constexpr double kFieldCellFieldHeight = 25;
constexpr double kFieldCellFieldInset = 24;
constexpr double kFieldCellRightMargin = 10;
constexpr int kFieldCellReturnKeyDone = 9;
constexpr int kFieldCellNoCapitalisation = 0;
constexpr int kFieldCellSentenceCapitalisation = 2;
constexpr int kFieldCellDefaultAutocorrection = 0;
constexpr int kFieldCellNoAutocorrection = 1;

// When this setting flag is on, text rows drop their label and rely on the field alone.
bool fieldCellUsesPlaceholders() { return settingFlag("usePlaceholders"); }

}  // namespace

std::shared_ptr<ShareFormFieldCell> ShareFormFieldCell::create(std::string reuseIdentifier) {
    return makeCell<ShareFormFieldCell>(UITableViewCellStyleValue1, std::move(reuseIdentifier));
}

std::shared_ptr<ShareCustomFormFieldCell> ShareCustomFormFieldCell::create(std::string reuseIdentifier) {
    return makeCell<ShareCustomFormFieldCell>(UITableViewCellStyleValue1, std::move(reuseIdentifier));
}

// The label in the font the form measures its label column in.
void ShareFormFieldCell::initWithFrame(const CGRect& frame) {
    UITableViewCell::initWithFrame(frame);
    textLabel()->setFont(UIFont::boldSystemFontOfSize(kFieldCellLabelFontSize));
}

void ShareFormFieldCell::setSettings(ShareFormFieldSettingsRef settings) {
    settings_ = std::move(settings);
    // The previous value and the field text are cleared so that a reused cell never shows another
    // row's value.
    tmpValue_ = platform::Value();
    if (textField_) textField_->setText({});
    (void)textLabel();
    (void)detailTextLabel();
    // A cell without settings is treated as a plain text row for accessory and selection style.
    const int type = settings_ ? settings_->type() : ShareFormFieldTypeText;
    setAccessoryType(type == ShareFormFieldTypeOptionPicker ? UITableViewCellAccessoryDisclosureIndicator
                                                            : UITableViewCellAccessoryNone);
    // Selecting a field row only puts the cursor in it; lit, its grey text would sit on blue.
    setSelectionStyle(type == ShareFormFieldTypeOptionPicker ? UITableViewCellSelectionStyleBlue
                                                             : UITableViewCellSelectionStyleNone);
    // A switch row creates its switch here so that layoutSubviews has one to place.
    if (type == ShareFormFieldTypeSwitch) (void)toggle();
    if (settings_ && settings_->isTextType()) setUpTextField(type);
    setNeedsLayout();
    layoutIfNeeded();
}

void ShareFormFieldCell::setUpTextField(int type) {
    const auto field = textField();
    const bool plain = type == ShareFormFieldTypeText;
    // Only plain text gets sentence capitalisation and default autocorrection; the other text
    // types get neither.
    field->setAutocapitalizationType(plain ? kFieldCellSentenceCapitalisation : kFieldCellNoCapitalisation);
    field->setAutocorrectionType(plain ? kFieldCellDefaultAutocorrection : kFieldCellNoAutocorrection);
    field->setSecureTextEntry(type == ShareFormFieldTypePassword);
    // The form is held weakly, so the delegate is null if the form has already gone.
    field->setDelegate(form());
}

std::shared_ptr<UITextField> ShareFormFieldCell::textField() {
    if (!textField_) {
        textField_ = UITextField::create();
        textField_->setFont(UIFont::systemFontOfSize(17));
        textField_->setTextColor(UIColor::darkGrayColor());
        textField_->setClearsOnBeginEditing(false);
        textField_->setReturnKeyType(kFieldCellReturnKeyDone);
    }
    return textField_;
}

std::shared_ptr<UISwitch> ShareFormFieldCell::toggle() {
    if (!toggle_) toggle_ = UISwitch::create();
    return toggle_;
}

void ShareFormFieldCell::setValue(const platform::Value& value) {
    // The value is stored even before the cell has settings, and an option row returns this stored
    // value.
    tmpValue_ = value;
    if (!settings_) return;
    switch (settings_->type()) {
        // Only the text "1" turns the switch on; anything else turns it off.
        case ShareFormFieldTypeSwitch: toggle()->setOn(ShareFormController::textOf(value) == "1"); break;
        case ShareFormFieldTypeOptionPicker: detailTextLabel()->setText(ShareFormController::textOf(value)); break;
        default: textField()->setText(ShareFormController::textOf(value)); break;
    }
}

platform::Value ShareFormFieldCell::getValue() {
    if (!settings_) return {};
    switch (settings_->type()) {
        case ShareFormFieldTypeSwitch: return platform::Value(toggle()->isOn() ? "1" : "0");
        case ShareFormFieldTypeOptionPicker: return tmpValue_;
        // The password is wrapped as a Secret rather than returned as plain text.
        case ShareFormFieldTypePassword: return platform::Value(platform::Secret::make(textField()->text()));
        default: return platform::Value(textField()->text());
    }
}

void ShareFormFieldCell::clearValue() {
    tmpValue_ = platform::Value();
    if (textField_) textField_->setText({});
    // The switch keeps its state; only the stored value, the field and the detail text are
    // cleared.
    detailTextLabel()->setText({});
}

void ShareFormFieldCell::setLabelWidth(double width) {
    labelWidth_ = width;
    // Only marks the cell for layout, so the new column shows at the next layout pass.
    setNeedsLayout();
}

void ShareFormFieldCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    if (!settings_) return;
    const CGRect content = contentView()->bounds();
    switch (settings_->type()) {
        case ShareFormFieldTypeSwitch: layoutToggle(content); break;
        case ShareFormFieldTypeOptionPicker: layoutOption(content); break;
        default: layoutTextField(content); break;
    }
}

CGRect ShareFormFieldCell::valueFrame(const CGRect& content) const {
    const double x = labelWidth_ + kFieldCellFieldInset;
    // Example: label width 100 in a 300 × 44 row gives x 124, y round(9.5) + 2 = 12, and width 300
    // − 10 − 124 = 166.
    const double y = std::round((content.size.height - kFieldCellFieldHeight) / 2) + 2;
    return CGRectMake(x, y, content.size.width - kFieldCellRightMargin - x, kFieldCellFieldHeight);
}

void ShareFormFieldCell::layoutTextField(const CGRect& content) {
    const auto field = textField();
    field->setFrame(valueFrame(content));
    // Without placeholders the label is added back, because a previous layout may have removed it.
    if (fieldCellUsesPlaceholders()) textLabel()->removeFromSuperview();
    else if (textLabel()->superview() != contentView()) contentView()->addSubview(textLabel());
    if (field->superview() != contentView()) contentView()->addSubview(field);
    if (toggle_) toggle_->removeFromSuperview();
    detailTextLabel()->removeFromSuperview();
}

void ShareFormFieldCell::layoutToggle(const CGRect& content) {
    const auto sw = toggle();
    const CGSize size = sw->frame().size;
    // The switch keeps its own size, sits 10 from the right edge and is centred vertically.
    sw->setFrame(CGRectMake(content.size.width - kFieldCellRightMargin - size.width,
                            std::round((content.size.height - size.height) / 2), size.width, size.height));
    if (textLabel()->superview() != contentView()) contentView()->addSubview(textLabel());
    if (sw->superview() != contentView()) contentView()->addSubview(sw);
    if (textField_) textField_->removeFromSuperview();
    detailTextLabel()->removeFromSuperview();
}

void ShareFormFieldCell::layoutOption(const CGRect& content) {
    const auto detail = detailTextLabel();
    detail->setFrame(valueFrame(content));
    if (textLabel()->superview() != contentView()) contentView()->addSubview(textLabel());
    if (detail->superview() != contentView()) contentView()->addSubview(detail);
    if (textField_) textField_->removeFromSuperview();
    if (toggle_) toggle_->removeFromSuperview();
}

void ShareFormFieldCell::setSelected(bool selected, bool animated) {
    UITableViewCell::setSelected(selected, animated);
    // Only a text field that is on screen, which means a text row, takes or gives up the cursor
    // when selection changes.
    if (!textField_ || !textField_->superview()) return;
    if (selected) (void)textField_->becomeFirstResponder();
    else if (textField_->isFirstResponder()) (void)textField_->resignFirstResponder();
}

}  // namespace sns::sharing
