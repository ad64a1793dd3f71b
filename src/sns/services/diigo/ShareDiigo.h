#pragma once
// ShareDiigo ("Diigo"): saves a link as a bookmark through the service's bookmarks endpoint
// ("<diigoURL>/api/v2/bookmarks"), logging in with the framework's login form. The user name
// and password travel in a Basic "Authorization" header, as typed; the API key is the
// configuration's "diigoKey".
//
//   login form Done -> GET bookmarks?key&count=1&user -> 200: saved, the pending action resumed
//                                                     -> else "Login Error" (401: credentials)
//   send -> POST key, url, title, tags, desc, shared -> 200/201 naming a "bookmark" (or empty):
//           finished; 401: relogin with the send pending; else the saving error
//
// Main thread only.
#include "src/sns/services/credential/CredentialLinkSharer.h"

namespace sns::services::diigo {

class ShareDiigo final : public CredentialLinkSharer {
public:
    static std::shared_ptr<sharing::SharerClass> makeClass();
    ShareDiigo();
};

}  // namespace sns::services::diigo
