#pragma once
// A read-later service on loopback TLS: "/v2/auth" and "/v2/send" take the application's
// "apikey" and the account's "username" and "password" form fields; a wrong key answers 400
// and a wrong login 401, each with its reason in "X-Error". A save's "new" and "update_tags"
// values are JSON texts.
#include "tests/support/providers/CredentialTestPeer.h"

namespace tvapp::test {

class ReadItLaterTestProvider : public CredentialTestPeer {
public:
    explicit ReadItLaterTestProvider(std::string user);

    const std::string& apiKey() const noexcept { return apiKey_; }

private:
    TestResponse answer(const Call& call) const;

    const std::string apiKey_;
};

}  // namespace tvapp::test
