#pragma once
// ShareFlickr ("Flickr"): uploads an image to the person's photo stream and adds it to the
// group pools they pick. The login is the service's web page in ShareOAuthView; it comes back
// to the configured callback with a frob, exchanged for a token kept as the credential
// "FlickrAuthToken".
//
//   login page -> callback?frob -> auth.getToken -> token stored, the pending action resumed
//   send -> (no user name yet: auth.checkToken) -> upload -> groups.pools.add per chosen group
//        -> finished once
//   code 98 (token not valid): checking -> relogin, send pending; listing groups -> relogin,
//   share pending. Other failures fail the send, or tell the group picker.
//
// Each request's step is its session tag. The sharer keeps itself alive while a request runs,
// and no longer. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/network/Url.h"
#include "src/sns/clients/flickr/FlickrAPIRequest.h"
#include "src/sns/sharing/forms/ShareFormOptionController.h"
#include "src/sns/sharing/lifecycle/ShareOAuthView.h"
#include "src/sns/sharing/lifecycle/Sharer.h"
#include "src/sns/sharing/lifecycle/SharerClass.h"

namespace sns::services::flickr {

inline constexpr const char* kShareFlickrAuthToken = "FlickrAuthToken";

class ShareFlickr : public sharing::Sharer,
                    public sharing::ShareOAuthViewDelegate,
                    public clients::flickr::FlickrAPIRequestDelegate,
                    public sharing::ShareFormOptionProvider {
public:
    static std::shared_ptr<sharing::SharerClass> makeClass();

    void setUp() override;
    bool isAuthorized() override;
    void authorizationFormShow() override;
    // Images: title, description, tags, the three visibility switches and the group picker.
    std::vector<sharing::ShareFormFieldSettingsRef> shareFormFieldsForType(int type) override;
    bool send() override;
    // A cancelled send stops its request (the upload file goes with it).
    void sendDidCancel() override;

    const clients::flickr::FlickrAPIContextRef& flickrContext();
    const clients::flickr::FlickrAPIRequestRef& flickrRequest();
    void sendPhoto();
    std::string generateImageData() const;
    // A non-empty token is set and stored; an empty one logs out.
    void setAndStoreFlickrAuthToken(const std::string& token);
    void postToNextGroup();
    const std::string& flickrUserName() const noexcept { return flickrUserName_; }

    // ---- the login page ----
    const std::optional<platform::net::Url>& authorizeCallbackURL() const override { return callbackURL_; }
    void tokenAuthorizeViewDidFinish(sharing::ShareOAuthView& view, bool success, const platform::DictRef& queryParams,
                                     const platform::ErrorRef& error) override;
    void tokenAuthorizeCancelledView(sharing::ShareOAuthView& view) override;

    // ---- the service's answers ----
    void flickrAPIRequestDidComplete(clients::flickr::FlickrAPIRequest& request,
                                     const platform::DictRef& response) override;
    void flickrAPIRequestDidFail(clients::flickr::FlickrAPIRequest& request, const platform::ErrorRef& error) override;

    // ---- the group picker ----
    void ShareFormOptionControllerEnumerateOptions(sharing::ShareFormOptionController& picker) override;
    void ShareFormOptionControllerCancelEnumerateOptions(sharing::ShareFormOptionController& picker) override;

private:
    using Arguments = clients::flickr::FlickrArguments;
    // Starts a call tagged with the step, keeping the sharer alive while it runs; NO when it
    // could not start.
    bool call(const char* step, const std::string& method, Arguments arguments, bool post = false);
    void stopKeepingAlive() { keepAlive_.reset(); }
    void answerGroups(const platform::DictRef& response);
    void failGroups(const platform::ErrorRef& error);
    void failSend(const platform::ErrorRef& error);
    std::string step() const;

    clients::flickr::FlickrAPIContextRef flickrContext_;
    clients::flickr::FlickrAPIRequestRef flickrRequest_;
    std::optional<platform::net::Url> callbackURL_;
    std::string flickrUserName_;
    platform::ArrayRef fullOptionsData_;
    std::string postedPhotoID_;
    size_t nextGroupIndex_ = 0;
    std::shared_ptr<ShareFlickr> keepAlive_;
};

}  // namespace sns::services::flickr
