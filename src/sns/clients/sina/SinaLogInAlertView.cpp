/*
 * Builds the log-in alert and decides whether a button press closes it. create adds the cancel
 * button first and the log-in button second, so the log-in button lands at index 1, the value
 * kLogInButtonIndex names. buildFields then fills the alert's box view with two rows, each a label
 * beside a field. logInAlertVersion turns the device's system version into one number, which both
 * the background colour choice and offsetForSystemVersion compare against.
 * dismissWithClickedButtonIndex is the one place where the entered name and password leave the
 * alert.
 */
#include "src/sns/clients/sina/SinaLogInAlertView.h"

#include <cstdlib>

#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITextField.h"

namespace sns::clients::sina {

using namespace platform::ui;

namespace {

constexpr int kLogInEmailKeyboard = 7;
constexpr int kLogInNoCapitals = 0;

// The version's leading major.minor as one number (4.0 -> 400, 5.1 -> 501).
int logInAlertVersion(const std::string& version) {
    // strtol stops at the first non-digit, so "5" with no dot gives 500, and an empty or
    // non-numeric version gives 0, which offsetForSystemVersion treats as below 400.
    char* end = nullptr;
    const long major = std::strtol(version.c_str(), &end, 10);
    const long minor = end && *end == '.' ? std::strtol(end + 1, nullptr, 10) : 0;
    return static_cast<int>(major * 100 + minor);
}

std::shared_ptr<UILabel> logInAlertLabel(const std::string& text, double y) {
    auto label = UILabel::create(CGRectMake(12, y, 70, 25));
    label->setText(text);
    label->setFont(UIFont::systemFontOfSize(16));
    label->setTextColor(UIColor::whiteColor());
    label->setBackgroundColor(UIColor::clearColor());
    return label;
}

std::shared_ptr<UITextField> logInAlertField(double y, bool secure) {
    auto field = UITextField::create(CGRectMake(84, y, 180, 25));
    field->setBorderStyle(UITextBorderStyleRoundedRect);
    field->setClearButtonMode(UITextFieldViewModeWhileEditing);
    field->setAutocapitalizationType(kLogInNoCapitals);
    field->setSecureTextEntry(secure);
    return field;
}

}  // namespace

std::shared_ptr<SinaLogInAlertView> SinaLogInAlertView::create() {
    auto alert = make<SinaLogInAlertView>();
    alert->setTitle("");
    // The blank lines give the alert's body enough height for the two rows placed in its box view.
    alert->setMessage("\n\n\n\n\n\n");
    alert->setCancelButtonIndex(alert->addButtonWithTitle(NSLocalizedString("取消")));
    alert->addButtonWithTitle(NSLocalizedString("登录"));
    alert->buildFields();
    return alert;
}

double SinaLogInAlertView::offsetForSystemVersion(const std::string& version) {
    const int v = logInAlertVersion(version);
    // Worked: "3.2" gives 302 and a move of 100 down, "4.3" gives 403 and a move of 10 up, and
    // "6.0" gives 600 and no move.
    if (v < 400) return 100;
    if (v < 500) return -10;
    return 0;
}

void SinaLogInAlertView::buildFields() {
    const auto& box = boxView();
    // Labels and fields share the y values 30 and 65, so each label (x 12, width 70) sits just
    // left of its field (from x 84).
    box->addSubview(logInAlertLabel(NSLocalizedString("用户名"), 30));
    box->addSubview(logInAlertLabel(NSLocalizedString("密码"), 65));
    userIDTextField_ = logInAlertField(30, false);
    userIDTextField_->setKeyboardType(kLogInEmailKeyboard);
    passwordTextField_ = logInAlertField(65, true);
    const std::string version = UIDevice::currentDevice()->systemVersion();
    if (logInAlertVersion(version) >= 500) {
        userIDTextField_->setBackgroundColor(UIColor::whiteColor());
        passwordTextField_->setBackgroundColor(UIColor::whiteColor());
    }
    box->addSubview(userIDTextField_);
    box->addSubview(passwordTextField_);
    const double offset = offsetForSystemVersion(version);
    // Only a non-zero offset sets a transform, so from 5.0 on the box keeps whatever transform it
    // already had.
    if (offset != 0) box->setTransform(CGAffineTransformMakeTranslation(0, offset));
    (void)userIDTextField_->becomeFirstResponder();
}

void SinaLogInAlertView::dismissWithClickedButtonIndex(int buttonIndex, bool animated) {
    // Any other index, the cancel button's included, closes the alert without reading the fields.
    if (buttonIndex != kLogInButtonIndex) {
        UIAlertView::dismissWithClickedButtonIndex(buttonIndex, animated);
        return;
    }
    const std::string userID = userIDTextField_->text();
    const platform::Secret password(passwordTextField_->text());
    // With either field empty the press is swallowed: the alert stays open and the delegate hears
    // nothing.
    if (userID.empty() || password.reveal().empty()) return;
    UIAlertView::dismissWithClickedButtonIndex(buttonIndex, animated);
    // The alert is closed before the delegate is told; the delegate is held weakly, so once it is
    // gone the entered name and password go nowhere.
    if (auto delegate = logInDelegate_.lock()) delegate->logInAlertViewLogInWithUserID(*this, userID, password);
}

}  // namespace sns::clients::sina
