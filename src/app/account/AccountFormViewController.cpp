/*
 * Base for account forms: subclasses supply the title, the submit title and the field specs, and
 * viewDidLoad builds a white panel with one text field row per spec before passing the fields to
 * fieldsMade. A submit disables the button through beginAccountCall; resultBlock and failureBlock
 * route the account call's answer back. A user logs in and closes the form; anything else
 * re-enables the button and reports. Secure fields are cleared whenever the screen disappears.
 */
#include "src/app/account/AccountFormViewController.h"

#include "platform/foundation/Secret.h"
#include "platform/ui/CALayer.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UINavigationItem.h"
#include "src/app/core/App.h"
#include "src/app/core/AppDelegate.h"
#include "src/app/core/DBCache.h"
#include "src/common/ext/BLineView.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/utils/FoundationAdditions.h"

namespace app::account {

using namespace platform::ui;

namespace {

constexpr double kFormMargin = 10;
constexpr double kFormTop = 20;
constexpr double kFormFieldHeight = 44;
constexpr double kFormFieldInset = 10;

// For height 132 the panel sits at (10, 20) and is 300 wide, 320 minus a margin of 10 on each
// side.
std::shared_ptr<UIView> formPanel(double height) {
    auto panel = UIView::create(CGRectMake(kFormMargin, kFormTop, 320 - 2 * kFormMargin, height));
    panel->setBackgroundColor(UIColor::whiteColor());
    auto& layer = panel->layer();
    layer->setCornerRadius(6);
    layer->setShadowColor(UIColor::colorWithWhite(0, 0.8));
    layer->setShadowOffset(CGSizeMake(0, 0));
    layer->setShadowOpacity(1.0);
    layer->setShadowRadius(2);
    return panel;
}

}  // namespace

void AccountFormViewController::viewDidLoad() {
    XUIViewController::viewDidLoad();
    setTitle(screenTitle());
    view()->setBackgroundColor(UIColor::colorWithWhite(0.93, 1));
    auto self = selfAs<AccountFormViewController>();
    submitButton_ =
        common::ext::createBarButtonItem(submitTitle(), TargetAction(self, &AccountFormViewController::submit));
    navigationItem()->setRightBarButtonItem(submitButton_);

    const auto specs = fieldSpecs();
    // The panel is one field height per spec: 3 specs give 3 × 44 = 132.
    pannel_ = formPanel(kFormFieldHeight * static_cast<double>(specs.size()));
    const double width = pannel_->bounds().size.width;
    fields_.clear();
    for (size_t i = 0; i < specs.size(); ++i) {
        // Row i starts at 44 × i. Each field is inset 10 on both sides, so in a 300-wide panel it
        // is 280 wide.
        const double top = kFormFieldHeight * static_cast<double>(i);
        auto field =
            UITextField::create(CGRectMake(kFormFieldInset, top, width - 2 * kFormFieldInset, kFormFieldHeight));
        field->setPlaceholder(specs[i].placeholder);
        field->setSecureTextEntry(specs[i].secure);
        field->setKeyboardType(specs[i].keyboardType);
        field->setAutocapitalizationType(0);
        field->setClearButtonMode(UITextFieldViewModeWhileEditing);
        // The last field gets the go key and every other field gets next.
        field->setReturnKeyType(i + 1 == specs.size() ? 9 /* go */ : 4 /* next */);
        field->setDelegate(self);
        pannel_->addSubview(field);
        // A one-point line is drawn at the top of every row except the first, separating it from
        // the row above.
        if (i > 0) pannel_->addSubview(common::ext::BLineView::create(CGRectMake(0, top, width, 1)));
        fields_.push_back(field);
    }
    view()->addSubview(pannel_);
    fieldsMade(fields_);
}

void AccountFormViewController::viewDidDisappear(bool animated) {
    XUIViewController::viewDidDisappear(animated);
    // Clearing here means a password is not left in its field after the form leaves the screen.
    emptySecureFields();
}

void AccountFormViewController::emptySecureFields() {
    for (const auto& field : fields_)
        if (field->isSecureTextEntry()) field->setText({});
}

void AccountFormViewController::refuse(const std::string& message, const std::shared_ptr<UITextField>& field) {
    (void)alert(message);
    (void)field->becomeFirstResponder();
}

// The MD5 of the field's text, wrapped in a Secret; empty text is hashed too.
platform::Secret AccountFormViewController::passwordDigest(const UITextField& field) {
    return platform::Secret(common::utils::md5(field.text()));
}

// The button stays disabled until accountCallAnswered or accountCallFailed re-enables it.
void AccountFormViewController::beginAccountCall(const std::string& message) {
    submitButton_->setEnabled(false);
    showMessage(message);
}

// Holds the form weakly, so an answer arriving after the form has gone is dropped.
core::BUser::ResultBlock AccountFormViewController::resultBlock() {
    std::weak_ptr<AccountFormViewController> weak = selfAs<AccountFormViewController>();
    return [weak](const core::BUserRef& user, const platform::ErrorRef& error) {
        if (auto self = weak.lock()) self->accountCallAnswered(user, error);
    };
}

core::BUser::FailureBlock AccountFormViewController::failureBlock() {
    std::weak_ptr<AccountFormViewController> weak = selfAs<AccountFormViewController>();
    return [weak](const platform::ErrorRef&) {
        if (auto self = weak.lock()) self->accountCallFailed();
    };
}

// With a user, the form logs in and the button stays disabled while it closes. Without one, the
// button is re-enabled and an alert shows the error's text, or "Login fail" when there is no
// error.
void AccountFormViewController::accountCallAnswered(const core::BUserRef& user, const platform::ErrorRef& error) {
    fadeOut();
    if (user) {
        loggedIn(user);
        return;
    }
    submitButton_->setEnabled(true);
    (void)alert(error ? error->localizedDescription() : NSLocalizedString("Login fail"));
}

void AccountFormViewController::accountCallFailed() {
    submitButton_->setEnabled(true);
    showMessageAndFadeOut(NSLocalizedString("Network connection failed!"));
}

// Logs the user in, closes the modal form, then registers this device with the token stored under
// kDeviceTokenKey; both callbacks of that call do nothing.
void AccountFormViewController::loggedIn(const core::BUserRef& user) {
    (void)core::BUser::login(user);
    dismissModalViewControllerAnimated(true);
    (void)core::App::addDevice(
        UIDevice::currentDevice()->uniqueIdentifier(), core::DBCache::valueForKey(core::kDeviceTokenKey),
        [](const platform::Value&) {}, [](const platform::ErrorRef&) {});
}

}  // namespace app::account
