#pragma once
// The professional network on 127.0.0.1 where its sharer expects it, built on LoopbackPeer with
// the shared OAuth 1.0 verifier (pairs sorted by their whole text, as the client signs):
//   POST /uas/oauth/requestToken  a request token for a verified consumer
//   GET  /uas/oauth/authorize     302 to the "oauth_callback" with the token and its verifier
//   POST /uas/oauth/accessToken   verified, and only with the request's verifier and the
//                                 callback the test expects among the signed parameters
//   POST /v1/people/~/shares      a verified XML share, recorded as sent and as an XML reader
//                                 reads it; what it answers is set by the test
// Tokens and the consumer secret are canaries. Every access leg's "Authorization" field names
// are kept in order.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Mutex.h"
#include "tests/support/providers/LoopbackPeer.h"
#include "tools/httpserver/OAuth1Verifier.h"

namespace tvapp::test {

class LinkedInTestProvider {
public:
    // A share as the peer read it: the raw body, then the texts of its elements.
    struct Share {
        std::string body;
        std::string contentType;
        std::map<std::string, std::string> elements;  // element name -> its text
        bool wellFormed = false;
    };

    LinkedInTestProvider();
    LinkedInTestProvider(const LinkedInTestProvider&) = delete;
    LinkedInTestProvider& operator=(const LinkedInTestProvider&) = delete;

    // "http://127.0.0.1:PORT".
    std::string baseUrl() const { return peer_.url("127.0.0.1", ""); }
    LoopbackPeer& peer() { return peer_; }
    const std::string& consumerKey() const { return consumerKey_; }
    const std::string& consumerSecret() const { return consumerSecret_; }
    // The callback address the access leg must sign.
    void setExpectedCallback(std::string callback);
    // An access token as if a person had authorised (key, secret).
    std::pair<std::string, std::string> issueAccessToken();
    // What a verified share answers (201 and an empty body unless set).
    void setShareReply(int status, std::string body);

    std::vector<Share> shares() const;
    // Why requests were refused, in order.
    std::vector<std::string> refusals() const;
    // The "Authorization" field names of each access leg, in the order sent.
    std::vector<std::vector<std::string>> accessHeaderFields() const;

private:
    TestResponse requestToken(const TestRequest& request);
    TestResponse authorize(const TestRequest& request);
    TestResponse accessToken(const TestRequest& request);
    TestResponse share(const TestRequest& request);
    TestResponse refuse(std::string why, int status = 401);

    LoopbackPeer peer_;
    std::string consumerKey_ = "linkedin-consumer";
    std::string consumerSecret_;
    OAuth1Verifier verifier_;  // outlives the handlers using it
    mutable platform::Mutex lock_;
    std::string expectedCallback_ GUARDED_BY(lock_);
    std::map<std::string, std::string> verifiers_ GUARDED_BY(lock_);  // request token -> its verifier
    int replyStatus_ GUARDED_BY(lock_) = 201;
    std::string replyBody_ GUARDED_BY(lock_);
    std::vector<Share> shares_ GUARDED_BY(lock_);
    std::vector<std::string> refusals_ GUARDED_BY(lock_);
    std::vector<std::vector<std::string>> accessHeaderFields_ GUARDED_BY(lock_);
};

}  // namespace tvapp::test
