#pragma once
// A generic OAuth 1.0 service on a loopback peer (127.0.0.1) for the sharers' tests: the three
// legs (request token, authorise page, access token), a token refresh by session handle, and
// one signed API path that records the form value "data" it was sent. Every token request and
// API call passes the verifier's guard with the tokens this provider handed out; what its
// authorise page answers is set by the test; any other path is a plain page. Paths are options,
// so a test can place the legs where a service of its kind does. Everything it hands out
// (tokens, their secrets, session handles, verifiers) and the consumer secret are the peer's
// canaries.
#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Mutex.h"
#include "tests/support/providers/LoopbackPeer.h"
#include "tools/httpserver/OAuth1Verifier.h"

namespace tvapp::test {

class OAuth1TestProvider {
public:
    struct Options {
        std::string consumerKey = "test-consumer";
        std::string consumerSecret = "test-consumer-secret-7Q";
        std::string requestPath = "/oauth/request_token";
        std::string authorizePath = "/oauth/authorize";
        std::string accessPath = "/oauth/access_token";
        std::string apiPath = "/api/share";
    };
    // What the authorise page does with a known request token.
    enum class Authorize {
        Verifier,    // 302 to the callback with "oauth_token" and "oauth_verifier"
        Problem,     // 302 to the callback with "oauth_problem=permission_denied"
        WrongToken,  // 302 to the callback with another request's token
        PinPage,     // 200: a page showing the verifier as a PIN ("oauth_pin")
    };

    OAuth1TestProvider();
    explicit OAuth1TestProvider(Options options);
    OAuth1TestProvider(const OAuth1TestProvider&) = delete;
    OAuth1TestProvider& operator=(const OAuth1TestProvider&) = delete;

    const Options& options() const { return options_; }
    std::string url(const std::string& path) const { return peer_.url("127.0.0.1", path); }
    LoopbackPeer& peer() { return peer_; }
    HttpTestServer& server() { return peer_.server(); }
    const HttpTestServer& server() const { return peer_.server(); }
    SecretCanaries& canaries() { return peer_.canaries(); }

    void setAuthorize(Authorize answer) { authorize_ = answer; }
    // The verifier as it is written into the callback's query (already escaped, e.g. "a%2Bb");
    // the access leg wants it decoded once.
    void setVerifierInQuery(std::string escaped, std::string decoded);
    // Where the authorise page sends the browser instead of the "oauth_callback" it was given
    // (scheme, host and path; the query is added). Empty: the given one.
    void setRedirectBase(std::string base);
    // The status of the API path (200 unless set); 0: the reply never comes.
    void setApiStatus(int status) { apiStatus_ = status; }
    // Every reply of the token paths answers this status when set (0: normal answers).
    void setTokenStatus(int status) { tokenStatus_ = status; }

    // Accepts the xAuth exchange at the access path ("x_auth_mode" = "client_auth" in the
    // signed form body, no token) for this account; any other user name or password is refused
    // with 401 and the text "invalid user or password". The password is a canary.
    void setXAuthAccount(std::string user, std::string password);
    // Routes the path to `inner` behind this provider's verifier, so the tokens it hands out
    // (by any leg) sign the service's own calls.
    void handleSigned(std::string path, HttpTestServer::Handler inner);

    // Empty when the request verifies against the consumer and the tokens handed out (its nonce
    // is then used up); else the reason. For a peer that checks a signature relayed to it.
    std::optional<std::string> verify(const TestRequest& request) { return verifier_.verify(request); }

    // An access token handed out as if a person had authorised (key, secret), for tests that
    // start from a stored login.
    std::pair<std::string, std::string> issueAccessToken();

    // The form values "data" the API path received in verified requests, decoded, in order.
    std::vector<std::string> apiBodies() const;
    // How many access tokens were issued through the session handle.
    int refreshCount() const { return refreshes_; }

private:
    TestResponse requestToken(const TestRequest& request);
    TestResponse authorizePage(const TestRequest& request);
    TestResponse accessToken(const TestRequest& request);
    TestResponse xAuthAccess(const TestRequest& request) REQUIRES(lock_);
    TestResponse api(const TestRequest& request);
    std::string issue(const std::string& prefix, std::string& secret) REQUIRES(lock_);

    Options options_;
    OAuth1Verifier verifier_;  // outlives the peer, whose handlers use it
    std::atomic<Authorize> authorize_{Authorize::Verifier};
    std::atomic<int> apiStatus_{200};
    std::atomic<int> tokenStatus_{0};
    std::atomic<int> refreshes_{0};
    mutable platform::Mutex lock_;
    int next_ GUARDED_BY(lock_) = 0;
    std::string verifierEscaped_ GUARDED_BY(lock_) = "v-3f9d";
    std::string verifierDecoded_ GUARDED_BY(lock_) = "v-3f9d";
    std::string redirectBase_ GUARDED_BY(lock_);
    std::map<std::string, std::string> requestTokens_ GUARDED_BY(lock_);  // request token -> its verifier
    std::map<std::string, std::string> sessions_ GUARDED_BY(lock_);       // session handle -> access token
    std::vector<std::string> apiBodies_ GUARDED_BY(lock_);
    std::string xAuthUser_ GUARDED_BY(lock_);
    std::string xAuthPassword_ GUARDED_BY(lock_);
    LoopbackPeer peer_;
};

}  // namespace tvapp::test
