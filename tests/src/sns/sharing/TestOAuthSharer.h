#pragma once
// An OAuth 1.0 sharer for tests, registered as "ShareTestOAuth" against an OAuth1TestProvider:
// its setUp takes the consumer and the three endpoints from the provider the test names, its
// access leg adds the verifier of the callback, and its send posts the item as the form value
// "data" to the provider's API path, signed with the access token (a file's data and an image's
// PNG in Base64, which a form value carries safely; else the text): 2xx finishes, 401 asks for a relogin, anything else
// fails.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/UIImage.h"
#include "src/common/utils/Base64Codec.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareOAuthSharer.h"
#include "src/sns/sharing/oauth/OAuth1AsynchronousDataFetcher.h"
#include "src/sns/sharing/oauth/ParameterAdditions.h"
#include "tests/support/providers/OAuth1TestProvider.h"

namespace sns::sharing::test {

inline constexpr const char* kTestOAuthSharer = "ShareTestOAuth";

class TestOAuthSharer : public ShareOAuthSharer {
public:
    // The provider the sharers made from now on speak to, and the callback they give it.
    static tvapp::test::OAuth1TestProvider*& provider() {
        static tvapp::test::OAuth1TestProvider* current = nullptr;
        return current;
    }
    static std::string& callback() {
        static std::string address;
        return address;
    }

    void setUp() override {
        ShareOAuthSharer::setUp();
        tvapp::test::OAuth1TestProvider* p = provider();
        if (!p) return;
        setConsumerKey(p->options().consumerKey);
        setSecretKey(platform::Secret(p->options().consumerSecret));
        setRequestURL(platform::net::Url::parse(p->url(p->options().requestPath)));
        setAuthorizeURL(platform::net::Url::parse(p->url(p->options().authorizePath)));
        setAccessURL(platform::net::Url::parse(p->url(p->options().accessPath)));
        setAuthorizeCallbackURL(platform::net::Url::parse(callback()));
    }

    void tokenAccessModifyRequest(oauth::OAuth1MutableURLRequest& request) override {
        const auto& vars = authorizeResponseQueryVars();
        const platform::Value verifier = vars ? vars->get("oauth_verifier") : platform::Value();
        if (verifier.isString()) request.setOAuthParameterName(std::string("oauth_verifier"), verifier.str());
    }

    bool send() override {
        tvapp::test::OAuth1TestProvider* p = provider();
        if (!p || !validateItem()) return false;
        auto request = oauth::OAuth1MutableURLRequest::create(platform::net::Url::parse(p->url(p->options().apiPath)),
                                                              consumer(), accessToken(), std::nullopt, nullptr);
        request->setHTTPMethod("POST");
        oauth::setParameters(*request, {oauth::OAuth1RequestParameter("data", itemBytes())});
        sendDidStart();
        fetcher_ = oauth::OAuth1AsynchronousDataFetcher::asynchronousFetcherWithRequest(
            request, shared_from_this(), oauth::OAuth1Fetcher::FinishSelector::of(&TestOAuthSharer::sent),
            oauth::OAuth1Fetcher::FailSelector::of(&TestOAuthSharer::notSent));
        fetcher_->start();
        return true;
    }

private:
    std::string itemBytes() const {
        if (item()->shareType() == ShareTypeFile) return base64(item()->data().value_or(""));
        if (item()->shareType() == ShareTypeImage)
            return base64(platform::ui::UIImagePNGRepresentation(item()->image()));
        return item()->text().value_or(item()->url() ? item()->url()->absoluteString() : std::string());
    }
    static std::string base64(const std::string& bytes) {
        return common::utils::Base64Codec::stringByEncodingData(bytes).value_or("");
    }
    void sent(const oauth::OAuth1ServiceTicketRef& ticket, const std::string&) {
        const int status = ticket->response ? ticket->response->statusCode() : 0;
        if (ticket->didSucceed) sendDidFinish();
        else if (status == 401) sendDidFailShouldRelogin();
        else sendDidFailWithError(ShareCenter::error("The service answered %i", {platform::Value(status)}));
    }
    void notSent(const oauth::OAuth1ServiceTicketRef&, const platform::ErrorRef& error) { sendDidFailWithError(error); }

    oauth::OAuth1AsynchronousDataFetcherRef fetcher_;
};

class TestOAuthSharerClass : public ShareOAuthSharerClass {
public:
    TestOAuthSharerClass() : ShareOAuthSharerClass(kTestOAuthSharer) {}
    std::string sharerTitle() const override { return "Test OAuth"; }
    bool canShareURL() const override { return true; }
    bool canShareText() const override { return true; }
    bool canShareImage() const override { return true; }
    bool canShareFile() const override { return true; }

protected:
    SharerRef make() const override { return platform::ui::UIViewController::make<TestOAuthSharer>(); }
};

// The test OAuth sharer registered, speaking to the provider, for the scope.
class ScopedTestOAuthSharer {
public:
    ScopedTestOAuthSharer(tvapp::test::OAuth1TestProvider& provider, std::string callback) {
        TestOAuthSharer::provider() = &provider;
        TestOAuthSharer::callback() = std::move(callback);
        SharerClass::registerClass(std::make_shared<TestOAuthSharerClass>());
    }
    ~ScopedTestOAuthSharer() {
        platform::ClassRegistry::shared().unregisterClass(kTestOAuthSharer);
        TestOAuthSharer::provider() = nullptr;
    }
    ScopedTestOAuthSharer(const ScopedTestOAuthSharer&) = delete;
    ScopedTestOAuthSharer& operator=(const ScopedTestOAuthSharer&) = delete;
};

}  // namespace sns::sharing::test
