#pragma once
// ShareTencentWeibo ("Share to QQ"): posts a status, with an optional picture, to the Tencent
// microblog on behalf of the user; the microblog sharer base does the link, the status and the
// form. It authorises with OAuth 1.0 in three GET legs signed in the query
// (TencentOAuth1MutableURLRequest): the request token with "oauth_callback", the authorise page
// in a TencentOAuthView, which catches the provider's verifier page, and the access token with
// "oauth_verifier" = the page's "v" (decoded once). The token lives in the credential store.
//
//   status  -> POST <api>/api/t/add      format=json, clientip, content (query and form body)
//   picture -> POST <api>/api/t/add_pic  the same three signed into the query, then a
//              multipart body "pic" (the JPEG descent from 0.9) and "content"
//   reply   -> finished when the ticket succeeded and the JSON "ret" is 0, else failed with no
//              error object ("There was an error while sharing")
//
// Addresses are configuration keys: "tencentWeiboOpenURL" (the legs and the page),
// "tencentWeiboApiURL" (the posts); an address a token may not go to (plain http beyond this
// machine) is refused and logged. "clientip" is the IPv4 address of the interface the key
// "tencentWeiboClientInterface" names ("en0" when unset), else "error".
// Logout also removes the user default "kShareTencentWeiboUserInfo". Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/UIImage.h"

#include "src/sns/services/microblog/MicroblogSharer.h"

namespace sns::services::tencent {

inline constexpr const char* kShareTencentWeiboUserInfo = "kShareTencentWeiboUserInfo";

class ShareTencentWeibo : public MicroblogSharer {
public:
    static std::shared_ptr<sharing::SharerClass> makeClass();
    ShareTencentWeibo();

    // "<authorise>?oauth_token=<request token>".
    std::string authorizePageAddress() const override;
    void tokenAuthorize() override;
    // "oauth_callback" = the callback address's text.
    void tokenRequestModifyRequest(sharing::oauth::OAuth1MutableURLRequest& request) override;
    // "oauth_verifier" = the verifier page's "v".
    void tokenAccessModifyRequest(sharing::oauth::OAuth1MutableURLRequest& request) override;
    void showTencentWeiboForm() { showForm(); }

    // The dotted IPv4 address of the configured interface, or "error".
    static std::string getIPAddress();
    // The multipart body of a picture post.
    static std::string pictureBody(const std::string& jpeg, const std::string& status);
    // The encoder of the picture at a quality (the platform's JPEG unless a test sets one;
    // null restores it), so the descent can be shown with sizes the test chooses.
    using PictureEncoder = std::function<std::string(const platform::ui::UIImageRef& image, double quality)>;
    static void setPictureEncoderForTesting(PictureEncoder encoder);

protected:
    // The query-signed request (TencentOAuth1MutableURLRequest).
    sharing::oauth::OAuth1MutableURLRequestRef makeSignedRequest(
        const std::optional<platform::net::Url>& url, const std::optional<std::string>& realm) const override;
    sharing::oauth::OAuth1MutableURLRequestRef tokenLegRequest(const std::optional<platform::net::Url>& url,
                                                               sharing::oauth::OAuth1TokenRef token) const override;
    void sendStatus() override;
    void sendImage() override;
    bool replySucceeded(const sharing::oauth::OAuth1ServiceTicketRef& ticket, const std::string& body) const override;

private:
    // The post to the API path with format, clientip and content in its form body.
    sharing::oauth::OAuth1MutableURLRequestRef postRequest(const char* path) const;
};

}  // namespace sns::services::tencent
