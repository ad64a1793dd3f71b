#pragma once
// FlickrAPIContext: the application's key and shared secret, the user's tokens and the photo
// service's endpoints, and the signing of argument lists: the service's legacy MD5 "api_sig"
// over the sorted arguments (the protocol still asks for it), and OAuth 1.0 with HMAC-SHA1 once
// an OAuth token is set. Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace sns::clients::flickr {

// Arguments by name (sorted by plain byte comparison, as the signature wants them).
using FlickrArguments = std::map<std::string, std::string>;
using FlickrArgumentPairs = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* kFlickrDefaultRESTAPIEndpoint = "https://api.flickr.com/services/rest/";
inline constexpr const char* kFlickrDefaultPhotoSource = "http://static.flickr.com/";
inline constexpr const char* kFlickrDefaultPhotoWebPageSource = "https://www.flickr.com/photos/";
inline constexpr const char* kFlickrDefaultAuthEndpoint = "https://www.flickr.com/services/auth/";
inline constexpr const char* kFlickrDefaultUploadEndpoint = "https://up.flickr.com/services/upload/";
inline constexpr const char* kFlickrDefaultOAuthEndpoint = "https://www.flickr.com/services/oauth/";

class FlickrAPIContext : public platform::Object {
public:
    static std::shared_ptr<FlickrAPIContext> create(std::string key, std::string sharedSecret);

    const std::string& key() const noexcept { return key_; }
    const std::string& sharedSecret() const noexcept { return sharedSecret_; }
    const std::string& authToken() const noexcept { return authToken_; }
    void setAuthToken(std::string token) { authToken_ = std::move(token); }
    const std::string& OAuthToken() const noexcept { return oauthToken_; }
    void setOAuthToken(std::string token) { oauthToken_ = std::move(token); }
    const std::string& OAuthTokenSecret() const noexcept { return oauthTokenSecret_; }
    void setOAuthTokenSecret(std::string secret) { oauthTokenSecret_ = std::move(secret); }
    bool usesOAuth() const { return !oauthToken_.empty() && !oauthTokenSecret_.empty(); }

    // Endpoints (the published hosts unless set).
    const std::string& RESTAPIEndpoint() const noexcept { return restEndpoint_; }
    void setRESTAPIEndpoint(std::string url) { restEndpoint_ = std::move(url); }
    const std::string& photoSource() const noexcept { return photoSource_; }
    void setPhotoSource(std::string url) { photoSource_ = std::move(url); }
    const std::string& photoWebPageSource() const noexcept { return photoWebPageSource_; }
    void setPhotoWebPageSource(std::string url) { photoWebPageSource_ = std::move(url); }
    const std::string& authEndpoint() const noexcept { return authEndpoint_; }
    void setAuthEndpoint(std::string url) { authEndpoint_ = std::move(url); }
    const std::string& uploadEndpoint() const noexcept { return uploadEndpoint_; }
    void setUploadEndpoint(std::string url) { uploadEndpoint_ = std::move(url); }
    // The OAuth root: "request_token", "authorize" and "access_token" live below it.
    const std::string& OAuthEndpoint() const noexcept { return oauthEndpoint_; }
    void setOAuthEndpoint(std::string url) { oauthEndpoint_ = std::move(url); }

    // Legacy signing: "api_key" and "auth_token" added when set, pairs in name order, values
    // escaped when asked, ["api_sig", MD5(secret + name + value ...)] last.
    FlickrArgumentPairs signedArgumentComponentsFromArguments(FlickrArguments arguments, bool useURIEscape) const;
    // The signed pairs as "name=value" joined with "&" (escaped values).
    std::string signedQueryFromArguments(FlickrArguments arguments) const;
    // The authorisation page: the frob's "_text" (when given) and "perms", signed.
    std::string loginURLFromFrobDictionary(const platform::DictRef& frobDictionary,
                                           const std::string& requestedPermission) const;
    std::string userAuthorizationURLWithRequestToken(const std::string& requestToken,
                                                     const std::string& requestedPermission) const;
    // Photo records with "farm", "id", "secret", "server", "owner".
    std::string photoSourceURLFromDictionary(const platform::DictRef& photo, const std::string& size) const;
    std::string photoWebPageURLFromDictionary(const platform::DictRef& photo) const;

    // OAuth 1.0: the arguments with the oauth_ fields and "oauth_signature" added.
    FlickrArguments signedOAuthHTTPQueryArguments(FlickrArguments arguments, const std::string& baseURL,
                                                  const std::string& method) const;
    std::string oauthURLFromBaseURL(const std::string& baseURL, const std::string& method,
                                    FlickrArguments arguments) const;

    std::string className() const override { return "FlickrAPIContext"; }

private:
    FlickrAPIContext() = default;

    std::string key_, sharedSecret_, authToken_, oauthToken_, oauthTokenSecret_;
    std::string restEndpoint_ = kFlickrDefaultRESTAPIEndpoint;
    std::string photoSource_ = kFlickrDefaultPhotoSource;
    std::string photoWebPageSource_ = kFlickrDefaultPhotoWebPageSource;
    std::string authEndpoint_ = kFlickrDefaultAuthEndpoint;
    std::string uploadEndpoint_ = kFlickrDefaultUploadEndpoint;
    std::string oauthEndpoint_ = kFlickrDefaultOAuthEndpoint;
};

using FlickrAPIContextRef = std::shared_ptr<FlickrAPIContext>;

// Pairs as "name=value" joined with "&", values escaped with the OAuth set.
std::string FlickrOAuthQuery(const FlickrArguments& arguments);

}  // namespace sns::clients::flickr
