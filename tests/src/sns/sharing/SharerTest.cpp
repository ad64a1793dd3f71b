// The sharer class registry and the sharer life cycle, driven through a test sharer: sharers by
// class name (and ids apart from names), what `share` does in each state, saving the login
// (and a credential store that fails), relogin after a failed send, the five reports in order
// and the default delegate.
#include "src/sns/sharing/lifecycle/Sharer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UISwitch.h"
#include "platform/ui/UITableViewCell.h"
#include "platform/ui/UITextField.h"
#include "src/sns/sharing/forms/ShareFormFieldCell.h"
#include "src/sns/sharing/lifecycle/SharerDelegate.h"
#include "tests/src/sns/sharing/SharingFixture.h"
#include "tests/src/sns/sharing/TestSharer.h"

namespace {

using namespace sns::sharing;
using namespace sns::sharing::test;
using platform::Value;
using platform::security::KeychainItem;
using platform::security::KeychainStatus;
using platform::ui::Automation;

constexpr const char* kService = "ShareTestService";

ShareItemRef linkItem() { return ShareItem::URL(platform::net::Url::parse("http://127.0.0.1/news/1"), "大桥通车"); }

// Fails one change of the keychain, counted from now; the others reach the memory keychain.
class FailingChangeKeychain final : public platform::security::KeychainStorage {
public:
    KeychainStatus read(std::vector<KeychainItem>& items) override { return memory.read(items); }
    KeychainStatus modify(const Change& change) override {
        if (failIn >= 0 && failIn-- == 0) return -25308;
        return memory.modify(change);
    }
    platform::security::MemoryKeychainForTesting memory;
    int failIn = -1;
};

class SharerTest : public SharingFixture {
protected:
    std::shared_ptr<Sharer> presentedSharer() const {
        return std::dynamic_pointer_cast<Sharer>(home->presentedViewController());
    }
    // The form on top of the presented sharer.
    std::shared_ptr<ShareFormController> shownForm() const {
        auto sharer = presentedSharer();
        return sharer ? std::dynamic_pointer_cast<ShareFormController>(sharer->topViewController()) : nullptr;
    }
    // The right button's title of the form shown, or "" when nothing is.
    std::string shownFormButton() const {
        auto form = shownForm();
        return form ? form->navigationItem()->rightBarButtonItem()->title() : std::string();
    }
    static void store(const char* key, const char* value, const std::string& sharerId = kService) {
        ASSERT_TRUE(ShareCenter::setAuthValue(platform::Secret(value), key, sharerId));
    }
    static void chooseAutoShare(bool chosen, const std::string& sharerId = kService) {
        platform::UserDefaults::standardUserDefaults()->setObject(sharerId + "_shouldAutoShare", Value(chosen));
    }
    // Fresh screens, alerts and credentials for the next case.
    void startOver() {
        for (const auto& alert : platform::ui::UIAlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        if (home->presentedViewController()) home->dismissViewControllerAnimated(false);
        ShareCenter::resetForTesting();
        keychain = std::make_shared<platform::security::MemoryKeychainForTesting>();
        platform::security::Keychain::setStorageForTesting(keychain);
        network->setDefaultFlags(platform::reachability::kFlagReachable);
        configurator->values.clear();
    }
    static size_t queued() {
        const platform::ArrayRef queue = ShareCenter::getOfflineQueueList();
        return queue ? queue->count() : 0;
    }
};

// ---- the registry ----

TEST_F(SharerTest, SharersAreMadeByClassNameAndUnknownNamesAnswerAbsent) {
    ScopedTestSharerClass service(kService);
    auto sharer = Sharer::create(kService);
    ASSERT_TRUE(sharer);
    EXPECT_EQ(sharer->className(), kService);
    EXPECT_EQ(&sharer->sharerClass(), service.get().get());
    EXPECT_EQ(sharer->sharerId(), kService) << "the id defaults to the class name";
    EXPECT_TRUE(std::dynamic_pointer_cast<SharerDelegate>(sharer->shareDelegate())) << "set up after it was made";
    EXPECT_EQ(sharer->item()->shareType(), ShareTypeUndefined);
    EXPECT_EQ(sharer->modalPresentationStyle(), platform::ui::UIModalPresentationFormSheet);
    EXPECT_TRUE(platform::ClassRegistry::shared().createAs<TestSharer>(kService)) << "the registry makes them too";
    EXPECT_EQ(SharerClass::named(kService), service.get());

    EXPECT_FALSE(Sharer::create("ShareNowhere"));
    EXPECT_FALSE(SharerClass::named("ShareNowhere"));
    EXPECT_FALSE(Sharer::shareItem("ShareNowhere", ShareItem::text(std::string("x"))));
    EXPECT_FALSE(platform::UserDefaults::standardUserDefaults()->objectForKey("SHARE_FAVS_2").present())
        << "an unknown name touches no favourites";

    // Only shareItem records a favourite; the other class constructors share without.
    store("password", "pw");
    chooseAutoShare(true);
    ASSERT_TRUE(service->shareText(std::string("t")));
    ASSERT_TRUE(service->shareURL(platform::net::Url::parse("http://127.0.0.1/x")));
    EXPECT_FALSE(platform::UserDefaults::standardUserDefaults()->objectForKey("SHARE_FAVS_2").present());
    EXPECT_FALSE(platform::UserDefaults::standardUserDefaults()->objectForKey("SHARE_FAVS_1").present());
    EXPECT_EQ(service->calls, (std::vector<std::string>{"share", "send", "share", "send"}));
    EXPECT_EQ(service->sharedItems.back()->url()->absoluteString(), "http://127.0.0.1/x");

    const struct {
        int type;
        bool can;
    } types[] = {{ShareTypeUndefined, false},
                 {ShareTypeURL, true},
                 {ShareTypeText, true},
                 {ShareTypeImage, false},
                 {ShareTypeFile, false},
                 {ShareTypeUserInfo, false},
                 {42, false}};
    for (const auto& t : types) EXPECT_EQ(service->canShareType(t.type), t.can) << t.type;
}

TEST_F(SharerTest, AClassWhoseIdIsNotItsNameKeepsEverythingUnderTheId) {
    ScopedTestSharerClass alias("ShareAliasTest");
    alias->id = "ShareTwitter";  // a name the sharers list knows
    auto sharer = Sharer::shareItem("ShareAliasTest", linkItem());
    ASSERT_TRUE(sharer);
    EXPECT_EQ(ShareCenter::favoriteSharersForType(ShareTypeURL)->at(0).str(), "ShareTwitter");

    auto form = shownForm();
    ASSERT_TRUE(form) << Automation::dumpScreen();
    ASSERT_TRUE(Automation::typeText(cell(*form, 0)->textField(), "alice"));
    ASSERT_TRUE(Automation::typeText(cell(*form, 1)->textField(), "pw-1"));
    ASSERT_TRUE(form->navigationItem()->rightBarButtonItem()->sendAction());
    EXPECT_EQ(ShareCenter::getAuthValueForKey("username", "ShareTwitter")->reveal(), "alice");
    EXPECT_EQ(ShareCenter::getAuthValueForKey("password", "ShareTwitter")->reveal(), "pw-1");
    EXPECT_FALSE(ShareCenter::getAuthValueForKey("password", "ShareAliasTest"));
    EXPECT_TRUE(alias->isServiceAuthorized());

    sharer->setShouldAutoShare(true);
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()->boolForKey("ShareTwitter_shouldAutoShare"));
    EXPECT_TRUE(sharer->shouldAutoShare());

    ShareCenter::logoutOfService("ShareAliasTest");
    EXPECT_FALSE(ShareCenter::getAuthValueForKey("username", "ShareTwitter"));
    EXPECT_FALSE(ShareCenter::getAuthValueForKey("password", "ShareTwitter"));
    EXPECT_FALSE(alias->isServiceAuthorized());
}

// ---- authorisation and the share ----

TEST_F(SharerTest, AnyStoredLoginKeyAuthorisesUnlessNoLoginIsNeeded) {
    const struct {
        const char* name;
        bool needsLogin;
        std::vector<const char*> stored;
        bool authorised;
    } cases[] = {
        {"nothing stored", true, {}, false},
        {"no authentication needed", false, {}, true},
        {"only the password", true, {"password"}, true},
        {"only the user name", true, {"username"}, true},
        {"a key the login form does not have", true, {"accessKey"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        ScopedTestSharerClass service(kService);
        service->needsLogin = c.needsLogin;
        for (const char* key : c.stored) store(key, "v");
        auto sharer = Sharer::create(kService);
        EXPECT_EQ(sharer->isAuthorized(), c.authorised);
        EXPECT_EQ(service->isServiceAuthorized(), c.authorised);
        EXPECT_EQ(sharer->authorize(), c.authorised);
        EXPECT_EQ(service->calls,
                  c.authorised ? std::vector<std::string>{} : std::vector<std::string>{"promptAuthorization"});
    }
}

TEST_F(SharerTest, ShareAuthorisesThenSendsAtOnceOrShowsTheForm) {
    // What differs from a logged-out service on line, auto share allowed but not chosen, a send
    // that goes and an offline queue.
    enum Given : unsigned {
        kLoggedIn = 1u << 0,
        kNoLoginNeeded = 1u << 1,
        kOffline = 1u << 2,
        kAutoShareChosen = 1u << 3,
        kAutoShareNotAllowed = 1u << 4,
        kSendAnswersNo = 1u << 5,
        kNoOfflineQueue = 1u << 6,
    };
    struct Case {
        const char* name;
        unsigned given;
        std::vector<std::string> calls;
        int pending;
        std::string form;  // the right button of the form shown, "" for none
        size_t formSections;
        size_t queued;
        std::vector<std::string> alerts;
    };
    const Case cases[] = {
        {"not authorised", 0, {"share", "promptAuthorization"}, 1, "Login", 1, 0, {}},
        {"not authorised, offline",
         kOffline,
         {"share", "promptAuthorization"},
         1,
         "",
         0,
         0,
         {"Offline: You must be online to login to Test Service"}},
        {"no authentication needed", kNoLoginNeeded, {"share", "show"}, 0, "Send to Test Service", 2, 0, {}},
        {"authorised, auto share not chosen", kLoggedIn, {"share", "show"}, 0, "Send to Test Service", 2, 0, {}},
        {"auto share, the send goes", kLoggedIn | kAutoShareChosen, {"share", "send"}, 0, "", 0, 0, {}},
        {"auto share, the send answers NO",
         kLoggedIn | kAutoShareChosen | kSendAnswersNo,
         {"share", "send", "show"},
         0,
         "Send to Test Service",
         2,
         0,
         {}},
        {"auto share not allowed",
         kLoggedIn | kAutoShareChosen | kAutoShareNotAllowed,
         {"share", "show"},
         0,
         "Send to Test Service",
         1,
         0,
         {}},
        {"offline, queued", kLoggedIn | kAutoShareChosen | kOffline, {"share"}, 0, "", 0, 1, {}},
        {"offline, no queue",
         kLoggedIn | kAutoShareChosen | kOffline | kNoOfflineQueue,
         {"share"},
         0,
         "",
         0,
         0,
         {"Offline: You must be online in order to share with Test Service"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        ScopedTestSharerClass service(kService);
        service->needsLogin = !(c.given & kNoLoginNeeded);
        service->sendAnswers = !(c.given & kSendAnswersNo);
        if (c.given & kLoggedIn) store("password", "pw");
        chooseAutoShare(c.given & kAutoShareChosen);
        configurator->values["allowAutoShare"] = Value(!(c.given & kAutoShareNotAllowed));
        configurator->values["allowOffline"] = Value(!(c.given & kNoOfflineQueue));
        if (c.given & kOffline) goOffline();
        const size_t queuedBefore = queued();

        auto sharer = Sharer::shareItem(kService, linkItem());
        ASSERT_TRUE(sharer);
        EXPECT_EQ(service->calls, c.calls);
        EXPECT_EQ(sharer->pendingAction(), c.pending);
        EXPECT_EQ(shownFormButton(), c.form) << Automation::dumpScreen();
        if (auto form = shownForm()) EXPECT_EQ(form->sections().size(), c.formSections);
        EXPECT_EQ(queued() - queuedBefore, c.queued);
        EXPECT_EQ(alerts(), c.alerts);
    }
}

// Offline, the item is queued only when the configuration allows it and the service can share
// offline; otherwise a sharer says the service needs a network and answers YES, and a quiet one
// (a replay) says nothing and answers NO.
TEST_F(SharerTest, OfflineASendIsQueuedOrRefusedByTheServiceAndTheConfiguration) {
    struct Case {
        const char* name;
        bool serviceSharesOffline;
        bool offlineAllowed;
        bool quiet;
        bool answer;
        size_t queued;
        std::vector<std::string> alerts;
    };
    const std::vector<std::string> mustBeOnline = {"Offline: You must be online in order to share with Test Service"};
    const Case cases[] = {
        {"queued", true, true, false, true, 1, {}},
        {"the service cannot share offline", false, true, false, true, 0, mustBeOnline},
        {"offline sharing not allowed", true, false, false, true, 0, mustBeOnline},
        {"quiet, the service cannot share offline", false, true, true, false, 0, {}},
        {"quiet, offline sharing not allowed", true, false, true, false, 0, {}},
        {"quiet, queued", true, true, true, true, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        ScopedTestSharerClass service(kService);
        service->sharesOffline = c.serviceSharesOffline;
        configurator->values["allowOffline"] = Value(c.offlineAllowed);
        store("password", "pw");
        goOffline();
        const size_t queuedBefore = queued();

        auto sharer = Sharer::create(kService);
        ASSERT_TRUE(sharer);
        sharer->setItem(linkItem());
        sharer->setQuiet(c.quiet);
        EXPECT_EQ(sharer->tryToSend(), c.answer);
        EXPECT_EQ(queued() - queuedBefore, c.queued);
        EXPECT_EQ(alerts(), c.alerts);
        EXPECT_TRUE(std::find(service->calls.begin(), service->calls.end(), "send") == service->calls.end());
    }
}

TEST_F(SharerTest, TheShareFormUpdatesTheItemAndStoresTheAutoShareChoice) {
    ScopedTestSharerClass service(kService);
    store("password", "pw");
    auto sharer = Sharer::shareItem(kService, linkItem());
    auto form = shownForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->sections().at(0).footer, std::optional<std::string>("http://127.0.0.1/news/1"));
    EXPECT_EQ(form->sections().at(1).footer,
              std::optional<std::string>("Enable auto share to skip this step in the future."));
    auto title = cell(*form, 0);
    EXPECT_EQ(title->textField()->text(), "大桥通车");
    title->textField()->setText("新标题");
    auto autoShare = cell(*form, 0, 1);
    EXPECT_EQ(autoShare->textLabel()->text(), "Auto Share");
    EXPECT_FALSE(autoShare->toggle()->isOn());
    ASSERT_TRUE(Automation::tapView(autoShare->toggle()));

    ASSERT_TRUE(form->navigationItem()->rightBarButtonItem()->sendAction());
    EXPECT_EQ(service->calls, (std::vector<std::string>{"share", "show", "send"}));
    EXPECT_EQ(sharer->item()->title(), std::optional<std::string>("新标题"));
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()->boolForKey("ShareTestService_shouldAutoShare"));
    EXPECT_FALSE(home->presentedViewController()) << "the form closed";
}

TEST_F(SharerTest, SavingTheLoginStoresItAndResumesTheShareUnlessAKeyCannotBeStored) {
    const struct {
        const char* name;
        int failIn;  // which keychain change fails: -1 none, 0 the user name, 1 the password
        std::vector<std::string> calls;
        bool stored;
    } cases[] = {
        {"stored", -1, {"share", "promptAuthorization", "share", "show"}, true},
        {"the user name is not stored", 0, {"share", "promptAuthorization"}, false},
        {"the password is not stored", 1, {"share", "promptAuthorization"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        auto failing = std::make_shared<FailingChangeKeychain>();
        platform::security::Keychain::setStorageForTesting(failing);
        ScopedTestSharerClass service(kService);
        std::vector<platform::ErrorRef> failures;
        auto token = platform::NotificationCenter::defaultCenter().addObserver(
            kShareSendDidFailWithError, nullptr, [&](const platform::Notification& n) {
                failures.push_back(std::dynamic_pointer_cast<Sharer>(n.object)->lastError());
            });

        auto sharer = Sharer::shareItem(kService, linkItem());
        ASSERT_EQ(sharer->pendingAction(), SharePendingShare);
        auto login = shownForm();
        ASSERT_TRUE(login);
        EXPECT_EQ(login->title(), "Login");
        EXPECT_TRUE(cell(*login, 0)->textField()->isFirstResponder()) << "the first field takes the cursor";
        EXPECT_TRUE(cell(*login, 1)->textField()->isSecureTextEntry());
        ASSERT_TRUE(Automation::typeText(cell(*login, 0)->textField(), "alice"));
        ASSERT_TRUE(Automation::typeText(cell(*login, 1)->textField(), "pw-4711"));
        platform::LogCapture log;
        failing->failIn = c.failIn;
        ASSERT_TRUE(login->navigationItem()->rightBarButtonItem()->sendAction());

        EXPECT_EQ(service->calls, c.calls);
        EXPECT_EQ(sharer->pendingAction(), SharePendingNone);
        EXPECT_EQ(ShareCenter::getAuthValueForKey("username", kService).has_value(), c.stored);
        EXPECT_EQ(ShareCenter::getAuthValueForKey("password", kService).has_value(), c.stored);
        EXPECT_FALSE(log.contains("pw-4711"));
        EXPECT_TRUE(login->values()->empty()) << "a closed form keeps nothing";
        ASSERT_EQ(failures.size(), c.stored ? 0u : 1u);
        if (!c.stored) {
            EXPECT_EQ(failures[0]->code(), -25308) << "the store's own error";
            ASSERT_EQ(alerts().size(), 1u);
            EXPECT_EQ(alerts()[0].rfind("Error: ", 0), 0u) << alerts()[0];
        } else {
            EXPECT_TRUE(alerts().empty());
            clock.advance(0.03);  // the sharer comes back with the share form on top
            EXPECT_EQ(shownFormButton(), "Send to Test Service");
        }
    }
}

TEST_F(SharerTest, AFailedSendAlertsUnlessAShareOrSendWaitsAndAReloginPromptsTheLogin) {
    const struct {
        const char* name;
        int pending;
        bool quiet;
        bool relogin;
        bool withError;
        std::vector<std::string> alerts;
        bool loginShown;
    } cases[] = {
        {"nothing pending", SharePendingNone, false, false, true, {"Error: the service said no"}, false},
        {"nothing pending, no error",
         SharePendingNone,
         false,
         false,
         false,
         {"Error: There was an error while sharing"},
         false},
        {"quiet", SharePendingNone, true, false, true, {}, false},
        {"a share waits, relogin", SharePendingShare, false, true, true, {}, true},
        {"a send waits, relogin", SharePendingSend, false, true, true, {}, true},
        {"a token refresh waits", SharePendingRefreshToken, false, false, true, {"Error: the service said no"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        ScopedTestSharerClass service(kService);
        auto sharer = Sharer::create(kService);
        sharer->setPendingAction(c.pending);
        sharer->setQuiet(c.quiet);
        const platform::ErrorRef error = c.withError ? ShareCenter::error("the service said no") : nullptr;
        sharer->sendDidFailWithError(error, c.relogin);
        EXPECT_EQ(sharer->lastError(), error);
        EXPECT_EQ(alerts(), c.alerts);
        EXPECT_EQ(shownFormButton(), c.loginShown ? "Login" : "");
    }

    startOver();
    ScopedTestSharerClass service(kService);
    auto sharer = Sharer::create(kService);
    sharer->shouldReloginWithPendingAction(SharePendingSend);
    EXPECT_EQ(sharer->pendingAction(), SharePendingSend);
    EXPECT_EQ(sharer->lastError()->localizedDescription(), "Could not authenticate you. Please relogin.");
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(shownFormButton(), "Login");
}

// ---- reports ----

class RecordingDelegate final : public platform::Object, public SharerDelegateOperations {
public:
    explicit RecordingDelegate(std::vector<std::string>& log) : log_(log) {}
    void sharerStartedSending(Sharer&) override { log_.push_back("delegate started"); }
    void sharerFinishedSending(Sharer&) override { log_.push_back("delegate finished"); }
    void sharerFailedWithError(Sharer&, const platform::ErrorRef&, bool relogin) override {
        log_.push_back(std::string("delegate failed, relogin ") + (relogin ? "YES" : "NO"));
    }
    void sharerCancelledSending(Sharer&) override { log_.push_back("delegate cancelled"); }
    void sharerAuthDidFinish(Sharer&, bool success) override {
        log_.push_back(std::string("delegate auth ") + (success ? "YES" : "NO"));
    }

private:
    std::vector<std::string>& log_;
};

TEST_F(SharerTest, EachReportIsPostedBeforeTheDelegateHearsIt) {
    ScopedTestSharerClass service(kService);
    auto sharer = Sharer::create(kService);
    std::vector<std::string> log;
    sharer->setShareDelegate(std::make_shared<RecordingDelegate>(log));
    std::vector<platform::NotificationCenter::Token> tokens;
    for (const char* name : {kShareSendDidStartNotification, kShareSendDidFinish, kShareSendDidFailWithError,
                             kShareSendDidCancel, kShareAuthDidFinish})
        tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            name, sharer, [&log, name](const platform::Notification& n) {
                std::string entry = std::string("posted ") + name;
                if (n.userInfo) entry += " success=" + n.userInfo->get("success").description();
                log.push_back(entry);
            }));
    const struct {
        const char* name;
        std::function<void()> report;
        std::vector<std::string> log;
    } cases[] = {
        {"start", [&] { sharer->sendDidStart(); }, {"posted ShareSendDidStartNotification", "delegate started"}},
        {"finish", [&] { sharer->sendDidFinish(); }, {"posted ShareSendDidFinish", "delegate finished"}},
        {"fail",
         [&] { sharer->sendDidFailWithError(ShareCenter::error("x")); },
         {"posted ShareSendDidFailWithError", "delegate failed, relogin NO"}},
        {"cancel", [&] { sharer->sendDidCancel(); }, {"posted ShareSendDidCancel", "delegate cancelled"}},
        {"login saved",
         [&] { sharer->authDidFinish(true); },
         {"posted ShareAuthDidFinish success=1", "delegate auth YES"}},
        {"login failed",
         [&] { sharer->authDidFinish(false); },
         {"posted ShareAuthDidFinish success=0", "delegate auth NO"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        c.report();
        EXPECT_EQ(log, c.log);
    }

    // A delegate that takes no role hears nothing; the notifications still go.
    sharer->setShareDelegate(std::make_shared<platform::Object>());
    log.clear();
    sharer->sendDidFinish();
    EXPECT_EQ(log, std::vector<std::string>{"posted ShareSendDidFinish"});
}

TEST_F(SharerTest, TheDefaultDelegateShowsProgressUnlessQuiet) {
    ScopedTestSharerClass service(kService);
    auto sharer = Sharer::create(kService);
    auto box = ShareActivityIndicator::currentIndicator();
    sharer->setQuiet(true);
    sharer->sendDidStart();
    EXPECT_FALSE(box->window()) << "quiet";
    sharer->setQuiet(false);
    sharer->sendDidStart();
    ASSERT_TRUE(box->subMessageLabel());
    EXPECT_EQ(box->subMessageLabel()->text(), "Saving to Test Service");
    EXPECT_TRUE(box->window());
    sharer->sendDidFinish();
    EXPECT_EQ(box->subMessageLabel()->text(), "Saved!");
    EXPECT_EQ(box->centerMessageLabel()->text(), kShareCompletedMark);
}

TEST_F(SharerTest, AnItemIsValidWhenItHoldsWhatItsTypeNeeds) {
    ScopedTestSharerClass service(kService);
    auto sharer = Sharer::create(kService);
    const struct {
        const char* name;
        ShareItemRef item;
        bool valid;
    } cases[] = {
        {"link", linkItem(), true},
        {"link without URL", ShareItem::URL(std::nullopt, std::string("t")), false},
        {"empty text", ShareItem::text(std::string()), true},
        {"no text at all", ShareItem::text(std::nullopt), false},
        {"image without picture", ShareItem::image(nullptr), false},
        {"empty file", ShareItem::file(std::string(), std::string("a"), std::string("text/plain"), {}), true},
        {"file without data", ShareItem::file(std::nullopt, std::string("a"), std::string("text/plain"), {}), false},
        {"user info, not offered",
         [] {
             auto item = ShareItem::create();
             item->setShareType(ShareTypeUserInfo);
             return item;
         }(),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sharer->setItem(c.item);
        EXPECT_EQ(sharer->validateItem(), c.valid);
    }
}

}  // namespace
