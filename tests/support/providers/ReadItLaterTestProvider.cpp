/*
 * Both routes share answer, which checks the "apikey" form field against a canary key made at
 * construction, then the "username" and "password" fields against the account.
 */
#include "tests/support/providers/ReadItLaterTestProvider.h"

namespace tvapp::test {

namespace {

// A missing field reads as empty rather than failing.
std::string readItLaterField(const CredentialTestPeer::Fields& fields, const char* name) {
    const auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

}  // namespace

ReadItLaterTestProvider::ReadItLaterTestProvider(std::string user)
    : CredentialTestPeer(std::move(user)), apiKey_(canaries().make("key")) {
    route("POST", "/v2/auth", [this](const Call& call) { return answer(call); });
    route("POST", "/v2/send", [this](const Call& call) { return answer(call); });
}

TestResponse ReadItLaterTestProvider::answer(const Call& call) const {
    // The key is checked first, so a wrong key answers 400 even when the login is also wrong.
    if (readItLaterField(call.fields, "apikey") != apiKey_) return refuse(400).header("X-Error", "Invalid API key");
    if (readItLaterField(call.fields, "username") != user() || readItLaterField(call.fields, "password") != password())
        return refuse(401).header("X-Error", "User was not found");
    return TestResponse::text("200 OK");
}

}  // namespace tvapp::test
