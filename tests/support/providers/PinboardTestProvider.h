#pragma once
// A bookmark service on loopback TLS: "/v1/posts/get" (the login check, POST) and
// "/v1/posts/add" (GET with the bookmark in the query) want the account in a Basic header
// (401 otherwise).
#include "tests/support/providers/CredentialTestPeer.h"

namespace tvapp::test {

class PinboardTestProvider : public CredentialTestPeer {
public:
    // The password is a canary followed by "/?:x", characters an address would split at.
    explicit PinboardTestProvider(std::string user);

private:
    TestResponse answer(const Call& call, std::string body) const;
};

}  // namespace tvapp::test
