#pragma once
// ShareReadability ("Readability"): bookmarks a link on the reading-list service, with its
// favourite and archive switches in the same request, signed with OAuth 1.0. It logs in with
// xAuth by default ("readabilityUseXAuth": a user name and password exchanged for the access
// token; the password stays a Secret until it goes into the access leg's body), else through
// the service's authorise page. Address "readabilityURL"; keys "readabilityConsumerKey",
// "readabilitySecret".
//
//   link -> form (Favorite, Archive) -> shareFormSave: "<id>_isFavorite", "<id>_shouldArchive"
//        -> send: POST bookmarks (url, favorite, archive) -> 2xx finished (202 included)
//   refused: "unauthenticated" (or no text): a new login with the send pending; JSON
//        "success" non-zero: finished; else the first of "messages" (or "messages"."url")
//   xAuth refused: "Access Error" with the reply's text; the login form stays
//
// The password and the signed calls go over https, or over plain http only to this machine
// (else the login and the send fail with ServiceTransportPolicy's refusal, nothing sent).
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "src/sns/sharing/lifecycle/ShareOAuthSharer.h"

namespace sns::services::readability {

inline constexpr const char* kShareReadabilityUserInfo = "kShareReadabilityUserInfo";

class ShareReadability : public sharing::ShareOAuthSharer {
public:
    static std::shared_ptr<sharing::SharerClass> makeClass();

    // Consumer, xAuth and the three endpoints from the configuration; no callback address.
    void setUp() override;

    // Links: the "Favorite" and "Archive" switches, both off at first.
    std::vector<sharing::ShareFormFieldSettingsRef> shareFormFieldsForType(int type) override;
    // Remembers the switches, then the inherited save (which sends).
    void shareFormSave(sharing::ShareFormController& form) override;
    bool send() override;
    void sendBookmark();
    void sendBookmarkTicketDidFinishWithData(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                             const std::string& data);
    void sendBookmarkTicketDidFailWithError(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                            const platform::ErrorRef& error);
    void handleUnsuccessfulTicket(const std::string& data);

    // The service's message of a refusal body ("messages"[0] or "messages"."url"[0]); empty
    // when it has none.
    static std::string errorMessage(const platform::Value& reply);

private:
    std::string defaultsKey(std::string_view suffix) const;
};

}  // namespace sns::services::readability
