#pragma once
// The Tencent microblog in the fixture backend, below "/tencent" (the application's
// "tencentWeiboOpenURL" and "tencentWeiboApiURL" are "<origin>/tencent"). Its one client is the
// application's consumer kTencentConsumerKey with its secret. Every leg and post is signed
// with OAuth 1.0 in the query (the protocol parameters there, no header) and checked by the
// test server's verifier; one that does not verify gets 401 with the reason.
//
//   GET  /cgi-bin/request_token?oauth_callback=..   "oauth_token=RT&oauth_token_secret=S&
//        oauth_callback_confirmed=true"
//   GET  /cgi-bin/authorize?oauth_token=RT          the page: a link "授权" to
//   GET  /cgi-bin/authorize?checkType=verifycode&oauth_token=RT&v=V   the verifier page
//        (the code shown; the application never loads it). V holds a "+", sent as "%2B"
//   GET  /cgi-bin/access_token?oauth_token=RT&oauth_verifier=V   "oauth_token=AT&
//        oauth_token_secret=S&name=..."; the request token is then used up; a wrong verifier
//        401
//   POST /api/t/add       format=json, clientip and content signed in the query and repeated
//        in the form body: {"ret":0,"msg":"ok","errcode":0,"data":{"id","time"}}
//   POST /api/t/add_pic   the same three signed in the query; a multipart body (read
//        strictly) with a file "pic" and "content" equal to the query's: the same reply
//   A post without content, or the same content twice: "ret" 4 (status 200), as the service
//   answers.
//
// The statuses posted are kept (statuses()), and every token, secret and verifier issued
// (issuedSecrets()) for the tests' log checks; issueAccessToken() hands out a login without the
// legs, for tests and the gallery. Faults: planned replies by full path ("/tencent/api/t/add", PlannedReplies).
// Thread-safe.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/httpserver/HttpTestServer.h"
#include "tools/httpserver/OAuth1Verifier.h"

namespace tools::fixture {

inline constexpr const char* kTencentConsumerKey = "634018295";
inline constexpr const char* kTencentConsumerSecret = "a7c3e91d04b6f2588d1e7a3c5b9f0e62";

class TencentRoutes {
public:
    static constexpr const char* kPrefix = "/tencent";

    explicit TencentRoutes(bool tls);

    // The answer for a path below kPrefix (without it), or none when it is not one of these.
    std::optional<tvapp::test::TestResponse> answer(const std::string& path, const tvapp::test::TestRequest& request);

    struct Status {
        std::string content;
        std::string clientIp;
        bool picture = false;
        std::string contentType;    // a picture post's, as sent
        std::string pictureHeader;  // its "pic" part's header lines, as sent
        std::string pictureBytes;   // its "pic" part's content
    };
    std::vector<Status> statuses() const;
    std::vector<std::string> issuedSecrets() const;
    // An access token and its secret, as the legs would have issued them.
    std::pair<std::string, std::string> issueAccessToken();

private:
    struct RequestToken {
        std::string secret, verifier;
        bool used = false;
    };

    tvapp::test::TestResponse requestToken();
    tvapp::test::TestResponse authorizePage(const tvapp::test::TestRequest& request) const;
    tvapp::test::TestResponse accessToken(const tvapp::test::TestRequest& request);
    tvapp::test::TestResponse post(const tvapp::test::TestRequest& request, bool picture);
    // The pair issued under the prefix, its secret added to the verifier.
    std::pair<std::string, std::string> issue(const char* prefix);

    std::unique_ptr<tvapp::test::OAuth1Verifier> verifier_;
    mutable std::mutex mutex_;  // guards everything below
    std::map<std::string, RequestToken> requestTokens_;
    std::set<std::string> accessTokens_;
    std::vector<std::string> secrets_;
    std::vector<Status> statuses_;
    int issued_ = 0;
    long long nextId_ = 58411207362315LL;
};

}  // namespace tools::fixture
