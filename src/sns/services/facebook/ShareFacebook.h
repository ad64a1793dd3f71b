#pragma once
// ShareFacebook ("Facebook"): posts to the user's wall through the Facebook client: a link
// through the "feed" dialog, a text to "me/feed", a picture to "me/photos" (a PNG file part),
// and reads the profile ("me") as user information. One client serves the whole process; its
// token goes to the keychain, its expiry and the profile to the user defaults
// (ServiceSessionStore "ShareFacebook").
//
//   share -> not logged in: the item is kept ("kShareStoredItem", its picture in a 0600 file
//            under the caches folder's "ShareImage") -> inline login dialog
//         -> fbDidLogin: token stored, the item (and its picture, whose file goes) restored, the
//            pending share resumed;  fbDidNotLogin: the kept item and its file go, an alert
//            unless the person cancelled
//   send  -> dialog or request; the answer reports; the expired-token code (190) logs in again
//            with the send pending, any other failure is reported and the session kept
//
// A sharer keeps itself alive from the login until its answer and from a send until its
// first answer. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UIImage.h"
#include "src/sns/clients/facebook/Facebook.h"
#include "src/sns/sharing/lifecycle/Sharer.h"

namespace sns::services::facebook {

inline constexpr const char* kShareFacebookService = "ShareFacebook";
inline constexpr const char* kShareStoredItem = "kShareStoredItem";

class ShareFacebook : public sharing::Sharer,
                      public clients::facebook::FacebookSessionDelegate,
                      public clients::facebook::FacebookRequestDelegate,
                      public clients::facebook::FacebookDialogDelegate {
public:
    static std::shared_ptr<sharing::SharerClass> makeClass();

    // The process's one client, made on first use from "facebookAppId" and
    // "facebookLocalAppId"; its addresses follow the configuration on each use.
    static clients::facebook::FacebookRef facebook();
    // The client forgotten (tests).
    static void resetFacebookForTesting();
    static void flushAccessToken();
    // Writes the picture as PNG to a new owner-only file; answers its path (empty on failure).
    static std::string storedImagePath(const platform::ui::UIImageRef& image);
    // Reads the picture back and deletes the file.
    static platform::ui::UIImageRef storedImage(const std::string& path);
    static bool handleOpenURL(const std::string& url);
    static void logout();
    // The profile stored from "me" (absent before one came).
    static platform::Value storedUserInfo();

    bool isAuthorized() override;
    void promptAuthorization() override;
    bool shouldAutoShare() const override { return false; }
    void show() override;
    bool send() override;
    void sendForm(sharing::ShareFormControllerLargeTextField& form) override;

    // FacebookSessionDelegate.
    void fbDidLogin() override;
    void fbDidNotLogin(bool cancelled) override;
    // FacebookRequestDelegate.
    void requestLoading(clients::facebook::FacebookRequest& request) override;
    void requestDidLoad(clients::facebook::FacebookRequest& request, const platform::Value& result) override;
    void requestDidFailWithError(clients::facebook::FacebookRequest& request, const platform::ErrorRef& error) override;
    // FacebookDialogDelegate.
    void dialogCompleteWithUrl(const std::string& url) override;
    void dialogDidComplete(clients::facebook::FacebookDialog& dialog) override;
    void dialogDidNotComplete(clients::facebook::FacebookDialog& dialog) override;
    void dialogDidFailWithError(clients::facebook::FacebookDialog& dialog, const platform::ErrorRef& error) override;
    bool dialogShouldOpenURLInExternalBrowser(clients::facebook::FacebookDialog& dialog,
                                              const std::string& url) override;

    std::string className() const override { return kShareFacebookService; }

private:
    // The "actions" entry: one action naming the application, written by the JSON writer.
    static std::string actionsJSON();
    void storeItemForLogin();
    // The kept item back (its picture file deleted); nothing when none was kept.
    void restoreStoredItem();
    static void discardStoredItem();
    enum class Wait { Login, Send };
    void keepAlive(Wait wait);
    void letGo(Wait wait);

    // The sharer itself while a login, or a send, waits for its answer (the client and its
    // dialogs and requests hold their delegates weakly).
    std::shared_ptr<ShareFacebook> waitingForLogin_;
    std::shared_ptr<ShareFacebook> waitingForSend_;
};

}  // namespace sns::services::facebook
