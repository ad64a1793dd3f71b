#pragma once
// A URL request as the sharing code builds it before sending: URL, method, header fields,
// body, time-out and cache policy. Header names are matched in any spelling. The HTTP client
// sends it (URLRequestExchange).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/network/Url.h"

namespace sns::sharing {

class MutableURLRequest : public platform::Object {
public:
    enum class CachePolicy { UseProtocolCachePolicy, ReloadIgnoringLocalCacheData };

    // A "GET" request with a time-out of 60 seconds and the protocol's cache policy.
    static std::shared_ptr<MutableURLRequest> requestWithURL(std::optional<platform::net::Url> url);

    const std::optional<platform::net::Url>& URL() const { return url_; }
    void setURL(std::optional<platform::net::Url> url) { url_ = std::move(url); }
    const std::string& HTTPMethod() const { return method_; }
    void setHTTPMethod(std::string method) { method_ = std::move(method); }
    const std::optional<std::string>& HTTPBody() const { return body_; }
    void setHTTPBody(std::optional<std::string> body) { body_ = std::move(body); }
    double timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }
    CachePolicy cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(CachePolicy policy) { cachePolicy_ = policy; }

    std::optional<std::string> valueForHTTPHeaderField(std::string_view name) const;
    // Sets or replaces the field (keeping its place); an absent value removes it.
    void setValueForHTTPHeaderField(std::optional<std::string> value, std::string_view name);
    // In the order first set, names in the platform's canonical spelling.
    const std::vector<std::pair<std::string, std::string>>& allHTTPHeaderFields() const { return headers_; }

    std::string className() const override { return "MutableURLRequest"; }

protected:
    MutableURLRequest() = default;

private:
    std::optional<platform::net::Url> url_;
    std::string method_ = "GET";
    std::vector<std::pair<std::string, std::string>> headers_;
    std::optional<std::string> body_;
    double timeoutInterval_ = 60;
    CachePolicy cachePolicy_ = CachePolicy::UseProtocolCachePolicy;
};

}  // namespace sns::sharing
