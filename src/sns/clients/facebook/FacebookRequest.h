#pragma once
// FacebookRequest: one Graph or REST call of the Facebook client. The parameters go into the
// address (values escaped: only the unreserved characters stay), except pictures (UIImage
// objects) and data, which go in a multipart POST body as file parts, a picture as PNG. The
// reply is read by the JSON reply rule: "true", "false", arrays and dictionaries with their
// error entries; a 2xx body that is not JSON is handed on as raw data, any other status
// without a JSON body is an error. Outcomes go to the delegate on the main run loop; the state
// moves ready -> loading -> complete or error, and the state observer (the client) hears every
// change. Calls carry the token, so they go only over https or to this machine.
// Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "src/common/http/HttpRequest.h"

namespace sns::clients::facebook {

inline constexpr const char* kFacebookErrorDomain = "facebookErrDomain";
inline constexpr long kFacebookGenericErrorCode = 10000;
inline constexpr const char* kFacebookUserAgent = "FacebookConnect";
inline constexpr const char* kFacebookBoundary = "4b4rtAak6dRWwImeGzeoGgIyAoYAvcWKJzcq6f3p";
inline constexpr double kFacebookRequestTimeOut = 180;

class FacebookRequest;

enum FacebookRequestState : int {
    kFacebookRequestStateReady = 0,
    kFacebookRequestStateLoading = 1,
    kFacebookRequestStateComplete = 2,
    kFacebookRequestStateError = 3,
};

// The delegate's progress operations (held weakly, asked by dynamic_cast). A delegate with only
// this role answers to no outcome: once the raw body is told, the request says nothing more
// and its state stays loading.
class FacebookRequestProgressDelegate {
public:
    virtual ~FacebookRequestProgressDelegate() = default;
    virtual void requestLoading(FacebookRequest&) {}
    virtual void requestDidReceiveResponse(FacebookRequest&, int /*status*/) {}
    virtual void requestDidLoadRawResponse(FacebookRequest&, const std::string& /*body*/) {}
};

// The outcome as well.
class FacebookRequestDelegate : public FacebookRequestProgressDelegate {
public:
    // The parsed result, or the raw body as data when the reply was not JSON.
    virtual void requestDidLoad(FacebookRequest&, const platform::Value& /*result*/) {}
    virtual void requestDidFailWithError(FacebookRequest&, const platform::ErrorRef&) {}
};

class FacebookRequest : public platform::Object {
public:
    using StateObserver = std::function<void(FacebookRequest&)>;

    // getRequestWithParams:httpMethod:delegate:requestURL: (no connection, no reply yet).
    static std::shared_ptr<FacebookRequest> getRequestWithParams(platform::DictRef params, std::string httpMethod,
                                                                 const platform::ObjectRef& delegate, std::string url);

    // The address with every parameter that is neither a picture nor data, escaped.
    static std::string serializeURL(const std::string& url, const platform::DictRef& params,
                                    const std::string& httpMethod = "GET");
    // The multipart body: text parts, then the pictures (PNG) and data as file parts named after
    // their parameter, closed with "--".
    static std::string generatePostBody(const platform::DictRef& params);

    // Sends the request; the delegate's requestLoading first.
    void connect();
    bool loading() const noexcept { return connection_ != nullptr; }

    const std::string& url() const noexcept { return url_; }
    const std::string& httpMethod() const noexcept { return httpMethod_; }
    const platform::DictRef& params() const noexcept { return params_; }
    FacebookRequestState state() const noexcept { return state_; }
    const platform::ErrorRef& error() const noexcept { return error_; }
    const std::string& responseText() const noexcept { return responseText_; }
    std::shared_ptr<platform::Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const platform::ObjectRef& delegate) { delegate_ = delegate; }
    void setStateObserver(StateObserver observer) { observer_ = std::move(observer); }

    std::string className() const override { return "FacebookRequest"; }

private:
    void setState(FacebookRequestState state);
    void finish(int status, const std::string& body, const platform::ErrorRef& connectionError);
    void failWithError(const platform::ErrorRef& error);
    // The delegate when it takes on `Role`, kept alive by `holder`.
    template <class Role>
    Role* role(std::shared_ptr<platform::Object>& holder) const {
        holder = delegate_.lock();
        return dynamic_cast<Role*>(holder.get());
    }

    std::weak_ptr<platform::Object> delegate_;
    std::string url_;
    std::string httpMethod_;
    platform::DictRef params_;
    common::http::HttpRequestRef connection_;
    std::string responseText_;
    FacebookRequestState state_ = kFacebookRequestStateReady;
    platform::ErrorRef error_;
    StateObserver observer_;
};

using FacebookRequestRef = std::shared_ptr<FacebookRequest>;

}  // namespace sns::clients::facebook
