#pragma once
// A sharer for tests, registered under any class name: its class's capabilities and answers are
// set by the test (send succeeds or not, the login checks out or not), and every sharer of the
// class records what it was asked ("share", "send", "show", "promptAuthorization", "sendForm")
// and the items it shared. The test suites of the framework and of the application use it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/UITextView.h"
#include "src/sns/sharing/forms/ShareFormController.h"
#include "src/sns/sharing/forms/ShareFormControllerLargeTextField.h"
#include "src/sns/sharing/lifecycle/Sharer.h"
#include "src/sns/sharing/lifecycle/SharerClass.h"

namespace sns::sharing::test {

class TestSharerClass : public SharerClass {
public:
    static std::shared_ptr<TestSharerClass> create(std::string name) {
        return std::shared_ptr<TestSharerClass>(new TestSharerClass(std::move(name)));
    }

    // ---- capabilities ----
    std::string title = "Test Service";
    std::optional<std::string> id;  // none: the class name
    bool needsLogin = true;
    bool needsInternet = true;
    bool autoShares = true;
    bool sharesOffline = true;

    std::string sharerTitle() const override { return title; }
    std::string sharerId() const override { return id.value_or(name()); }
    bool canShareURL() const override { return true; }
    bool canShareText() const override { return true; }
    bool requiresAuthentication() const override { return needsLogin; }
    bool shareRequiresInternetConnection() const override { return needsInternet; }
    bool canAutoShare() const override { return autoShares; }
    bool canShareOffline() const override { return sharesOffline; }

    // ---- scripted answers ----
    bool sendAnswers = true;     // what send answers
    bool loginChecksOut = true;  // the login form's values pass (the form saves)

    // ---- what the sharers of the class did ----
    mutable std::vector<std::string> calls;
    mutable std::vector<ShareItemRef> sharedItems;
    mutable std::vector<std::string> sentTexts;  // the large text form's text at each sendForm

protected:
    SharerRef make() const override;

private:
    explicit TestSharerClass(std::string name) : SharerClass(std::move(name)) {}
};

class TestSharer : public Sharer {
public:
    // The protected screen step, for the presentation tests.
    using Sharer::BarTint;
    using Sharer::presentScreen;

    void share() override {
        log("share");
        testClass().sharedItems.push_back(item());
        Sharer::share();
    }
    bool send() override {
        log("send");
        return testClass().sendAnswers;
    }
    void show() override {
        log("show");
        Sharer::show();
    }
    void promptAuthorization() override {
        log("promptAuthorization");
        Sharer::promptAuthorization();
    }
    void authorizationFormValidate(ShareFormController& form) override {
        if (testClass().loginChecksOut) form.saveForm();
    }
    void sendForm(ShareFormControllerLargeTextField& form) override {
        log("sendForm");
        testClass().sentTexts.push_back(form.textView()->text());
    }

private:
    const TestSharerClass& testClass() const { return dynamic_cast<const TestSharerClass&>(sharerClass()); }
    void log(const char* call) const { testClass().calls.emplace_back(call); }
};

inline SharerRef TestSharerClass::make() const { return platform::ui::UIViewController::make<TestSharer>(); }

// A test sharer class registered for the scope.
class ScopedTestSharerClass {
public:
    explicit ScopedTestSharerClass(std::string name)
        : previous_(platform::ClassRegistry::shared().metaAs<SharerClass>(name)),
          class_(TestSharerClass::create(std::move(name))) {
        SharerClass::registerClass(class_);
    }
    // The class registered under the name before comes back (a later test may use it).
    ~ScopedTestSharerClass() {
        if (previous_) SharerClass::registerClass(previous_);
        else platform::ClassRegistry::shared().unregisterClass(class_->name());
    }
    ScopedTestSharerClass(const ScopedTestSharerClass&) = delete;
    ScopedTestSharerClass& operator=(const ScopedTestSharerClass&) = delete;

    TestSharerClass& operator*() const { return *class_; }
    TestSharerClass* operator->() const { return class_.get(); }
    const std::shared_ptr<TestSharerClass>& get() const { return class_; }

private:
    std::shared_ptr<SharerClass> previous_;
    std::shared_ptr<TestSharerClass> class_;
};

}  // namespace sns::sharing::test
