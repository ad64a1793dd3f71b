#pragma once
// HttpCloudFilesRequest: the base of the Cloud Files requests, and the account's class-wide
// credentials. The caller sets the user name and API key, then authenticates once (a
// synchronous request): the token and the storage and CDN management URLs it brings back are
// kept for every request built afterwards, each of which carries "X-Auth-Token". A request
// built before authentication has no URL and fails when started. When the token expires the
// store answers 401, which fails the request ("Authentication needed", code 3); the caller
// authenticates again. Other replies finish the request with their status. The credential
// headers ("X-Auth-User", "X-Auth-Key", "X-Auth-Token") go to their own origin only: a redirect
// to another drops them, as the client drops "Authorization".
//
// The class-wide values are read and written under one lock. `authenticate` holds it for the
// whole request, so requests built on other threads meanwhile wait for the new token.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "src/common/http/HttpRequest.h"

namespace cloud {

class HttpCloudFilesRequest;
using HttpCloudFilesRequestRef = std::shared_ptr<HttpCloudFilesRequest>;

class HttpCloudFilesRequest : public common::http::HttpRequest {
public:
    // The provider's authentication endpoint; a setting moves it (another store, a test peer).
    static constexpr const char* kDefaultAuthenticationURL = "https://auth.api.rackspacecloud.com/v1.0";

    // What authentication brought back, read in one look.
    struct Session {
        std::optional<platform::Secret> authToken;
        std::optional<std::string> storageURL;
        std::optional<std::string> cdnManagementURL;
    };

    // ---- class-wide credentials ----
    static void setUsername(std::optional<std::string> username);
    static std::optional<std::string> username();
    static void setApiKey(std::optional<platform::Secret> apiKey);
    static std::optional<platform::Secret> apiKey();
    static std::optional<platform::Secret> authToken();
    static std::optional<std::string> storageURL();
    static std::optional<std::string> cdnManagementURL();
    static Session session();
    static std::string authenticationURL();
    static void setAuthenticationURL(std::string url);
    // Forgets credentials, session and endpoint.
    static void resetForTesting();

    // ---- authentication ----
    // GET of the authentication endpoint with "X-Auth-User" and "X-Auth-Key"; not started.
    static common::http::HttpRequestRef authenticationRequest();
    // What every Cloud Files request asks of a redirect: its credential headers dropped on
    // leaving the origin.
    static common::http::HttpRedirectGuard credentialHeadersGuard();
    // Runs the authentication request synchronously on the calling thread. On success keeps
    // "X-Auth-Token", "X-Storage-Url" and "X-CDN-Management-Url" (either spelling) and answers
    // null. Otherwise the earlier values stay and the error is answered: the request's own, or
    // code 3 for a reply other than 2xx or one without token or storage URL.
    static platform::ErrorRef authenticate();

    // A listing date ("2009-02-03T05:26:32.612278", UTC, any fraction); nothing for other text.
    static std::optional<double> dateFromString(std::string_view text);

    std::string className() const override { return "HttpCloudFilesRequest"; }

protected:
    HttpCloudFilesRequest() = default;
    // The requests carry their own token: a 401 is the store's answer, not a challenge.
    void setUp() override;
    // A 401 (the token refused) fails the request with code 3; other replies finish as the
    // client does.
    void requestFinished() override;
    // The body of an error reply is the download (the caller reads the status), but for a 401:
    // the request fails on it, so its page moves nothing.
    bool errorReplyIsTheDownload(int status) const override;

    // A request of class T with the method, the URL text (none: no URL) and the token.
    template <class T>
    static std::shared_ptr<T> makeRequest(const std::string& method, const std::optional<std::string>& urlText,
                                          const Session& session);
    // The body in memory when the reply is XML and 2xx; empty otherwise.
    std::optional<std::string> xmlBody() const;
};

template <class T>
std::shared_ptr<T> HttpCloudFilesRequest::makeRequest(const std::string& method,
                                                      const std::optional<std::string>& urlText,
                                                      const Session& session) {
    std::optional<common::http::Url> url;
    if (urlText) url = common::http::Url::parse(*urlText);
    std::shared_ptr<T> request = common::http::HttpRequest::create<T>(std::move(url));
    request->setRequestMethod(method);
    request->setRedirectGuard(credentialHeadersGuard());
    if (session.authToken) request->addRequestHeader("X-Auth-Token", session.authToken->reveal());
    return request;
}

}  // namespace cloud
