#pragma once
// ShareInstapaper ("Instapaper"): saves a link to read later. The login is the framework's
// user name and password, checked at "<instapaperURL>/api/authenticate"; a save posts the
// address, the title, the item's text without its tags as the selection, and the stored login
// to "/api/add".
//
//   login: 200/201 saved; 403 "did not accept your credentials"; else "encountered an error"
//   save:  200/201 finished; 403 a new login with the send pending; 500 the service error;
//          else "There was a problem saving to Instapaper."
//
// Main thread only.
#include "src/sns/services/credential/CredentialLinkSharer.h"

namespace sns::services::instapaper {

class ShareInstapaper final : public CredentialLinkSharer {
public:
    static std::shared_ptr<sharing::SharerClass> makeClass();
    ShareInstapaper();
};

}  // namespace sns::services::instapaper
