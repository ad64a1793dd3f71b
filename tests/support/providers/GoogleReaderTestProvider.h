#pragma once
// A feed reader on loopback TLS with its account service: "/accounts/ClientLogin" takes the
// account's "Email" and "Passwd" and answers the session's "SID", "LSID" and "Auth" lines (403
// "Error=BadAuthentication" otherwise); "/reader/api/0/token" and "/reader/api/0/item/edit"
// want "Authorization: GoogleLogin auth=<Auth>" and the "SID" cookie (401 otherwise), and the
// edit wants the token ("T") the token call handed out (400 otherwise). Every session value and
// token is a canary.
#include "tests/support/providers/CredentialTestPeer.h"

namespace tvapp::test {

class GoogleReaderTestProvider : public CredentialTestPeer {
public:
    explicit GoogleReaderTestProvider(std::string user);

    const std::string& sid() const noexcept { return sid_; }
    const std::string& lsid() const noexcept { return lsid_; }
    const std::string& auth() const noexcept { return auth_; }
    const std::string& token() const noexcept { return token_; }
    // The ClientLogin reply of a good login.
    std::string sessionReply() const;

private:
    TestResponse login(const Call& call) const;
    bool signedIn(const Call& call) const;

    const std::string sid_, lsid_, auth_, token_;
};

}  // namespace tvapp::test
