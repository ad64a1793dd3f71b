#pragma once
// SharePlurk ("Plurk"): posts a status to Plurk on behalf of the user, a picture being uploaded
// first and its address put into the status; the microblog sharer base does the status and the
// form. It authorises with the OAuth 1.0 web legs ("/OAuth/request_token", "/m/authorize",
// "/OAuth/access_token"); requests are signed in the "Authorization" header.
//
//   show -> link:    shortened by the link-shortening service (its answers as Twitter reads
//                    them), then the form; no shortener or offline: the form at once with
//                    "<title> <unescaped link>"
//           picture: POST <host>/APP/Timeline/uploadPicture, multipart "image" ("shk.jpg", the
//                    JPEG descent from 0.6, boundary "0XpTkTfAmJsSuCf"); the reply's JSON
//                    "full" makes the status "<title> <full>" and the form follows; a reply
//                    without it ends the share without a word; a failed upload alerts
//                    "Upload Image Error"
//           text:    the form
//   send -> POST <host>/APP/Timeline/plurkAdd  "qualifier" = "shares", "content" = the status
//   refused -> "Invalid / used nonce" or "Could not authenticate with OAuth.": a new login;
//              otherwise failed (domain "Plurk", code 2, the reply's "error")
//
// The address is the configuration key "plurkURL"; an address a token may not go to is refused
// and logged. Main thread only.
#include <memory>
#include <string>

#include "src/sns/services/microblog/MicroblogSharer.h"

namespace sns::services::plurk {

inline constexpr const char* kPlurkBoundary = "0XpTkTfAmJsSuCf";
inline constexpr const char* kPlurkErrorDomain = "Plurk";

class SharePlurk : public MicroblogSharer {
public:
    static std::shared_ptr<sharing::SharerClass> makeClass();
    SharePlurk();

    // Ready at once: the link and the picture are dealt with when the form is due (show).
    bool prepareItem() override { return true; }
    void show() override;
    void showPlurkForm() { showForm(); }
    void uploadImage();
    void uploadImageTicketDidFinishWithData(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                            const std::string& data);
    void uploadImageTicketDidFailWithError(const sharing::oauth::OAuth1ServiceTicketRef& ticket,
                                           const platform::ErrorRef& error);
    void handleUnsuccessfulTicket(const std::string& body) override;

    // The multipart body of an upload.
    static std::string pictureBody(const std::string& jpeg);

protected:
    const MicroblogShortener& shortener() const override;
    void shortLinkArrived(const std::optional<std::string>& shortLink) override;
    void resumeAfterShortening() override { showPlurkForm(); }
    Post postFor(const sharing::ShareItem&) const override { return Post::Status; }
    void sendStatus() override;
    void sendImage() override {}

private:
    static void alertUploadImageError();
};

}  // namespace sns::services::plurk
