#pragma once
// SharePinboard ("Pinboard"): saves a link as a bookmark through "<pinboardURL>/v1/posts/add".
// The login is the framework's user name and password, checked by a POST of "/v1/posts/get";
// both calls carry it in a Basic "Authorization" header as typed (never in the address, where
// a "/" or "?" of a password would end the credentials and logs would show them).
//
//   login: 200/201 saved; 401 "Invalid email or password."; else the service error
//   save (GET, query url, description, tags, extended, shared yes/no):
//         200/201 finished; 401 a new login with the send pending;
//         else "There was an error saving to Pinboard"
//
// Main thread only.
#include "src/sns/services/credential/CredentialLinkSharer.h"

namespace sns::services::pinboard {

class SharePinboard final : public CredentialLinkSharer {
public:
    static std::shared_ptr<sharing::SharerClass> makeClass();
    SharePinboard();
};

}  // namespace sns::services::pinboard
