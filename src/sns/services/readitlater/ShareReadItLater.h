#pragma once
// ShareReadItLater ("Pocket"): saves a link to read later through "<readItLaterURL>/v2/send",
// with the application's API key ("readItLaterKey") and the framework's user name and password,
// checked at "/v2/auth". The new item (and its tags, when it has any) travel as JSON texts
// written by the JSON writer, each one form value; a title's double quotes become "&quot;", as
// the service asks. Sends at once whenever it can (shouldAutoShare).
//
//   login: 200/201 saved; else "Login Error" with the reply's "X-Error" (empty when none)
//   save:  200/201 finished; 401 a new login with the send pending; else the "X-Error" text or
//          the service error
//
// Main thread only.
#include <memory>

#include "src/sns/services/credential/CredentialWebSharer.h"

namespace sns::services::readitlater {

class ShareReadItLater : public CredentialWebSharer {
public:
    static std::shared_ptr<sharing::SharerClass> makeClass();

    bool shouldAutoShare() const override { return true; }
    // Links: "Title" and "Tags".
    std::vector<sharing::ShareFormFieldSettingsRef> shareFormFieldsForType(int type) override;
    bool send() override;

protected:
    Call loginCall(const std::string& user, const platform::Secret& password) const override;
    const CredentialReplyTable& loginReplies() const override;
    const CredentialReplyTable& sendReplies() const override;
};

}  // namespace sns::services::readitlater
