#pragma once
// SinaRequest: one exchange with the microblog provider. Turns an address, a method and
// parameters into a query, a form body or a multipart body, sends it through the HTTP client
// (no download cache, 180 s), parses the reply as JSON and maps the provider's error replies
// to errors. The grant (SinaAuthorize) and the engine's calls (SinaEngine) use it.
//
// Parameters are texts; a platform::Secret object counts as its text (so a token stays
// redacted wherever the parameters are printed), and in multipart bodies a picture
// (platform::ui::UIImage, sent as PNG) or data counts as a file part. Any other value is
// left out. A multipart body has a random boundary; a field name holding CR, LF or a quote
// cannot be framed and fails the request (HttpRequestErrorDomain 5). Every request carries a
// secret, so one to an address SinaTransportPolicy refuses fails without being sent, as does
// one redirected there. A reply over kServiceReplyMaxBytes (ServiceTransportPolicy.h) fails the
// request.
//
// Errors: domain "SinaClientErrorDomain"; 100 when the reply is a JSON object whose
// "error_code" is not 200 (user info: the reply), 101 when the reply is not JSON (user info
// {"SinaClientErrorCodeKey": "200"}). Any other JSON reply (an array, a number) succeeds,
// whatever the HTTP status. Outcomes reach the delegate only, once, on the main thread; a
// request is used once, and letting it go cancels its exchange.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/network/HttpMessage.h"
#include "src/common/http/HttpRequest.h"

namespace sns::clients::sina {

inline constexpr const char* kSinaClientErrorDomain = "SinaClientErrorDomain";
inline constexpr const char* kSinaClientErrorCodeKey = "SinaClientErrorCodeKey";
// The provider answered with an error.
inline constexpr long kSinaErrorCodeInterface = 100;
// The client could not use what came back; the user info's code says why.
inline constexpr long kSinaErrorCodeSDK = 101;
inline constexpr const char* kSinaSDKErrorCodeParseError = "200";
inline constexpr const char* kSinaSDKErrorCodeAuthorizeError = "203";

enum SinaRequestPostDataType : int {
    kSinaRequestPostDataTypeNone = 0,
    kSinaRequestPostDataTypeNormal = 1,     // form-encoded
    kSinaRequestPostDataTypeMultipart = 2,  // multipart/form-data
};

class SinaRequest;
using SinaRequestRef = std::shared_ptr<SinaRequest>;

// The delegate's optional operations.
class SinaRequestDelegate {
public:
    virtual ~SinaRequestDelegate() = default;
    virtual void requestDidReceiveResponse(SinaRequest&, const platform::net::HttpMessageRef& /*response*/) {}
    virtual void requestDidReceiveRawData(SinaRequest&, const std::string& /*data*/) {}
    virtual void requestDidFailWithError(SinaRequest&, const platform::ErrorRef& /*error*/) {}
    virtual void requestDidFinishLoadingWithResult(SinaRequest&, const platform::Value& /*result*/) {}
};

class SinaRequest : public platform::Object {
public:
    static SinaRequestRef requestWithURL(std::string url, std::string httpMethod, platform::DictRef params,
                                         int postDataType, platform::DictRef httpHeaderFields,
                                         const platform::ObjectRef& delegate);
    // As requestWithURL, with a copy of the parameters holding "access_token" = the token.
    static SinaRequestRef requestWithAccessToken(const platform::Secret& accessToken, std::string url,
                                                 std::string httpMethod, const platform::DictRef& params,
                                                 int postDataType, platform::DictRef httpHeaderFields,
                                                 const platform::ObjectRef& delegate);

    // For "GET" the address with the parameters added ("&" after an existing query, else
    // "?"); any other method's address as it is.
    static std::string serializeURL(const std::string& url, const platform::DictRef& params,
                                    const std::string& httpMethod);
    // "name=value" pairs joined with "&", in the dictionary's order, values percent-encoded
    // (URLEncodedString), names as they are; values that are no text left out.
    static std::string stringFromDictionary(const platform::DictRef& params);
    static void appendUTF8Body(std::string& body, const std::string& text);

    // The body for the post data type; none when a multipart field name cannot be framed.
    std::optional<std::string> postBody() const;
    const std::string& multipartBoundary() const noexcept { return boundary_; }

    void connect();
    // Drops the reply and cancels the exchange; the delegate hears nothing more.
    void disconnect();

    // The finished exchange's bytes: raw data to the delegate, then the parsed result or error.
    void handleResponseData(const std::string& rawData, const std::string& utf8Text);
    // The reply text's JSON; `error` set as the class comment says.
    static platform::Value parseJSONData(const std::string& utf8Text, platform::ErrorRef* error);
    static platform::ErrorRef errorWithCode(long code, platform::DictRef userInfo);
    void failedWithError(const platform::ErrorRef& error);

    const std::string& url() const noexcept { return url_; }
    const std::string& httpMethod() const noexcept { return httpMethod_; }
    const platform::DictRef& params() const noexcept { return params_; }
    int postDataType() const noexcept { return postDataType_; }
    const platform::DictRef& httpHeaderFields() const noexcept { return httpHeaderFields_; }
    const common::http::HttpRequestRef& connection() const noexcept { return connection_; }
    platform::ObjectRef delegate() const { return delegate_.lock(); }
    void setDelegate(const platform::ObjectRef& delegate) { delegate_ = delegate; }

    ~SinaRequest() override;
    std::string className() const override { return "SinaRequest"; }

private:
    SinaRequest() = default;
    SinaRequestDelegate* delegateRole(platform::ObjectRef& holder) const;
    // Fails on a later turn of the main loop, so the delegate never hears inside connect.
    void failSoon(const platform::ErrorRef& error);
    void exchangeEnded(bool answered);

    std::string url_;
    std::string httpMethod_;
    platform::DictRef params_;
    int postDataType_ = kSinaRequestPostDataTypeNone;
    platform::DictRef httpHeaderFields_;
    std::string boundary_;
    common::http::HttpRequestRef connection_;
    std::weak_ptr<platform::Object> delegate_;
};

}  // namespace sns::clients::sina
