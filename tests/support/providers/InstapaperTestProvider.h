#pragma once
// A read-later service on loopback TLS: "/api/authenticate" and "/api/add" take the account's
// "username" and "password" form fields (403 otherwise); a save answers 201.
#include "tests/support/providers/CredentialTestPeer.h"

namespace tvapp::test {

class InstapaperTestProvider : public CredentialTestPeer {
public:
    explicit InstapaperTestProvider(std::string user);

private:
    bool accepts(const Call& call) const;
};

}  // namespace tvapp::test
