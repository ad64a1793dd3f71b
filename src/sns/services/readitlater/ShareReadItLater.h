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
#include "src/sns/services/credential/CredentialLinkSharer.h"

namespace sns::services::readitlater {

class ShareReadItLater final : public CredentialLinkSharer {
public:
    static std::shared_ptr<sharing::SharerClass> makeClass();
    ShareReadItLater();
};

}  // namespace sns::services::readitlater
