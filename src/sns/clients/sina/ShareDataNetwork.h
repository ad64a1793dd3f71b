#pragma once
// ShareDataNetwork: posts one status to the provider ("/2/statuses/update.json") as a form:
// "source" (the application's key), "access_token", "status". The delegate hears
// receiveSinaupdateSuccess("分享成功") only for a 2xx reply holding a JSON object without
// "error"; any other reply (an error object, an error status, HTML or other text that is not
// JSON) gives receiveSinaupdateFaile("分享出错"), a failed request "网络出错". A token goes
// only where SinaTransportPolicy allows; elsewhere the post fails at once as a failed request.
// The log gets the reply's status, never its body or the token. The delegate is held weakly;
// one post at a time (a new one cancels the running one). Main thread only. By name (className,
// log) it stays "ShareDateNetWork".
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Secret.h"

namespace common::http {
class HttpFormDataRequest;
}

namespace sns::clients::sina {

class ShareDataNetworkDelegate {
public:
    virtual ~ShareDataNetworkDelegate() = default;
    virtual void receiveSinaupdateSuccess(const std::string& /*message*/) {}
    virtual void receiveSinaupdateFaile(const std::string& /*message*/) {}
};

class ShareDataNetwork : public platform::Object {
public:
    struct Settings {
        std::string appKey;
        // The provider's address, without a trailing "/".
        std::string apiBaseURL;
        platform::Secret accessToken;
    };
    // initwithDelegate:
    static std::shared_ptr<ShareDataNetwork> create(const std::shared_ptr<ShareDataNetworkDelegate>& delegate,
                                                    Settings settings);
    ~ShareDataNetwork() override;

    void updateSinawithContent(const std::string& status);
    bool isPosting() const noexcept { return posting_; }

    std::string className() const override { return "ShareDateNetWork"; }

private:
    void finished();
    void failed();

    std::weak_ptr<ShareDataNetworkDelegate> delegate_;
    Settings settings_;
    std::shared_ptr<common::http::HttpFormDataRequest> request_;
    bool posting_ = false;
};

}  // namespace sns::clients::sina
