/*
 * Imitates a read-later service whose two routes accept only when accepts() finds the account's
 * username and password form fields, answering 403 otherwise; a successful add answers 201.
 */
#include "tests/support/providers/InstapaperTestProvider.h"

namespace tvapp::test {

InstapaperTestProvider::InstapaperTestProvider(std::string user) : CredentialTestPeer(std::move(user)) {
    route("POST", "/api/authenticate",
          [this](const Call& call) { return accepts(call) ? TestResponse::text("200") : refuse(403, "403"); });
    route("POST", "/api/add",
          [this](const Call& call) { return accepts(call) ? TestResponse::text("201", 201) : refuse(403, "403"); });
}

bool InstapaperTestProvider::accepts(const Call& call) const {
    const auto user = call.fields.find("username");
    const auto password = call.fields.find("password");
    // Both fields must be present and equal the account's.
    return user != call.fields.end() && user->second == this->user() && password != call.fields.end() &&
           password->second == this->password();
}

}  // namespace tvapp::test
