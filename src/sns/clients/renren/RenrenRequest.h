#pragma once
// One exchange with Renren: a POST (or GET) of the wire parameters as a form body, or as a
// multipart body when they carry a picture under "upload"; the answer read by the connector
// kit's JSON reply rule and handed to the parameter object for mapping. The running
// connection keeps the request alive until it ends. Main thread only.
//
//   connect -> requestLoading -> body -> exchange -> didLoad(result or raw bytes)
//                                                 -> didFailWithROError(the answer's error)
#include <memory>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "src/common/http/HttpRequest.h"
#include "src/sns/clients/renren/RenrenRequestParam.h"
#include "src/sns/clients/renren/RenrenResponse.h"

namespace sns::clients::renren {

class RenrenRequest;

// The receiver's operations (held weakly, asked by dynamic_cast).
class RenrenRequestDelegate {
public:
    virtual ~RenrenRequestDelegate() = default;
    virtual void requestLoading(RenrenRequest& /*request*/) {}
    virtual void requestDidLoadRawResponse(RenrenRequest& /*request*/, const std::string& /*bytes*/) {}
    // The result, or the raw bytes (data) when the answer was no JSON.
    virtual void requestDidLoad(RenrenRequest& /*request*/, const platform::Value& /*result*/) {}
    // The mapped answer's error when it has one, else the reply's or the connection's error.
    virtual void requestDidFailWithROError(RenrenRequest& /*request*/, const platform::ErrorRef& /*error*/) {}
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

    std::string className() const override { return "RenrenRequest"; }

private:
    RenrenRequestDelegate* delegateRole(platform::ObjectRef& holder) const;
    void handleResponseData(const std::string& body);
    void failWithError(const platform::ErrorRef& error);
    std::string formBody() const;
    std::string multipartBody() const;

    std::weak_ptr<platform::Object> delegate_;
    std::string url_, httpMethod_;
    platform::DictRef params_;
    RenrenRequestParamRef requestParamObject_;
    RenrenResponseRef responseObject_;
    common::http::HttpRequestRef connection_;
};

using RenrenRequestRef = std::shared_ptr<RenrenRequest>;

}  // namespace sns::clients::renren
