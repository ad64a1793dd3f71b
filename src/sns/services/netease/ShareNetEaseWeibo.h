#pragma once
// ShareNetEaseWeibo ("网易微博"): posts a status, with an optional picture, to the NetEase
// microblog on behalf of the user; the microblog sharer base does the status, the form and the
// xAuth login (its follow switch shown when "netEaseWeiboUserID" names an account). It
// authorises with the OAuth 1.0 web legs (default) or, with "netEaseWeiboUseXAuth" on, the
// login form; requests are signed in the "Authorization" header.
//
//   link     -> the provider's short-URL service (source "sinaWeiboConsumerKey"); the short
//               link replaces the item's, and the status is "<title>: <link>"; no short link:
//               "Shorten URL Error" and the link as it is (offline: "<title> <unescaped link>");
//               only a link item is shortened: a picture posts its title, a text its text
//   status   -> POST <api>/statuses/update.json  "status"
//   picture  -> POST <api>/statuses/upload.json  realm <api>, signed before the body; multipart
//               "pic" only; finished, then the status with the reply's "upload_image_url"
//               added is posted (no such URL: nothing more)
//   profile  -> POST <api>/account/update_profile_image.json (item value "profile_update"),
//               the part "image"
//   follow   -> POST <api>/friendships/create.json  "id" = netEaseWeiboUserID; a refused
//               follow is logged and leaves the share's outcome alone
//
// Addresses are configuration keys: "netEaseWeiboApiURL" (legs and posts),
// "netEaseWeiboWebDomain" (the login caption); an address a token may not go to is refused and
// logged. Logout also removes "kShareNetEaseWeiboUserInfo". Main thread only.
#include <memory>
#include <string>

#include "src/sns/services/microblog/MicroblogSharer.h"

namespace sns::services::netease {

inline constexpr const char* kShareNetEaseWeiboUserInfo = "kShareNetEaseWeiboUserInfo";

class ShareNetEaseWeibo : public MicroblogSharer {
public:
    static std::shared_ptr<sharing::SharerClass> makeClass();
    ShareNetEaseWeibo();

    void sendImageTicketDidFinishWithData(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                          const std::string& data);
    void followMeTicketDidFinishWithData(const sharing::oauth::OAuth1ServiceTicketRef& ticket, const std::string& data);
    void followMeTicketDidFailWithError(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                        const platform::ErrorRef& error);

    // Link items only are shortened; a picture's status is its title, a text's its text.
    bool prepareItem() override;

protected:
    void shortLinkArrived(const std::optional<std::string>& shortLink) override;
    void sendImage() override;
    void followMe() override;
};

}  // namespace sns::services::netease
