#pragma once
// Renren: the session with the Renren network and its signed REST calls. Login is the implicit
// grant in RenrenDialog; its token is exchanged, in one asynchronous call, for the session key
// and the session secret that sign every REST call. The session lives in the connector kit's
// store: "access_Token", "session_Key", "secret_Key" in the keychain, "expiration_Date" and
// "session_UserId" in the user defaults; every validity check reads the store again, so every
// facade sees the same session and a logout ends it for all.
//
//   authorizationWithPermisson -> dialog -> token -> session_key exchange -> save
//       -> users.getLoggedInUser (stores the id, posts kNotificationDidGetLoggedInUserId)
//       -> renrenDidLogin
//   requestWithParams / requestWithParam -> session fields + sig -> POST <api>/restserver.do
//
// Addresses are the configuration's "renrenGraphURL" (OAuth), "renrenWidgetURL" (callback page
// and widget dialogs) and "renrenApiURL" (REST). Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/ui/UIImage.h"
#include "src/sns/clients/renren/RenrenDelegate.h"
#include "src/sns/clients/renren/RenrenDialog.h"
#include "src/sns/clients/renren/RenrenRequest.h"

namespace sns::clients::renren {

class RenrenUserInfoRequestParam;
class RenrenPublishPhotoRequestParam;
class RenrenAlbumsInfoRequestParam;
class RenrenCreateAlbumRequestParam;
class RenrenGetFriendsRequestParam;
class RenrenGetFriendsInfoRequestParam;
class RenrenPasswordFlowRequestParam;

inline constexpr const char* kNotificationDidGetLoggedInUserId = "kNotificationDidGetLoggedInUserId";

class Renren : public platform::Object,
               public RenrenRequestDelegate,
               public RenrenRequestROErrorDelegate,
               public RenrenDialogDelegate {
public:
    // The process-wide facade, made on first use.
    static std::shared_ptr<Renren> sharedRenren();
    // A separate facade configured the same way.
    static std::shared_ptr<Renren> newRenRen();
    // The next sharedRenren is made anew, from the configuration of that moment.
    static void resetSharedForTesting();

    // Reads the stored session; valid with token, session key, secret and an expiry still ahead.
    bool isSessionValid();

    // Clears the provider's cookies; unless the session is valid, opens the login dialog.
    void authorizationWithPermisson(const std::vector<std::string>& permissions, const platform::ObjectRef& delegate);
    // The same login dialog with the permissions asked last, cookies kept and the session not
    // checked (both flags are ignored).
    void authorizeWithRRAppAuth(bool appAuth, bool safariAuth);
    void passwordFlowAuthorizationWithParam(const std::shared_ptr<RenrenPasswordFlowRequestParam>& param,
                                            const platform::ObjectRef& delegate);
    // Forgets the session everywhere and deletes the provider's cookies; renrenDidLogout.
    void logout(const platform::ObjectRef& delegate);

    // A REST call from a dictionary holding "method"; none without one or without a session.
    RenrenRequestRef requestWithParams(const platform::DictRef& params, const platform::ObjectRef& delegate);
    // A REST call from a parameter object; the receiver gets the request's outcome (the facade
    // when none is given).
    void requestWithParam(const RenrenRequestParamRef& param, const platform::ObjectRef& receiver);
    // The typed calls: each only with its method, else "API Method Error!" is logged.
    void getUsersInfo(const std::shared_ptr<RenrenUserInfoRequestParam>& param, const platform::ObjectRef& delegate);
    void publishPhoto(const std::shared_ptr<RenrenPublishPhotoRequestParam>& param,
                      const platform::ObjectRef& delegate);
    void createAlbum(const std::shared_ptr<RenrenCreateAlbumRequestParam>& param, const platform::ObjectRef& delegate);
    void getAlbums(const std::shared_ptr<RenrenAlbumsInfoRequestParam>& param, const platform::ObjectRef& delegate);
    void getFriends(const std::shared_ptr<RenrenGetFriendsRequestParam>& param, const platform::ObjectRef& delegate);
    // Also only with a valid session ("Session not valid!! Request abort!" otherwise).
    void getFriendsInfo(const std::shared_ptr<RenrenGetFriendsInfoRequestParam>& param,
                        const platform::ObjectRef& delegate);
    // A widget dialog ("<widget>/dialog/<name>") with "app_id", "display" "touch", the callback
    // page as "redirect_uri" unless given, and the session's token when there is one (only
    // where tokens may go). Its outcome: renrenRequestDidReturnResponse with the callback's
    // pairs, renrenRequestFailWithError, or renrenDialogDidCancel.
    void dialog(const std::string& name, const platform::DictRef& params, const platform::ObjectRef& delegate);
    // The publish-photo dialog; it logs in first when there is no session.
    void publishPhotoSimplyWithImage(const platform::ui::UIImageRef& image, const std::string& caption);

    // The dialog's outcome: 0 success, 1 failure, otherwise cancel (current dialog only).
    void authDialogWithOperateType(RenrenDialog& dialog, int operateType) override;
    void widgetDialogWithOperateType(RenrenDialog& dialog, int operateType) override;

    void requestDidLoad(RenrenRequest& request, const platform::Value& result) override;
    void requestDidFailWithROError(RenrenRequest& request, const platform::ErrorRef& error) override;

    // The addresses.
    static std::string graphURL();
    static std::string widgetURL();
    static std::string apiURL();

    const std::string& appKey() const noexcept { return appKey_; }
    const std::string& appId() const noexcept { return appId_; }
    const std::vector<std::string>& permissions() const noexcept { return permissions_; }
    const std::shared_ptr<RenrenDialog>& rrDialog() const noexcept { return rrDialog_; }
    const RenrenRequestRef& request() const noexcept { return request_; }
    std::optional<double> expirationDate() const noexcept { return expirationDate_; }

    std::string className() const override { return "Renren"; }

private:
    static std::shared_ptr<Renren> makeConfigured();
    void loadSession();
    void showLoginDialog();
    // Sets the receiver and sends a typed call whose method is `method`.
    void sendTypedCall(const RenrenRequestParamRef& param, const char* method, const platform::ObjectRef& delegate);
    bool saveUserSessionInfo();
    void delUserSessionInfo();
    void exchangeToken(const platform::Secret& token, std::optional<double> expiry);
    void finishLogin(const platform::Secret& token, std::optional<double> expiry, const platform::Value& exchange);
    void getLoggedInUserId();
    void storeLoggedInUserId(const platform::Value& result);
    void setGeneralRequestArgs(RenrenRequestParam& param) const;
    bool acceptsTypedCall(const RenrenRequestParam& param, const char* method) const;
    void tellLoginFailed(const platform::ErrorRef& error);
    RenrenDelegate* delegateRole() const;

    std::optional<platform::Secret> accessToken_, secret_, sessionKey_;
    std::optional<double> expirationDate_;
    RenrenRequestRef request_;
    std::shared_ptr<RenrenDialog> rrDialog_;
    std::string appId_, appKey_;
    std::vector<std::string> permissions_;
    // Retained while a login or call runs, as the service's callbacks expect.
    platform::ObjectRef renrenDelegate_;
};

using RenrenRef = std::shared_ptr<Renren>;

}  // namespace sns::clients::renren
