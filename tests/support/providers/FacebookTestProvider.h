#pragma once
// The Facebook platform's stand-in for the client's and the sharer's tests, on
// "facebook.localhost" over TLS: the login page ("/dialog/oauth") answers as it is told (a
// token with its expiry and the state it was given, a denial, a provider error, the cancel
// address with an error code, or another state); the feed dialog ("/dialog/feed") is a page
// with an outside link and a form whose submission ends at the redirect it is told; the Graph
// paths below "/graph/" want the token it handed out and read POST bodies with the strict
// multipart reader. Every Graph call is recorded.
#include <string>
#include <vector>

#include "platform/foundation/Mutex.h"
#include "tests/support/MultipartParser.h"
#include "tests/support/providers/LoopbackPeer.h"
#include "tests/support/providers/PeerFormFields.h"

namespace tvapp::test {

class FacebookTestProvider {
public:
    enum class Login { Grant, Deny, ProviderError, CancelWithCode, WrongState };
    struct GraphCall {
        std::string method;  // "GET", "POST"
        std::string path;    // "me/feed"
        PeerFields query;
        // The strictly read parts ("unreadable" in `partsError` when the body is not).
        std::vector<MultipartPart> parts;
        std::string partsError;
        std::string contentType;
    };
    static constexpr const char* kHost = "facebook.localhost";

    FacebookTestProvider();

    std::string dialogBase() const { return peer_.url(kHost, "/dialog/"); }
    std::string graphBase() const { return peer_.url(kHost, "/graph/"); }
    std::string restBase() const { return peer_.url(kHost, "/method/"); }
    std::string loginSite() const { return peer_.url(kHost, "/login"); }
    // The outside address the feed page links to.
    std::string outsideLink() const { return "https://127.0.0.1:9/elsewhere"; }
    const std::string& token() const { return token_; }
    LoopbackPeer& peer() { return peer_; }

    void setLogin(Login login, std::string expiresIn = "3600");
    // Where the feed form's submission is sent.
    void setFeedOutcome(std::string redirect);
    // The next `times` Graph calls on the path answer this status and body (status 0: the
    // connection is reset, which a client may retry); later ones as usual.
    void failGraphCalls(std::string path, int status, std::string body, int times);

    std::vector<GraphCall> graphCalls() const;

private:
    TestResponse login(const TestRequest& request);
    TestResponse graph(const TestRequest& request);

    LoopbackPeer peer_{true};
    const std::string token_;
    mutable platform::Mutex lock_;
    Login login_ GUARDED_BY(lock_) = Login::Grant;
    std::string expiresIn_ GUARDED_BY(lock_) = "3600";
    std::string feedOutcome_ GUARDED_BY(lock_) = "fbconnect://success?post_id=4_17";
    std::string failPath_ GUARDED_BY(lock_);
    int failStatus_ GUARDED_BY(lock_) = 0;
    int failTimes_ GUARDED_BY(lock_) = 0;
    std::string failBody_ GUARDED_BY(lock_);
    std::vector<GraphCall> calls_ GUARDED_BY(lock_);
};

}  // namespace tvapp::test
