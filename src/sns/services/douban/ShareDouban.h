#pragma once
// ShareDouban ("豆瓣"): posts a status to the service's miniblog through OAuth 1.0. The text is
// edited in the large text form (140 characters, a picture costs 25); a link is first
// shortened through the microblog provider's short-URL service ("sinaWeiboShortURLBase");
// offline (or with that service not set up) it goes in unescaped, as a person reads it. The
// service's addresses hang off "doubanURL".
//
//   link  -> shortenURL -> "title: link" -> form -> sendForm -> tryToSend -> send
//   image -> "status" = title -> form;  text -> "status" = text -> form
//   send  -> Atom entry, signed without its body -> 2xx finished; a nonce or authentication
//            refusal (or XML code 401): relogin with the send pending; else the service's error
//
// A user-information item is valid without a status but has nothing to send: send answers NO.
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "src/sns/sharing/lifecycle/ShareOAuthSharer.h"

namespace sns::services::douban {

inline constexpr const char* kShareDoubanUserInfo = "kShareDoubanUserInfo";

class ShareDouban : public sharing::ShareOAuthSharer {
public:
    static std::shared_ptr<sharing::SharerClass> makeClass();

    // Consumer, callback and the three endpoints from the configuration.
    void setUp() override;
    // "<authorise>?oauth_token=T&p=1", then "&oauth_callback=C&p=1" when a callback is set.
    std::string authorizePageAddress() const override;
    bool shouldAutoShare() const override { return false; }
    void show() override;
    void showDoubanForm();
    void sendForm(sharing::ShareFormControllerLargeTextField& form) override;
    // Whether the form showed now (offline, or no shortener set up: the link unescaped); else NO
    // while the shortening runs (startLinkShortening).
    bool shortenURL();
    // The item's link becomes the short link when one came, then the form.
    void shortenURLFinished(const std::optional<std::string>& shortLink);
    bool validateItem() override;
    // validateItem, and a status of 140 characters at most.
    bool validateItemAfterUserEdit();
    bool send() override;
    void sendStatus();
    void sendStatusTicketDidFinishWithData(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                           const std::string& data);
    void sendStatusTicketDidFailWithError(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                          const platform::ErrorRef& error);
    void handleUnsuccessfulTicket(const std::string& body);

    // The Atom entry of a status; "]]>" in the text is split across two CDATA sections.
    static std::string statusEntry(const std::string& status);
    // The service's error text of a reply body: its "error" member, else "Unknown Error".
    static std::string errorText(const std::string& body);

private:
    // "status" = "title: <link text>", then the form.
    void showLinkForm(const std::string& link);
};

}  // namespace sns::services::douban
