#pragma once
// ShareLinkedIn ("LinkedIn"): shares a link or a text on the professional network as an XML
// share signed with OAuth 1.0. The comment is edited in the large text form (700 characters);
// a link needs a title. Its access leg signs the callback address too
// (ShareLinkedInOAuth1MutableURLRequest). Addresses: "linkedInApiURL" (the token legs and the
// shares) and "linkedInWebURL" (the authorise page); keys "linkedInConsumerKey",
// "linkedInSecret", "linkedInCallbackUrl".
//
//   link or text -> form (title or text) -> sendForm -> tryToSend -> send
//   send -> <share><comment/>[<content><submitted-url/></content>]<visibility/></share>
//        -> 2xx finished; <status>401</status>: a new login with the send pending;
//           otherwise "The service encountered an error. Please try again later."
//
// The share goes to the API host as configured (https by default), over plain http only to
// this machine. Texts in the share are escaped as markup text (common::utils::htmlEscape); the
// verifier and tokens are never logged. Main thread only.
#include <memory>
#include <string>

#include "src/sns/sharing/lifecycle/ShareOAuthSharer.h"

namespace sns::services::linkedin {

class ShareLinkedIn : public sharing::ShareOAuthSharer {
public:
    static std::shared_ptr<sharing::SharerClass> makeClass();

    // Consumer, callback, provider and the three endpoints from the configuration.
    void setUp() override;
    void show() override;
    void showShareTextForm();
    void sendForm(sharing::ShareFormControllerLargeTextField& form) override;
    // The inherited check; a link also needs a title.
    bool validateItem() override;
    sharing::oauth::OAuth1MutableURLRequestRef tokenAccessRequest(sharing::oauth::OAuth1TokenRef token) const override;
    // Adds the authorise page's "oauth_verifier".
    void tokenAccessModifyRequest(sharing::oauth::OAuth1MutableURLRequest& request) override;
    bool send() override;
    void sendTicketDidFinishWithData(const sharing::oauth::OAuth1ServiceTicketRef& ticket, const std::string& data);
    void sendTicketDidFailWithError(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                    const platform::ErrorRef& error);

    // The share's XML for the item (a link item carries its address as content).
    static std::string shareBody(const sharing::ShareItem& item);
};

}  // namespace sns::services::linkedin
