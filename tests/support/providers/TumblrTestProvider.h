#pragma once
// A blog service on loopback TLS: "/api/authenticate" and "/api/write" take the account's
// "email" and "password", as form fields or, for a photo, as parts of a multipart body read
// strictly (a photo's "data" part must say "Content-Type: image/jpg" and hold a JPEG). A wrong
// login answers 403, a post the service cannot read 400, a post 201.
#include "tests/support/providers/CredentialTestPeer.h"

namespace tvapp::test {

class TumblrTestProvider : public CredentialTestPeer {
public:
    explicit TumblrTestProvider(std::string user);

private:
    bool accepts(const Call& call) const;
    static TestResponse write(const Call& call);
};

}  // namespace tvapp::test
