#pragma once
// ShareTwitter ("Twitter"): posts a status, with an optional picture, to Twitter on behalf of
// the user, follows the application's account after an xAuth login, and fetches the user's
// profile; the microblog sharer base does the status, the form and the xAuth login. It
// authorises with the OAuth 1.0 web legs (default) or, with "twitterUseXAuth" on, the login
// form. Links are shortened by the link-shortening service (BitlyShortener): its "already
// short" answer keeps the long link quietly; no answer shows "Shorten URL Error" and keeps it.
// The item's own URL is never changed.
//
//   status    -> POST <api>/1/statuses/update.json  "status"
//   picture   -> GET-signed <api>/1/account/verify_credentials.json (realm <api>/) whose
//                "Authorization" goes as "X-Verify-Credentials-Authorization" with
//                "X-Auth-Service-Provider" to POST <image host>/api/2/upload.xml, multipart
//                "media" and "message"; the reply's "<url>" is added to the status, which is
//                then posted; a reply without it fails
//   profile   -> the picture as "image", on the request to update_profile_image.json
//   user info -> GET <api>/1/account/verify_credentials.json, kept in "kShareTwitterUserInfo"
//   follow    -> POST <api>/1/friendships/create/<twitterUsername>.json, not awaited
//   refused   -> "Invalid / used nonce" or "Could not authenticate with OAuth.": a new login
//                with the send pending, then the failure (domain "Twitter", code 2); an XML
//                <code>401</code>: a new login with the send pending, nothing more
//
// When the tweet sheet is there (and "forcePreIOS5TwitterAccess" is off) every share goes to
// ShareiOS5Twitter, and both share and isAuthorized (which then answers NO) log the class out:
// the stored token and "kShareTwitterUserInfo" are removed.
//
// Addresses are configuration keys: "twitterApiURL", "twitterImageHostURL", and
// "twitterWebDomain" for the login caption; an address a token may not go to is refused and
// logged. Logout also removes "kShareTwitterUserInfo". Main thread only.
#include <memory>
#include <string>

#include "src/sns/services/microblog/MicroblogSharer.h"

namespace sns::services::twitter {

inline constexpr const char* kShareTwitterUserInfo = "kShareTwitterUserInfo";
inline constexpr const char* kTwitterErrorDomain = "Twitter";

class ShareTwitter : public MicroblogSharer {
public:
    static std::shared_ptr<sharing::SharerClass> makeClass();
    ShareTwitter();
    // NO with "forcePreIOS5TwitterAccess" on; otherwise whether the tweet sheet exists.
    static bool twitterFrameworkAvailable();

    void share() override;
    bool isAuthorized() override;
    void promptAuthorization() override;
    void showTwitterForm() { showForm(); }
    void handleUnsuccessfulTicket(const std::string& body) override;

    void sendImageTicketDidFinishWithData(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                          const std::string& data);
    void sendUserInfoTicketDidFinishWithData(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                             const std::string& data);

    // The multipart body of an upload: "media" and "message", or for a profile update "image".
    static std::string pictureBody(const std::string& jpeg, const std::optional<std::string>& status,
                                   bool profileUpdate);

protected:
    const MicroblogShortener& shortener() const override;
    void shortLinkArrived(const std::optional<std::string>& shortLink) override;
    Post postFor(const sharing::ShareItem& item) const override;
    void sendImage() override;
    void sendUserInfo() override;
    void followMe() override;
};

}  // namespace sns::services::twitter
