#pragma once
// A check-in service on loopback TLS, its web and API hosts on one peer
// ("foursquare.localhost"): "/oauth2/authenticate" checks the client id, "response_type=token"
// and the redirect address, and redirects there with the token in the fragment (or the
// fragment a test sets); "/v2/venues/search" answers three venues near any place (those whose
// name holds the "query", when one is given) and "/v2/checkins/add" (POST) a check-in, both
// wanting the token and the API version, with a 401 meta otherwise. A test may force any path's
// status and body. The token is a canary.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Mutex.h"
#include "tests/support/providers/LoopbackPeer.h"
#include "tests/support/providers/PeerFormFields.h"

namespace tvapp::test {

class FoursquareTestProvider {
public:
    using Fields = PeerFields;
    struct Call {
        std::string method;
        Fields query;  // decoded once
        std::string target;
    };

    FoursquareTestProvider(std::string clientId, std::string callback);
    FoursquareTestProvider(const FoursquareTestProvider&) = delete;
    FoursquareTestProvider& operator=(const FoursquareTestProvider&) = delete;

    // "https://foursquare.localhost:PORT".
    std::string baseUrl() const { return peer_.url("foursquare.localhost", ""); }
    const std::string& token() const noexcept { return token_; }
    SecretCanaries& canaries() { return peer_.canaries(); }
    // The fragment the authorise page redirects with ("access_token=<token>" unless set).
    void setAuthorizeFragment(std::string fragment);
    // Every later call of the path answers this status and body (0: the service's own again).
    void force(const std::string& path, int status, std::string body = {});
    std::vector<Call> calls(std::string_view path) const;

    // The venues the search answers, as the service writes them.
    static std::string venuesReply(std::string_view query);

private:
    TestResponse take(const TestRequest& request, TestResponse (FoursquareTestProvider::*answer)(const Call&) const);
    TestResponse authorize(const Call& call) const;
    TestResponse search(const Call& call) const;
    TestResponse checkin(const Call& call) const;
    bool signedIn(const Call& call) const;

    LoopbackPeer peer_{true};
    const std::string clientId_, callback_, token_;
    mutable platform::Mutex lock_;
    std::string fragment_ GUARDED_BY(lock_);
    std::map<std::string, std::pair<int, std::string>> forced_ GUARDED_BY(lock_);
    std::vector<std::pair<std::string, Call>> calls_ GUARDED_BY(lock_);
};

}  // namespace tvapp::test
