#pragma once
// ShareVkontakte ("Vkontakte"): posts texts, links and pictures to the user's wall through the
// service's method calls ("<vkontakteURL>/method/..."), logging in with the implicit grant on
// its own page (ShareVkontakteOAuthView). The token lives in the keychain, the user id and the
// expiry in the user defaults (ServiceSessionStore "ShareVkontakte").
//
//   text  -> large text form -> wall.post(message)
//   link  -> wall.post(message = text or the link, attachment = the link)
//   image -> photos.getWallUploadServer -> POST the JPEG to "upload_url"
//         -> photos.saveWallPhoto(server, photo, hash) -> wall.post(message = title, attachment = id)
//
// Every call runs asynchronously (60 s each) and answers on the main run loop; the last reply
// decides the outcome ("error"."error_msg" fails with that text as the error's domain, no
// reply fails too); a picture step that brings nothing to go on with ends the chain so. A
// reply asking for a captcha fails the share and shows the captcha alert (a text field tagged
// 33 and the picture); OK sends that call again with the answer and carries on from there,
// reporting the outcome, Cancel drops it. The call waiting for the answer stays in memory.
// Nothing that is logged shows a token, a page address or a captcha address.
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/ui/UIAlertView.h"
#include "src/sns/connectorkit/ImplicitGrantWatcher.h"
#include "src/sns/sharing/lifecycle/Sharer.h"

namespace platform::ui {
class UIImageView;
}

namespace sns::services::vkontakte {

inline constexpr const char* kShareVkontakteService = "ShareVkontakte";
inline constexpr int kShareVkontakteCaptchaFieldTag = 33;
// A token is kept one day at most, less when the service says so.
inline constexpr double kShareVkontakteTokenLifetime = 86400;

class ShareVkontakte : public sharing::Sharer, public platform::ui::UIAlertViewDelegate {
public:
    // The parsed JSON reply (absent when none came or it did not parse) and the transport error.
    using ReplyHandler = std::function<void(const platform::Value& reply, const platform::ErrorRef& error)>;

    static std::shared_ptr<sharing::SharerClass> makeClass();

    // ---- addresses (on the configuration's "vkontakteURL") ----
    static std::string apiBase();
    // The page the service redirects to with the token in the fragment.
    static std::string blankPage();
    static std::string authorizePage(const std::string& appID, const std::string& state);

    // ---- login ----
    // Loads the stored login; YES with a token and an expiry later than now.
    bool isAuthorized() override;
    void promptAuthorization() override;
    // Stores a granted login: the token, the user id and the earlier of one day and the
    // service's expiry. NO (nothing stored) when the grant names no user.
    bool storeGrant(const ImplicitGrant& grant);
    // The login is done: shares the item again when there is one.
    void authComplete();
    // Removes the stored login.
    static void flushAccessToken();

    const std::string& accessUserId() const noexcept { return accessUserId_; }
    const std::optional<platform::Secret>& accessToken() const noexcept { return accessToken_; }
    const std::optional<double>& expirationDate() const noexcept { return expirationDate_; }
    bool isCaptcha() const noexcept { return isCaptcha_; }

    // ---- sharing ----
    bool shouldAutoShare() const override { return false; }
    // Text: the large text form; anything else goes straight to tryToSend.
    void show() override;
    void showVkontakteForm();
    void sendForm(sharing::ShareFormControllerLargeTextField& form) override;
    bool send() override;
    void sendText();
    void sendTextAndLink();
    void sendImageAction();

    // A GET of the address (with the captcha's sid and answer appended when asked); `then` gets
    // the reply, unless the service asks for a captcha first.
    void sendRequest(const std::string& address, bool withCaptcha, ReplyHandler then);
    // The picture as a multipart POST to the upload address.
    void sendPOSTRequest(const std::string& uploadAddress, const std::string& jpeg, ReplyHandler then);

    // ---- captcha ----
    void getCaptcha();
    void alertViewClickedButtonAtIndex(platform::ui::UIAlertView& alert, int buttonIndex) override;
    void alertViewDidDismissWithButtonIndex(platform::ui::UIAlertView& alert, int buttonIndex) override;

    std::string className() const override { return kShareVkontakteService; }

private:
    struct PendingCall {
        std::string address;
        ReplyHandler then;
    };
    // "/method/<name>?owner_id=..&access_token=.." followed by `more`.
    std::string methodAddress(std::string_view name, const std::string& more) const;
    void postToWall(const std::string& message, const std::optional<std::string>& attachment);
    void uploadPhoto(const platform::Value& serverReply, const platform::ErrorRef& error);
    void savePhoto(const platform::Value& uploadReply, const platform::ErrorRef& error);
    void postPhoto(const platform::Value& saveReply, const platform::ErrorRef& error);
    // The wall post's reply: the service's error text fails, a reply without one finishes.
    void reportOutcome(const platform::Value& reply, const platform::ErrorRef& error);
    // The service's error text as the error's domain, else the transport's error.
    void failWith(const platform::Value& reply, const platform::ErrorRef& error);
    bool asksForCaptcha(const platform::Value& reply) const;
    void holdForCaptcha(const platform::Value& reply, PendingCall call);
    void loadCaptchaPicture(const std::shared_ptr<platform::ui::UIImageView>& view) const;

    std::string accessUserId_;
    std::optional<platform::Secret> accessToken_;
    std::optional<double> expirationDate_;
    bool isCaptcha_ = false;
    std::string captchaSid_;
    std::string captchaImg_;
    std::string captchaUser_;
    std::optional<PendingCall> pendingCall_;
    // The sharer itself while its captcha alert is open (the alert holds its delegate weakly).
    std::shared_ptr<ShareVkontakte> keepAliveForCaptcha_;
};

}  // namespace sns::services::vkontakte
