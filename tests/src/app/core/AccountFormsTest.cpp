/*
 * Sends the account forms, device registration and feedback to ServicesFixture's backend, then
 * checks the single recorded request and what reached the callbacks. submit hashes the typed
 * password with md5, wraps it in a Secret, and waits until either block runs. A reply the backend
 * rejects or cannot parse comes to the success block, with no user and an error whose domain and
 * description carry the reason. Only a network failure reaches the failure block. The last test
 * checks that no digest, ukey or device token appears in the log.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIDevice.h"
#include "src/app/core/App.h"
#include "src/app/core/AsyncLoader.h"
#include "src/app/core/BUser.h"
#include "src/common/utils/FoundationAdditions.h"
#include "tests/src/app/core/ServicesFixture.h"

namespace {

using app::core::App;
using app::core::BUser;
using app::core::BUserRef;
using platform::Value;

// The same text as the password in AccountFixture's viewer record.
constexpr const char* kViewerDigest = "5eb65d433a752f20d1da4eb86c784c8a";  // of "secret"

// The two errors are kept apart so that a test can tell a rejected reply, which comes through the
// success block, from a transport failure, which comes through the failure block.
struct Outcome {
    bool done = false;
    BUserRef user;
    platform::ErrorRef error;    // the success block's
    platform::ErrorRef failure;  // the failure block's
};

class AccountFormsTest : public app::core::test::ServicesFixture {
protected:
    enum class Form { Login, Registration };

    // Both blocks capture out by reference, so submit must not return before one of them has run.
    // waitFor holds it until done is set.
    Outcome submit(Form form, const std::string& username, const std::string& typedPassword,
                   const std::string& email = "new@example.invalid") {
        Outcome out;
        auto success = [&](const BUserRef& u, const platform::ErrorRef& e) {
            out.user = u, out.error = e, out.done = true;
        };
        auto failure = [&](const platform::ErrorRef& e) { out.failure = e, out.done = true; };
        // The digest is made here, so the request should carry md5(typedPassword) and never the
        // typed text itself.
        const platform::Secret digest(common::utils::md5(typedPassword));
        if (form == Form::Login) BUser::loginWithUsername(username, digest, success, failure);
        else BUser::registerWithUsername(username, email, digest, success, failure);
        waitFor([&] { return out.done; }, "the account reply");
        return out;
    }

    // The tests compare the keys as ordered vectors, so they check the field order as well as the
    // names.
    static std::vector<std::string> formKeys(const Value& request) { return request["form"].dict()->keys(); }
};

TEST_F(AccountFormsTest, LoginSendsNameAndDigestAndAnswersTheUser) {
    Outcome out = submit(Form::Login, "viewer", "secret");
    Value sent = onlyRequest();
    EXPECT_EQ(sent["method"].str(), "POST");
    EXPECT_EQ(sent["path"].str(), "/tarn/api2/mod/member/login.php");
    EXPECT_EQ(formKeys(sent), (std::vector<std::string>{"username", "password"}));
    EXPECT_EQ(sent["form"]["username"].str(), "viewer");
    EXPECT_EQ(sent["form"]["password"].str(), kViewerDigest);
    ASSERT_TRUE(out.user);
    EXPECT_FALSE(out.error);
    EXPECT_EQ(out.user->uid, "1001");
    EXPECT_EQ(out.user->name, "热心观众");
    ASSERT_TRUE(out.user->ukey);
    // ukey is held as a Secret, and reveal() yields its text for the comparison.
    EXPECT_EQ(out.user->ukey->reveal(), "k1001");
}

TEST_F(AccountFormsTest, RegistrationSendsNameEmailAndDigest) {
    // A password containing & and = still arrives as a 32-character lowercase hex md5. Only the
    // digest is sent, so those characters never reach the form encoding.
    Outcome out = submit(Form::Registration, "newcomer", "pa&ss=word", "newcomer@example.invalid");
    Value sent = onlyRequest();
    EXPECT_EQ(sent["path"].str(), "/tarn/api2/mod/member/register.php");
    EXPECT_EQ(formKeys(sent), (std::vector<std::string>{"username", "email", "password"}));
    EXPECT_EQ(sent["form"]["email"].str(), "newcomer@example.invalid");
    const std::string digest = sent["form"]["password"].str();
    EXPECT_EQ(digest, common::utils::md5("pa&ss=word"));
    EXPECT_EQ(digest.size(), 32u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << digest;
    ASSERT_TRUE(out.user);
    EXPECT_EQ(out.user->username, "newcomer");
    EXPECT_EQ(out.user->email, "newcomer@example.invalid");
}

TEST_F(AccountFormsTest, RejectedFormsCarryTheBackendsReason) {
    const std::string loginFail = platform::ui::NSLocalizedString("Login fail");
    const std::string signupFail = platform::ui::NSLocalizedString("Signup fail");
    struct Case {
        const char* name;
        Form form;
        const char* username;
        const char* fault;
        std::string reason;
    };
    // Each case names the reply it provokes. Where the reply gives no reason, the error falls back
    // to the localized "Login fail" or "Signup fail", chosen by which form was sent. A numeric msg
    // is read as its text, "403".
    const Case cases[] = {
        {"wrong password", Form::Login, "viewer", "none", "用户名或密码错误"},
        {"taken name", Form::Registration, "viewer", "none", "用户名已存在"},
        {"empty reply, login", Form::Login, "样例:空回复", "none", loginFail},
        {"empty reply, registration", Form::Registration, "样例:空回复", "none", signupFail},
        {"user not an object", Form::Login, "样例:用户不是对象", "none", loginFail},
        {"user not an object, registration", Form::Registration, "样例:用户不是对象", "none", signupFail},
        {"user not an object, with msg", Form::Login, "样例:用户不是对象带消息", "none", "账号已停用"},
        {"msg a number", Form::Login, "样例:消息是数字", "none", "403"},
        {"HTTP 500, login", Form::Login, "viewer", "500", loginFail},
        {"HTTP 500, registration", Form::Registration, "someone", "500", signupFail},
        {"not JSON", Form::Login, "viewer", "nonjson", loginFail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend().setFault(c.fault);
        // A login sends a wrong password so that the backend rejects it. A registration sends
        // "secret".
        Outcome out = submit(c.form, c.username, c.form == Form::Login ? "wrong" : "secret");
        EXPECT_FALSE(out.user);
        EXPECT_FALSE(out.failure);
        ASSERT_TRUE(out.error);
        EXPECT_EQ(out.error->domain(), c.reason);
        EXPECT_EQ(out.error->localizedDescription(), c.reason);
        // Rejected forms all carry code 0, whatever the reason.
        EXPECT_EQ(out.error->code(), 0);
    }
}

// Numeric fields in the user record are read as text, giving a uid of "1002" and a ukey of "7".
// Fields missing from the record stay empty.
TEST_F(AccountFormsTest, NumbersInTheUserRecordReadAsText) {
    Outcome out = submit(Form::Login, "样例:字段是数字", "secret");
    ASSERT_TRUE(out.user);
    EXPECT_EQ(out.user->uid, "1002");
    EXPECT_EQ(out.user->username, "numbers");
    EXPECT_FALSE(out.user->name);
    EXPECT_FALSE(out.user->email);
    ASSERT_TRUE(out.user->ukey);
    EXPECT_EQ(out.user->ukey->reveal(), "7");
}

TEST_F(AccountFormsTest, NetworkFailuresReachTheFailureBlock) {
    // A closed connection runs only the failure block.
    backend().setFault("close");
    Outcome out = submit(Form::Login, "viewer", "secret");
    EXPECT_FALSE(out.user);
    EXPECT_FALSE(out.error);
    EXPECT_TRUE(out.failure);
}

TEST_F(AccountFormsTest, DevicesRegisterWithTheUserOrTheInstallation) {
    const std::string installation = platform::ui::UIDevice::currentDevice()->uniqueIdentifier();
    // Without a push token, addDevice returns nothing and sends no request.
    EXPECT_FALSE(App::addDevice(installation, std::nullopt, nullptr, nullptr));
    EXPECT_EQ(backend().requests()->count(), 0u) << "no token, nothing sent";

    // Anonymous runs first, because the login made in the second pass lasts for the rest of the
    // test. The username field holds the installation id when anonymous and the user's name once
    // logged in.
    for (bool loggedIn : {false, true}) {
        SCOPED_TRACE(loggedIn ? "logged in" : "anonymous");
        if (loggedIn) {
            ASSERT_TRUE(BUser::login(viewer()));
        }
        // Clearing the record here lets onlyRequest see just this pass's request.
        backend().clearRequests();
        Value reply;
        bool done = false;
        auto request = App::addDevice(
            installation, std::string("0a1b2c3d4e5f"), [&](const Value& r) { reply = r, done = true; }, nullptr);
        ASSERT_TRUE(request);
        waitFor([&] { return done; }, "the device registration");
        Value sent = onlyRequest();
        EXPECT_EQ(sent["path"].str(), "/tarn/api2/mod/device/ios.php");
        EXPECT_EQ(formKeys(sent), (std::vector<std::string>{"username", "platform", "version", "udid", "deviceToken"}));
        EXPECT_EQ(sent["form"]["username"].str(), loggedIn ? "viewer" : installation);
        EXPECT_EQ(sent["form"]["platform"].str(), platform::Bundle::bundleIdentifier());
        EXPECT_EQ(sent["form"]["version"].str(),
                  platform::Bundle::infoDictionary()->get("CFBundleShortVersionString").str());
        EXPECT_EQ(sent["form"]["udid"].str(), installation);
        EXPECT_EQ(sent["form"]["deviceToken"].str(), "0a1b2c3d4e5f");
        EXPECT_EQ(reply["status"].intValue(), 1);
    }
}

TEST_F(AccountFormsTest, FeedbackNamesTheLoggedInUser) {
    ASSERT_TRUE(BUser::login(viewer()));
    bool done = false;
    // Either block ends the wait. Only the sent form is checked.
    app::core::AsyncLoader::feedback(
        "节目很好看", [&](const Value&) { done = true; }, [&](const platform::ErrorRef&) { done = true; });
    waitFor([&] { return done; }, "the feedback reply");
    Value sent = onlyRequest();
    EXPECT_EQ(sent["form"]["uid"].str(), "1001");
    EXPECT_EQ(sent["form"]["username"].str(), "viewer");
}

TEST_F(AccountFormsTest, LogsCarryNoDigestUkeyOrToken) {
    // The capture collects every log line written during a login, a logged user value, a
    // registration and a device registration.
    platform::LogCapture logs;
    Outcome out = submit(Form::Login, "viewer", "secret");
    ASSERT_TRUE(out.user);
    ASSERT_TRUE(BUser::login(out.user));
    // Logging the user value through %@ also checks its text form.
    platform::logf("logged in: %@", Value(out.user));
    submit(Form::Registration, "another", "hunter2");
    bool done = false;
    App::addDevice(
        "INSTALLATION", std::string("feedfacecafebeef"), [&](const Value&) { done = true; }, nullptr);
    waitFor([&] { return done; }, "the device registration");
    const std::string all = logs.joined();
    for (const std::string& secret : {std::string(kViewerDigest), common::utils::md5("hunter2"), std::string("k1001"),
                                      std::string("feedfacecafebeef")})
        EXPECT_EQ(all.find(secret), std::string::npos) << secret << " logged in:\n" << all;
}

}  // namespace
