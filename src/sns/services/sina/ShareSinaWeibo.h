#pragma once
// ShareSinaWeibo ("新浪微博"): posts a status, with an optional picture, to the Sina microblog
// on behalf of the user; the microblog sharer base does the short link, the status, the form
// and the xAuth login. It authorises with the OAuth 1.0 web legs (default) or, with
// "sinaWeiboUseXAuth" on, the login form, whose follow switch (shown when "sinaWeiboUserID"
// names an account) makes the next send follow that account once. Requests are signed in the
// "Authorization" header; the token lives in the credential store.
//
//   status   -> POST <api>/statuses/update.json   "status" (form body, signed)
//   picture  -> POST <api>/statuses/upload.json   realm <api>, signed before the body; multipart
//               "pic" (the JPEG descent from 0.9) and "status"; an image on any item goes here
//   profile  -> POST <api>/account/update_profile_image.json  (item value "profile_update"):
//               the part "image" only
//   upload reply -> finished; a reply naming "<url>...</url>" then posts status + " " + that URL
//   follow   -> POST <api>/friendships/create/<sinaWeiboUserID>.json, its outcome not awaited
//
// Addresses are configuration keys: "sinaWeiboApiURL" (legs and posts), "sinaWeiboWebDomain"
// (the login caption); an address a token may not go to is refused and logged. Logout also
// removes the user default "kShareSinaWeiboUserInfo". Main thread only.
#include <memory>
#include <string>

#include "src/sns/services/microblog/MicroblogSharer.h"

namespace sns::services::sina {

inline constexpr const char* kShareSinaWeiboUserInfo = "kShareSinaWeiboUserInfo";

class ShareSinaWeibo : public MicroblogSharer {
public:
    static std::shared_ptr<sharing::SharerClass> makeClass();
    ShareSinaWeibo();

    void showSinaWeiboForm() { showForm(); }

    // The multipart body of an upload: "pic" and "status", or for a profile update "image".
    static std::string pictureBody(const std::string& jpeg, const std::optional<std::string>& status,
                                   bool profileUpdate);

    void sendImageTicketDidFinishWithData(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                          const std::string& data);

protected:
    Post postFor(const sharing::ShareItem& item) const override;
    void sendImage() override;
    void followMe() override;
};

}  // namespace sns::services::sina
