#pragma once
// What the credential sharers' tests stand on beyond the service sharers' fixture: the
// service's loopback peer over TLS (its address the configuration's, its canaries checked in
// the log), and the ways a test drives a sharer: the login form typed and saved (one case or a
// table of them), or a send with the login stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Automation.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "src/sns/sharing/forms/ShareFormController.h"
#include "tests/src/sns/services/ServiceSharerFixture.h"
#include "tests/src/sns/sharing/SharerOutcomes.h"
#include "tests/support/RunLoopPump.h"

namespace sns::services::test {

template <class Peer>
class CredentialSharerFixture : public ServiceSharerFixture {
protected:
    // The sharer's class name, the configuration key of its address and its login's first key.
    CredentialSharerFixture(std::string className, std::string addressKey, std::string userKey)
        : className_(std::move(className)), addressKey_(std::move(addressKey)), userKey_(std::move(userKey)) {}

    void SetUp() override {
        ServiceSharerFixture::SetUp();
        trustTestCa();
        configurator->values[addressKey_] = platform::Value(service.baseUrl());
        canaries = &service.canaries();
    }

    // Every screen and alert closed, no login stored.
    void startOver() {
        settleScreens();
        sharing::SharerClass::named(className_)->logout();
    }
    void storeLogin() { storeAuthValues(className_, {{userKey_, service.user()}, {"password", service.password()}}); }
    std::shared_ptr<sharing::ShareFormController> shownForm() const {
        return shownOnSharer<sharing::ShareFormController>();
    }
    bool waitForOutcomes(const sharing::test::SharerOutcomes& outcomes, size_t count) {
        return pumpMovingClock([&] { return outcomes.all.size() >= count; });
    }

    // Shares the item, types the login into the form and saves it; the sharer, once "auth"
    // is reported.
    sharing::SharerRef logInThroughForm(const sharing::ShareItemRef& item, const std::string& password,
                                        sharing::test::SharerOutcomes& outcomes) {
        auto sharer = sharing::Sharer::shareItem(className_, item);
        auto login = shownForm();
        EXPECT_TRUE(login) << "the login form";
        if (!login) return sharer;
        EXPECT_TRUE(platform::ui::Automation::typeText(cell(*login, 0)->textField(), service.user()));
        EXPECT_TRUE(platform::ui::Automation::typeText(cell(*login, 1)->textField(), password));
        EXPECT_TRUE(login->navigationItem()->rightBarButtonItem()->sendAction());
        EXPECT_TRUE(pumpMovingClock([&] {
            for (const std::string& outcome : outcomes.all)
                if (outcome.rfind("auth", 0) == 0) return true;
            return false;
        }));
        return sharer;
    }
    // A new sharer with the item and the login stored sends; the sharer, once it is over.
    sharing::SharerRef sendStored(const sharing::ShareItemRef& item, sharing::test::SharerOutcomes& outcomes) {
        storeLogin();
        auto sharer = sharing::SharerClass::named(className_)->create();
        sharer->setItem(item);
        EXPECT_TRUE(sharer->send());
        EXPECT_TRUE(waitForOutcomes(outcomes, 2));
        return sharer;
    }

    struct LoginCase {
        const char* name;
        bool rightPassword;  // else "wrong/x"
        int forced;          // the login path's status; 0: the service's own answer
        std::vector<std::string> alerts;
    };
    // Each case from a fresh start: the login typed into the form of the item's share and
    // saved; the alerts must be the case's, the login kept exactly when none shows. `also`
    // checks more, given the case and the password typed.
    void expectLoginAnswers(const std::string& path, const std::vector<LoginCase>& cases,
                            const std::function<sharing::ShareItemRef()>& item,
                            const std::function<void(const LoginCase&, const std::string&)>& also = {}) {
        for (const LoginCase& c : cases) {
            SCOPED_TRACE(c.name);
            startOver();
            service.force(path, c.forced);
            sharing::test::SharerOutcomes outcomes;
            const std::string password = c.rightPassword ? service.password() : "wrong/x";
            logInThroughForm(item(), password, outcomes);
            EXPECT_EQ(alerts(), c.alerts);
            const bool kept = c.alerts.empty();
            // The login's own report: the send an earlier case's accepted login started may
            // still end while this one runs, and its report lands here too.
            const auto auth = std::find_if(outcomes.all.rbegin(), outcomes.all.rend(),
                                           [](const std::string& o) { return o.rfind("auth", 0) == 0; });
            EXPECT_EQ(auth == outcomes.all.rend() ? "" : *auth, kept ? "auth YES" : "auth NO");
            EXPECT_EQ(sharing::ShareCenter::getAuthValueForKey("password", className_).has_value(), kept);
            if (also) also(c, password);
        }
        service.force(path, 0);
    }

    Peer service{"reader@example.org"};

private:
    std::string className_, addressKey_, userKey_;
};

}  // namespace sns::services::test
