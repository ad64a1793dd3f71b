#pragma once
// The microblog provider in the fixture backend, outside the base path below "/sina" (the
// application's provider base address is "<origin>/sina"). Its clients are the application's
// key "7081562349" with its secret, and the read key "5803917264"; its one person logs in as
// kSinaUserName / kSinaPassword and is user kSinaUserId.
//
//   GET  /oauth2/authorize?client_id&redirect_uri&response_type=code&state
//        the consent page (not stored by caches): links "授权" and "取消" to
//   GET|POST /oauth2/authorize/consent?decision=allow|deny&client_id&redirect_uri&state
//        302 to redirect_uri?code=C&state=S (allow) or
//        redirect_uri?error=access_denied&error_code=21330&state=S (deny)
//   POST /oauth2/access_token   client_id, client_secret, grant_type, redirect_uri and either
//        code (single use, for the redirect it was given for) or username and password:
//        {"access_token", "remind_in", "expires_in", "uid"}; a wrong client or secret
//        21324, a wrong code, redirect or password 21325 (status 400)
//   POST /2/statuses/update.json, /2/statuses/upload.json (multipart, a "pic" file),
//        /2/statuses/repost.json (id, status), /2/comments/create.json (id, comment)
//        with access_token: the new status or comment; an unknown token 21332, one marked
//        expired 21327, the same text twice 20019, a write naming "source" whose fields are
//        not source, access_token, then the rest 10008 (status 400)
//   GET  /2/statuses/home_timeline.json[?max_id=M], /2/statuses/user_timeline.json?uid,
//        /2/comments/show.json?id, /2/statuses/show.json?id (all with access_token):
//        {"statuses", "next_cursor"}, {"statuses"}, {"comments"}, the status
//   GET  /short_url/shorten.json?url_long=U   {"urls": [{"url_short", "url_long", "result"}]};
//        an empty U 10008 (status 400)
//
// Control: /_fixture/sina/expire marks every token issued so far expired. Planned replies
// (PlannedReplies) take the full path ("/sina/oauth2/access_token"). Thread-safe.
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/foundation/Value.h"
#include "tools/fixture-backend/MicroblogFixtures.h"
#include "tools/httpserver/HttpTestServer.h"

namespace tools::fixture {

inline constexpr const char* kSinaAppKey = "7081562349";
inline constexpr const char* kSinaAppSecret = "f3d81b6e0a9c4275e8b1d6c0f4a93e57";
inline constexpr const char* kSinaReadKey = "5803917264";
inline constexpr const char* kSinaUserName = "viewer@example.invalid";
inline constexpr const char* kSinaPassword = "sina-password-1";
inline constexpr const char* kSinaUserId = "1404376560";
inline constexpr long long kSinaTokenLifetime = 157679999;

class SinaRoutes {
public:
    static constexpr const char* kPrefix = "/sina";
    static constexpr int kPageSize = 10;

    explicit SinaRoutes(const MicroblogFixtures& data) : data_(data) {}

    // The answer for a path below kPrefix (without it), or none when it is not one of these.
    std::optional<tvapp::test::TestResponse> answer(const std::string& path, const tvapp::test::TestRequest& request,
                                                    const platform::DictRef& query, const platform::DictRef& form);
    // A control path below "/_fixture/sina/".
    tvapp::test::TestResponse control(const std::string& command);

private:
    struct IssuedCode {
        std::string clientId, redirectURI;
        bool used = false;
    };
    struct IssuedToken {
        std::string uid;
        bool expired = false;
    };

    tvapp::test::TestResponse consentPage(const platform::DictRef& query) const;
    tvapp::test::TestResponse consent(const platform::DictRef& fields);
    tvapp::test::TestResponse accessToken(const platform::DictRef& form);
    tvapp::test::TestResponse write(const std::string& path, const tvapp::test::TestRequest& request,
                                    const platform::DictRef& form);
    std::optional<tvapp::test::TestResponse> read(const std::string& path, const platform::DictRef& query);
    // An error reply for a token that cannot be used; none for a good one.
    std::optional<tvapp::test::TestResponse> refuseToken(const std::string& path, const platform::Value& token);
    std::string issueToken(const std::string& uid);

    const MicroblogFixtures& data_;
    std::mutex mutex_;  // guards everything below
    std::map<std::string, IssuedCode> codes_;
    std::map<std::string, IssuedToken> tokens_;
    std::set<std::string> texts_;
    unsigned long long nextId_ = 4000000000000000001ULL;
    int issued_ = 0;
};

}  // namespace tools::fixture
