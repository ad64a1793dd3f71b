#pragma once
// ShareGoogleReader ("Google Reader"): shares a link with a note after a ClientLogin session.
// The login posts the e-mail and password to "<googleReaderAccountsURL>/accounts/ClientLogin";
// its reply's "name=value" lines (SID, LSID, Auth) become the session, which every later call
// carries as cookies (long-lived, for the service's domain) and as the header
// "Authorization: GoogleLogin auth=<Auth>". A share asks "<googleReaderURL>/reader/api/0/token"
// for an edit token, then posts the item to "/reader/api/0/item/edit" with it (escaped).
//
//   send without a session -> the session with the stored login, then the send resumes
//   login reply without Auth -> "Login Error" with the service's "Error" (a bad login while a
//        send waits asks for a new login instead)
//   token or edit reply: 200/201 go on; 401 a new login; else "X-Error" or the service error
//
// The session is held in memory only and never logged. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/network/HttpCookie.h"
#include "src/sns/services/credential/CredentialWebSharer.h"

namespace sns::services::googlereader {

class ShareGoogleReader : public CredentialWebSharer {
public:
    static std::shared_ptr<sharing::SharerClass> makeClass();

    // Links: "Note" (key "text", the item's text) and the switch "Public" (key "share", off).
    std::vector<sharing::ShareFormFieldSettingsRef> shareFormFieldsForType(int type) override;
    // The inherited save, then the user default "<id>_isPublic" from the "share" switch.
    void shareFormSave(sharing::ShareFormController& form) override;

    // The login reply's lines become the session.
    void authFinished(sharing::ShareRequest& request) override;

    bool send() override;
    void tokenFinished(sharing::ShareRequest& request);
    void sendWithToken(const std::string& token);

    // The session's cookies, one per entry, for the service's domain.
    std::vector<platform::net::HttpCookieRef> sessionCookies() const;
    const platform::DictRef& session() const noexcept { return session_; }

protected:
    Call loginCall(const std::string& user, const platform::Secret& password) const override;
    const CredentialReplyTable& loginReplies() const override;
    const CredentialReplyTable& sendReplies() const override;

private:
    // The session's cookies and authorisation as header fields.
    platform::DictRef signedHeaderFields() const;
    void failLogin(const platform::Value& errorCode);

    platform::DictRef session_;
};

}  // namespace sns::services::googlereader
