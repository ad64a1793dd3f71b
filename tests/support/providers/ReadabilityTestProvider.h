#pragma once
// The reading-list service on 127.0.0.1 where its sharer expects it, built on LoopbackPeer with
// the shared OAuth 1.0 verifier (pairs sorted by their whole text, as the client signs):
//   POST /api/rest/v1/oauth/access_token/  xAuth: a signed form with "x_auth_username",
//       "x_auth_password" and "x_auth_mode" = "client_auth"; the account's password gets a
//       token, anything else 401 with the service's text
//   POST /api/rest/v1/bookmarks/           a verified bookmark form, recorded decoded; what it
//       answers is set by the test (202 unless set)
// The consumer secret, the password and the tokens are canaries.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Mutex.h"
#include "tests/support/providers/LoopbackPeer.h"
#include "tools/httpserver/OAuth1Verifier.h"

namespace tvapp::test {

class ReadabilityTestProvider {
public:
    ReadabilityTestProvider();
    ReadabilityTestProvider(const ReadabilityTestProvider&) = delete;
    ReadabilityTestProvider& operator=(const ReadabilityTestProvider&) = delete;

    // "http://127.0.0.1:PORT".
    std::string baseUrl() const { return peer_.url("127.0.0.1", ""); }
    LoopbackPeer& peer() { return peer_; }
    const std::string& consumerKey() const { return consumerKey_; }
    const std::string& consumerSecret() const { return consumerSecret_; }
    const std::string& username() const { return username_; }
    const std::string& password() const { return password_; }
    // An access token as if a person had logged in (key, secret).
    std::pair<std::string, std::string> issueAccessToken();
    // What a verified bookmark answers.
    void setBookmarkReply(int status, std::string body);

    // The bookmark forms received, decoded.
    std::vector<std::map<std::string, std::string>> bookmarks() const;
    // Why requests were refused, in order.
    std::vector<std::string> refusals() const;

private:
    TestResponse accessToken(const TestRequest& request);
    TestResponse bookmark(const TestRequest& request);
    TestResponse refuse(std::string why, int status = 401);

    LoopbackPeer peer_;
    std::string consumerKey_ = "readability-consumer";
    std::string consumerSecret_;
    std::string username_ = "reader@example.org";
    std::string password_;
    OAuth1Verifier verifier_;  // outlives the handlers using it
    mutable platform::Mutex lock_;
    int replyStatus_ GUARDED_BY(lock_) = 202;
    std::string replyBody_ GUARDED_BY(lock_);
    std::vector<std::map<std::string, std::string>> bookmarks_ GUARDED_BY(lock_);
    std::vector<std::string> refusals_ GUARDED_BY(lock_);
};

}  // namespace tvapp::test
