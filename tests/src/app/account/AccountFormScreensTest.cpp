/*
 * Drives the login, registration and chooser screens through the shared account-screen fixture and
 * the UI automation layer, against a fixture backend whose request log shows what each form sent.
 * Each test presents a screen, fills its fields with fill, submits by a tap or by return, then
 * waits with waitFor for the screen to close, an alert to appear or the submit button to come back
 * before reading alerts, logged requests and BUser. Validation cases prove that nothing reaches
 * the backend. Network cases prove that refusals keep the form, and that a success stores the user
 * and posts a device registration only when a device token is stored.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "platform/ui/CALayer.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "src/app/account/AuthViewController.h"
#include "src/app/account/LoginViewController.h"
#include "src/app/account/RegisterViewController.h"
#include "src/app/core/AppDelegate.h"
#include "src/app/core/DBCache.h"
#include "src/app/core/G.h"
#include "tests/src/app/account/AccountScreensFixture.h"

namespace {

using app::account::AuthViewController;
using app::account::LoginViewController;
using app::account::RegisterViewController;
using app::core::BUser;
using platform::ui::Automation;
using platform::ui::UITextField;

// The form's password field carries this digest rather than the typed text. The tests look for it
// in the request log, the stored user and the captured log.
constexpr const char* kViewerDigest = "5eb65d433a752f20d1da4eb86c784c8a";  // of "secret"

class AccountFormTest : public app::account::test::AccountScreensFixture {
protected:
    std::shared_ptr<LoginViewController> openLogin() {
        auto s = present(LoginViewController::create());
        tvapp::test::pumpPending();
        return s;
    }
    std::shared_ptr<RegisterViewController> openRegister() {
        auto s = present(RegisterViewController::create());
        tvapp::test::pumpPending();
        return s;
    }
    // The field is cleared first, so a previous case's text cannot remain. Empty text leaves the
    // field empty without typing. A failed ASSERT here returns only from fill, and the caller's
    // test continues.
    static void fill(const std::shared_ptr<UITextField>& field, const std::string& text) {
        field->setText({});
        if (!text.empty()) {
            ASSERT_TRUE(Automation::typeText(field, text));
        }
    }
    // Any of three outcomes ends the wait: the screen closes on success, an alert appears on a
    // refusal, or the submit button comes back on a failure that shows no alert, such as a refused
    // connection.
    void waitForAnswer(const std::shared_ptr<app::account::AccountFormViewController>& s) {
        waitFor([&] { return closed() || !alertMessage().empty() || s->submitButton()->isEnabled(); },
                "the account call's answer");
    }
};

TEST_F(AccountFormTest, LoginRefusesEmptyFieldsWithoutSending) {
    auto s = openLogin();
    EXPECT_EQ(s->title(), "Login");
    EXPECT_TRUE(s->pwdTextField()->isSecureTextEntry());
    EXPECT_DOUBLE_EQ(s->pannel()->layer()->cornerRadius(), 6);
    const struct {
        const char* name;
        const char* password;
        const char* message;
        bool nameFocused;
    } cases[] = {{"", "secret", "Please input username!", true}, {"viewer", "", "Please input password!", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        fill(s->userNameTextField(), c.name);
        fill(s->pwdTextField(), c.password);
        ASSERT_TRUE(tapItem(s->submitButton()));
        EXPECT_EQ(alertMessage(), c.message);
        EXPECT_TRUE((c.nameFocused ? s->userNameTextField() : s->pwdTextField())->isFirstResponder());
        EXPECT_TRUE(s->submitButton()->isEnabled());
        dismissAlerts();
    }
    // Pending work is run first, so that any request the form had queued would already appear in
    // the log.
    tvapp::test::pumpPending();
    EXPECT_EQ(backend().requests()->count(), 0u);
}

TEST_F(AccountFormTest, LoginRefusalsKeepTheForm) {
    const struct {
        const char* name;
        const char* password;
        const char* alert;
    } cases[] = {
        {"viewer", "wrong-one", "用户名或密码错误"},  // the backend's "msg"
        {"样例:空回复", "secret", "Login fail"},      // an empty object
    };
    auto s = openLogin();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fill(s->userNameTextField(), c.name);
        fill(s->pwdTextField(), c.password);
        ASSERT_TRUE(tapItem(s->submitButton()));
        // Checked right after the tap, before the answer arrives: the button is off and the
        // indicator box is showing.
        EXPECT_FALSE(s->submitButton()->isEnabled()) << "off while the call runs";
        EXPECT_EQ(boxText(s->indicatorView()), "Login...");
        waitForAnswer(s);
        EXPECT_EQ(alertMessage(), c.alert);
        EXPECT_TRUE(s->submitButton()->isEnabled());
        EXPECT_FALSE(closed());
        EXPECT_FALSE(BUser::user());
        dismissAlerts();
    }
}

TEST_F(AccountFormTest, ARefusedConnectionSaysSoAndKeepsTheForm) {
    // A backend that was started and then stopped leaves an origin whose port refuses connections.
    // The app's services are pointed there.
    tvapp::test::FixtureBackendProcess gone;
    const std::string origin = gone.origin();
    gone.stop();
    pointServicesAt(origin);
    auto s = openLogin();
    fill(s->userNameTextField(), "viewer");
    fill(s->pwdTextField(), "secret");
    ASSERT_TRUE(tapItem(s->submitButton()));
    waitFor([&] { return s->submitButton()->isEnabled(); }, "the failure");
    // The failure is shown in the indicator box rather than as an alert, and both fields keep what
    // was typed.
    EXPECT_EQ(boxText(s->indicatorView()), "Network connection failed!");
    EXPECT_TRUE(alertMessage().empty());
    EXPECT_FALSE(closed());
    EXPECT_EQ(s->userNameTextField()->text(), "viewer");
    EXPECT_EQ(s->pwdTextField()->text(), "secret");
}

TEST_F(AccountFormTest, ALoginStoresTheUserAndRegistersTheDeviceWithTheStoredToken) {
    // Both passes run on one fixture, so the request log and the user are reset at the start of
    // each pass. The device token is then set or removed in DBCache before the screen opens.
    for (bool withToken : {true, false}) {
        SCOPED_TRACE(withToken ? "with a token" : "without a token");
        backend().clearRequests();
        BUser::logout();
        if (withToken) {
            ASSERT_TRUE(app::core::DBCache::setValue(platform::Value("a0a3a6"), app::core::kDeviceTokenKey));
        } else {
            (void)app::core::DBCache::removeForKey(app::core::kDeviceTokenKey);
        }
        platform::LogCapture log;
        auto s = openLogin();
        fill(s->userNameTextField(), "viewer");
        fill(s->pwdTextField(), "secret");
        ASSERT_TRUE(Automation::pressReturn(s->pwdTextField())) << "return in the password field logs in";
        waitFor([&] { return closed(); }, "the screen to close");
        auto user = BUser::user();
        ASSERT_TRUE(user);
        EXPECT_EQ(user->username.value_or(""), "viewer");
        // The stored user text must not contain the password digest.
        EXPECT_EQ(storedUserText().value_or("").find(kViewerDigest), std::string::npos) << "no password stored";
        if (withToken) {
            // The device registration can arrive after the screen closes, so it is awaited, but
            // only when a token exists. Without one, pumpPending lets any stray call land before
            // the count of zero is checked.
            waitFor([&] { return requestsTo("/mod/device/ios.php").size() == 1; }, "the device registration");
        }
        tvapp::test::pumpPending();
        auto logins = requestsTo("/mod/member/login.php");
        ASSERT_EQ(logins.size(), 1u);
        EXPECT_EQ(logins[0]["form"]["password"].str(), kViewerDigest);
        auto devices = requestsTo("/mod/device/ios.php");
        ASSERT_EQ(devices.size(), withToken ? 1u : 0u);
        if (withToken) {
            EXPECT_EQ(devices[0]["form"]["deviceToken"].str(), "a0a3a6");
            EXPECT_EQ(devices[0]["form"]["username"].str(), "viewer");
        }
        // The captured log must contain neither the typed password nor its digest.
        EXPECT_FALSE(log.contains("secret")) << log.joined();
        EXPECT_FALSE(log.contains(kViewerDigest)) << log.joined();
        EXPECT_TRUE(s->pwdTextField()->text().empty()) << "emptied as the screen closed";
    }
}

TEST_F(AccountFormTest, BothFormsSitOnARoundedPanelWithAShadow) {
    auto expectPanel = [](const std::shared_ptr<platform::ui::UIView>& panel) {
        ASSERT_TRUE(panel);
        const auto& layer = panel->layer();
        EXPECT_DOUBLE_EQ(layer->cornerRadius(), 6);
        EXPECT_TRUE(platform::ui::sameColor(layer->shadowColor(), platform::ui::UIColor::colorWithWhite(0, 0.8)));
        EXPECT_EQ(layer->shadowOffset().width, 0);
        EXPECT_EQ(layer->shadowOffset().height, 0);
        EXPECT_DOUBLE_EQ(layer->shadowOpacity(), 1.0);
        EXPECT_DOUBLE_EQ(layer->shadowRadius(), 2);
    };
    {
        SCOPED_TRACE("login");
        expectPanel(openLogin()->pannel());
    }
    // The login screen is dismissed, so that the register screen is presented from the root on its
    // own.
    root->dismissViewControllerAnimated(false);
    {
        SCOPED_TRACE("register");
        expectPanel(openRegister()->pannel());
    }
}

TEST_F(AccountFormTest, ASignUpRegistersTheDeviceWithTheStoredToken) {
    ASSERT_TRUE(app::core::DBCache::setValue(platform::Value("b1b2b3"), app::core::kDeviceTokenKey));
    auto s = openRegister();
    fill(s->userNameTextField(), "newfan");
    fill(s->emailTextField(), "newfan@example.invalid");
    fill(s->pwdTextField(), "abc123");
    fill(s->pwdTextField2(), "abc123");
    ASSERT_TRUE(tapItem(s->submitButton()));
    waitFor([&] { return closed(); }, "the registration to close the screen");
    // The device registration carries the stored token together with the name typed into the form.
    waitFor([&] { return requestsTo("/mod/device/ios.php").size() == 1; }, "the device registration");
    const auto devices = requestsTo("/mod/device/ios.php");
    ASSERT_EQ(devices.size(), 1u);
    const auto device = devices[0]["form"];
    EXPECT_EQ(device["deviceToken"].str(), "b1b2b3");
    EXPECT_EQ(device["username"].str(), "newfan");
}

// Each row breaks exactly one rule, and all the earlier checks pass, so the rows follow the order
// of the checks: name length, e-mail, password length, confirmation length, then equality. A name
// of "abc" fails and "abcd" passes.
TEST_F(AccountFormTest, RegistrationChecksInOrderAndSendsNothingOnAFailure) {
    auto s = openRegister();
    EXPECT_EQ(s->title(), "Register");
    const struct {
        const char* name;
        const char* email;
        const char* password;
        const char* confirmation;
        const char* message;
        int focused;  // 0 name, 1 e-mail, 2 password, 3 confirmation
    } cases[] = {
        {"abc", "a@b.cn", "123456", "123456", "Please input username more than 4 chars!", 0},
        {"abcd", "ab.cn", "123456", "123456", "Email format error!", 1},
        {"abcd", "a@b.cn", "12345", "123456", "Please input password more than 6 chars!", 2},
        {"abcd", "a@b.cn", "123456", "12345", "Please input password more than 6 chars!", 3},
        {"abcd", "a@b.cn", "123456", "654321", "Passwords is not equal in twice!", 3},
    };
    const std::shared_ptr<UITextField> fields[] = {s->userNameTextField(), s->emailTextField(), s->pwdTextField(),
                                                   s->pwdTextField2()};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        fill(fields[0], c.name);
        fill(fields[1], c.email);
        fill(fields[2], c.password);
        fill(fields[3], c.confirmation);
        ASSERT_TRUE(tapItem(s->submitButton()));
        EXPECT_EQ(alertMessage(), c.message);
        EXPECT_TRUE(fields[c.focused]->isFirstResponder());
        dismissAlerts();
    }
    tvapp::test::pumpPending();
    EXPECT_EQ(backend().requests()->count(), 0u);
}

TEST_F(AccountFormTest, ReturnWalksTheRegistrationFieldsAndSignsUpFromTheLast) {
    auto s = openRegister();
    const std::shared_ptr<UITextField> fields[] = {s->userNameTextField(), s->emailTextField(), s->pwdTextField(),
                                                   s->pwdTextField2()};
    // The shortest accepted: 4 units of name (two ideographs and two letters), 6 of password.
    const char* texts[] = {"观众ab", "fan@example.invalid", "abc123", "abc123"};
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(Automation::typeText(fields[i], texts[i]));
        // Return in the first three fields moves the focus on and returns false. In the last
        // field, return submits the form and returns true.
        EXPECT_EQ(Automation::pressReturn(fields[i]), i == 3) << i;
        if (i < 3) {
            EXPECT_TRUE(fields[i + 1]->isFirstResponder()) << i;
        }
    }
    waitFor([&] { return closed(); }, "the registration to close the screen");
    auto registrations = requestsTo("/mod/member/register.php");
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0]["form"]["username"].str(), "观众ab");
    EXPECT_EQ(registrations[0]["form"]["email"].str(), "fan@example.invalid");
    // The password is sent as a 32-character string, not as the typed "abc123".
    EXPECT_EQ(registrations[0]["form"]["password"].str().size(), 32u);
    auto user = BUser::user();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->username.value_or(""), "观众ab");
}

TEST_F(AccountFormTest, ATakenNameIsAlertedAndTheFormStays) {
    auto s = openRegister();
    fill(s->userNameTextField(), "viewer");
    fill(s->emailTextField(), "v@example.invalid");
    fill(s->pwdTextField(), "secret1");
    fill(s->pwdTextField2(), "secret1");
    ASSERT_TRUE(tapItem(s->submitButton()));
    // The indicator shows the sign-up text while the call runs. The backend's taken-name message
    // then arrives as an alert, and the form stays open.
    EXPECT_EQ(boxText(s->indicatorView()), "Signup...");
    waitForAnswer(s);
    EXPECT_EQ(alertMessage(), "用户名已存在");
    EXPECT_TRUE(s->submitButton()->isEnabled());
    EXPECT_FALSE(closed());
}

TEST_F(AccountFormTest, TheChooserHidesTheBarsAndPushesEachForm) {
    auto application = platform::ui::UIApplication::sharedApplication();
    auto s = present(AuthViewController::create());
    auto navigation = s->navigationController();
    ASSERT_TRUE(navigation);
    // The chooser hides both the navigation bar and the status bar. A pushed form shows them
    // again, and popping back hides the navigation bar once more.
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_TRUE(application->isStatusBarHidden());

    ASSERT_TRUE(Automation::tapView(s->loginBtn()));
    EXPECT_TRUE(std::dynamic_pointer_cast<LoginViewController>(navigation->topViewController()));
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    EXPECT_FALSE(application->isStatusBarHidden());
    navigation->popViewControllerAnimated(false);
    EXPECT_TRUE(navigation->isNavigationBarHidden());

    ASSERT_TRUE(Automation::tapView(s->registerBtn()));
    EXPECT_TRUE(std::dynamic_pointer_cast<RegisterViewController>(navigation->topViewController()));
    navigation->popViewControllerAnimated(false);

    ASSERT_TRUE(Automation::tapView(s->closeBtn()));
    EXPECT_TRUE(closed());
    // Closing the chooser brings the status bar back.
    EXPECT_FALSE(application->isStatusBarHidden());
}

}  // namespace
