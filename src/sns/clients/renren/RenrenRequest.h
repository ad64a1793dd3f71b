#pragma once
// One exchange with Renren: a POST (or GET) of the wire parameters as a form body, or as a
// multipart body when they carry a picture under "upload"; the answer read by the connector
// kit's JSON reply rule and handed to the parameter object for mapping. The running
// connection keeps the request alive until it ends. Main thread only.
//
//   connect -> requestLoading -> body -> exchange -> didReceiveResponse -> didLoadRawResponse
//           -> didLoad(result or raw bytes) | didFailWithROError(the answer's error) | didFailWithError
#include <memory>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "src/common/http/HttpRequest.h"
#include "src/sns/clients/renren/RenrenRequestParam.h"
#include "src/sns/clients/renren/RenrenResponse.h"
#include "src/sns/connectorkit/ServiceConnection.h"

namespace sns::clients::renren {

class RenrenRequest;

// The receiver's operations, each sent only when the receiver takes on its role (held weakly,
// asked by dynamic_cast).
//
// Progress: the call started, the reply's status and header fields came, the raw bytes came.
class RenrenRequestProgressDelegate {
public:
    virtual ~RenrenRequestProgressDelegate() = default;
    virtual void requestLoading(RenrenRequest& /*request*/) {}
    virtual void requestDidReceiveResponse(RenrenRequest& /*request*/, int /*status*/,
                                           const platform::DictRef& /*headers*/) {}
    virtual void requestDidLoadRawResponse(RenrenRequest& /*request*/, const std::string& /*bytes*/) {}
};

// The outcome. A receiver without this role hears no outcome of a reply (only the progress and
// the connection failure's wrapped error, below).
class RenrenRequestDelegate {
public:
    virtual ~RenrenRequestDelegate() = default;
    // The result, or the raw bytes (data) when the answer was no JSON.
    virtual void requestDidLoad(RenrenRequest& /*request*/, const platform::Value& /*result*/) {}
    // The error as it came, for a receiver that does not take the wrapped one.
    virtual void requestDidFailWithError(RenrenRequest& /*request*/, const platform::ErrorRef& /*error*/) {}
};

// Failures as the client's own errors: the mapped answer's error when it has one, else the
// reply's or the connection's error wrapped. Taken instead of requestDidFailWithError.
class RenrenRequestROErrorDelegate {
public:
    virtual ~RenrenRequestROErrorDelegate() = default;
    virtual void requestDidFailWithROError(RenrenRequest& request, const platform::ErrorRef& error) = 0;
};

// Tracing: the parameters as sent, the reply as read and any failure, each as text with the
// call's REST method.
class RenrenRequestDebugDelegate {
public:
    virtual ~RenrenRequestDebugDelegate() = default;
    virtual void requestToServer(const std::string& /*params*/, const std::string& /*method*/) {}
    virtual void responseFormServer(const std::string& /*result*/, const std::string& /*method*/) {}
    virtual void otherErrors(const std::string& /*error*/, const std::string& /*method*/) {}
};

inline constexpr const char* kRenrenMultipartBoundary = "1r9auWap4vYFtDeeFgumAiScExTVarLZSiir2";
inline constexpr const char* kRenrenFalseReplyText = "This operation cann't be completed!";

class RenrenRequest : public platform::Object {
public:
    // The object's wire dictionary as `params`.
    static std::shared_ptr<RenrenRequest> getRequestWithParam(const RenrenRequestParamRef& param,
                                                              std::string httpMethod,
                                                              const platform::ObjectRef& delegate, std::string url);
    // The dictionary itself as `params`, with a base parameter object.
    static std::shared_ptr<RenrenRequest> getRequestWithParams(platform::DictRef params, std::string httpMethod,
                                                               const platform::ObjectRef& delegate, std::string url);

    void connect();
    bool loading() const noexcept { return connection_ != nullptr; }

    // The body the request sends.
    std::string generatePostBody() const;
    // The content type: the multipart one with the boundary, else the form's.
    std::string contentType() const;
    bool isUpload() const { return params_->has("upload"); }

    const std::string& url() const noexcept { return url_; }
    const std::string& httpMethod() const noexcept { return httpMethod_; }
    const platform::DictRef& params() const noexcept { return params_; }
    const RenrenRequestParamRef& requestParamObject() const noexcept { return requestParamObject_; }
    const RenrenResponseRef& responseObject() const noexcept { return responseObject_; }
    void setDelegate(const platform::ObjectRef& delegate) { delegate_ = delegate; }
    std::shared_ptr<platform::Object> debugDelegate() const { return debugDelegate_.lock(); }
    void setDebugDelegate(const platform::ObjectRef& debugDelegate) { debugDelegate_ = debugDelegate; }

    std::string className() const override { return "RenrenRequest"; }

private:
    // The receiver when it takes on `Role`, kept alive by `holder`.
    template <class Role>
    Role* delegateRole(platform::ObjectRef& holder) const {
        holder = delegate_.lock();
        return dynamic_cast<Role*>(holder.get());
    }
    RenrenRequestDebugDelegate* tracer(platform::ObjectRef& holder) const;
    // The REST method the tracing names.
    std::string restMethod() const;
    void handleResponse(const services::ServiceExchange& exchange);
    void handleResponseData(const std::string& body);
    void connectionDidFail(const platform::ErrorRef& error);
    void failWithError(const platform::ErrorRef& error);
    std::string formBody() const;
    std::string multipartBody() const;

    std::weak_ptr<platform::Object> delegate_;
    std::weak_ptr<platform::Object> debugDelegate_;
    std::string url_, httpMethod_;
    platform::DictRef params_;
    RenrenRequestParamRef requestParamObject_;
    RenrenResponseRef responseObject_;
    common::http::HttpRequestRef connection_;
};

using RenrenRequestRef = std::shared_ptr<RenrenRequest>;

}  // namespace sns::clients::renren
