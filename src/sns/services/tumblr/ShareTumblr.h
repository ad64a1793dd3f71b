#pragma once
// ShareTumblr ("Tumblr"): posts a link, a text or a photo to "<tumblrURL>/api/write" with the
// e-mail and password stored at login ("/api/authenticate"). Links and texts go as a form;
// photos as a multipart body (JPEG at 0.9, "Content-Type: image/jpg") whose boundary is new
// for each post, so no title or caption can close a part early. Every value the user or the
// configuration gives (generator, tags, slug, title, text) is escaped.
//
//   login: 200/201 saved; 403 "Invalid email or password."; else the service error
//   link or text: 200/201 finished; 403 a new login with the send pending; 500 the service
//        error; else "There was an error sending your post to Tumblr."
//   photo: as above, but 403 fails with "Invalid email or password." asking for a new login
//
// Main thread only.
#include <memory>
#include <string>

#include "platform/network/HttpMessage.h"
#include "src/sns/services/credential/CredentialWebSharer.h"

namespace sns::services::tumblr {

class ShareTumblr : public CredentialWebSharer {
public:
    static std::shared_ptr<sharing::SharerClass> makeClass();

    bool shouldAutoShare() const override { return false; }
    // Every type: "Caption" (images) or "Title", then "Tag,Tag", "Slug", the switches
    // "Private" and "Send to Twitter" (both off).
    std::vector<sharing::ShareFormFieldSettingsRef> shareFormFieldsForType(int type) override;
    // Links, texts and photos; nothing else is sent (NO).
    bool send() override;
    void photoFinished(sharing::ShareRequest& request);

    // The last reply to a photo post (null before one).
    const platform::net::HttpMessageRef& response() const noexcept { return response_; }

protected:
    Call loginCall(const std::string& user, const platform::Secret& password) const override;
    const CredentialReplyTable& loginReplies() const override;
    const CredentialReplyTable& sendReplies() const override;

private:
    std::string formBody() const;
    std::string photoBody(const std::string& boundary) const;

    platform::net::HttpMessageRef response_;
};

}  // namespace sns::services::tumblr
