#pragma once
// FlickrAPIRequest: one call of the photo service at a time over a WebHTTPRequest: a GET or
// POST of a REST method, a photo upload, or an OAuth token leg. REST answers are mapped with
// FlickrXMLMapper; "rsp" with stat "ok" completes, anything else fails with the service's code
// ("com.flickr") or one of the client's own ("org.tervald.FlickrClient"):
//
//   0x7FFF0001 connection lost   0x7FFF0002 time-out   0x7FFF0003 not a proper answer
//   0x7FFF0004 a token answer without token or secret   0x7FFF0042 any other failure
//
// An upload's body (the signed fields, the photo part) is written to an owner-only file in the
// temporary folder and streamed from there; the file is removed on success, failure and
// cancel. Calls carrying the key or a token go only over https or to this machine. Every
// failure reaches the delegate once. Main run loop only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/network/HttpReadStream.h"
#include "src/sns/clients/flickr/FlickrAPIContext.h"
#include "src/sns/clients/flickr/WebHTTPRequest.h"

namespace sns::clients::flickr {

class FlickrAPIRequest;

inline constexpr const char* kFlickrAPIReturnedErrorDomain = "com.flickr";
inline constexpr const char* kFlickrAPIRequestErrorDomain = "org.tervald.FlickrClient";
inline constexpr long kFlickrAPIRequestConnectionError = 0x7FFF0001;
inline constexpr long kFlickrAPIRequestTimeoutError = 0x7FFF0002;
inline constexpr long kFlickrAPIRequestFaultyXMLResponseError = 0x7FFF0003;
inline constexpr long kFlickrAPIRequestOAuthError = 0x7FFF0004;
inline constexpr long kFlickrAPIRequestUnknownError = 0x7FFF0042;
inline constexpr const char* kFlickrAPIRequestUploadTempFilePrefix = "org.tervald.FlickrClient.upload";

// The delegate's operations, each with an empty default.
class FlickrAPIRequestDelegate {
public:
    virtual ~FlickrAPIRequestDelegate() = default;
    // The "rsp" element of an answer with stat "ok".
    virtual void flickrAPIRequestDidComplete(FlickrAPIRequest&, const platform::DictRef& /*response*/) {}
    virtual void flickrAPIRequestDidFail(FlickrAPIRequest&, const platform::ErrorRef&) {}
    virtual void flickrAPIRequestImageUploadSentBytes(FlickrAPIRequest&, uint64_t /*sent*/, uint64_t /*total*/) {}
    virtual void flickrAPIRequestDidObtainOAuthRequestToken(FlickrAPIRequest&, const std::string& /*token*/,
                                                            const std::string& /*secret*/) {}
    virtual void flickrAPIRequestDidObtainOAuthAccessToken(FlickrAPIRequest&, const std::string& /*token*/,
                                                           const std::string& /*secret*/,
                                                           const std::string& /*userFullName*/,
                                                           const std::string& /*userName*/,
                                                           const std::string& /*userNSID*/) {}
};

class FlickrAPIRequest : public platform::Object, public WebHTTPRequestDelegate {
public:
    static std::shared_ptr<FlickrAPIRequest> create(FlickrAPIContextRef context);
    ~FlickrAPIRequest() override;

    // Each answers NO, doing nothing, while a call runs (and when the call cannot start).
    bool callAPIMethodWithGET(const std::string& method, FlickrArguments arguments);
    bool callAPIMethodWithPOST(const std::string& method, FlickrArguments arguments);
    // Without OAuth the context must hold a token. An empty file name takes a new UUID.
    bool uploadImageStream(const platform::net::RequestBodyRef& imageStream, const std::string& suggestedFilename,
                           const std::string& MIMEType, FlickrArguments arguments);
    bool fetchOAuthRequestTokenWithCallbackURL(const std::string& callbackURL);
    bool fetchOAuthAccessTokenWithRequestToken(const std::string& requestToken, const std::string& verifier);
    // Stops silently and removes the upload file.
    void cancel();
    bool isRunning() const { return http_->isRunning(); }

    void setDelegate(const std::shared_ptr<FlickrAPIRequestDelegate>& delegate) { delegate_ = delegate; }
    const FlickrAPIContextRef& context() const noexcept { return context_; }
    const WebHTTPRequestRef& HTTPRequest() const noexcept { return http_; }
    const platform::Value& sessionInfo() const { return http_->sessionInfo(); }
    void setSessionInfo(platform::Value info) { http_->setSessionInfo(std::move(info)); }
    double requestTimeoutInterval() const { return http_->timeoutInterval(); }
    void setRequestTimeoutInterval(double seconds) { http_->setTimeoutInterval(seconds); }
    // The upload file while one exists, else empty.
    const std::string& uploadTempFilePath() const noexcept { return uploadTempFilePath_; }

    void httpRequestSentBytes(WebHTTPRequest& request, uint64_t sent, uint64_t total) override;
    void httpRequestDidComplete(WebHTTPRequest& request) override;
    void httpRequestDidFailWithError(WebHTTPRequest& request, const platform::ErrorRef& error) override;

    std::string className() const override { return "FlickrAPIRequest"; }

private:
    enum class FlickrCallKind { Rest, RequestToken, AccessToken };

    FlickrAPIRequest() = default;
    bool perform(const std::string& method, const std::string& url, const std::optional<std::string>& body,
                 std::optional<std::string> contentType, FlickrCallKind kind);
    bool writeUploadFile(const platform::net::RequestBodyRef& imageStream, const std::string& head,
                         const std::string& tail);
    void removeUploadFile();
    void answerRest(const std::string& body);
    void answerToken(const std::string& body);
    void failWith(const platform::ErrorRef& error);

    FlickrAPIContextRef context_;
    WebHTTPRequestRef http_;
    std::weak_ptr<FlickrAPIRequestDelegate> delegate_;
    std::string uploadTempFilePath_;
    FlickrCallKind kind_ = FlickrCallKind::Rest;
};

using FlickrAPIRequestRef = std::shared_ptr<FlickrAPIRequest>;

}  // namespace sns::clients::flickr
