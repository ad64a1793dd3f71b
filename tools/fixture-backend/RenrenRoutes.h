#pragma once
// The social network's stand-in below "/renren" (the application's addresses: graph
// "<origin>/renren/graph", widget "<origin>/renren/widget", API "<origin>/renren/api"). Its one
// client is kRenrenAppKey; its one person is user kRenrenUserId, "人人用户".
//
//   GET  /graph/oauth/authorize?client_id&redirect_uri&response_type=token[&scope]
//        the login page (a wrong client or response type: an error page, status 400): a form
//        "登录" whose action is redirect_uri#access_token=T&expires_in=N&scope=S, a link "取消"
//        to redirect_uri#error=login_denied&error_description=..., a link "注册" to the
//        network's own site
//   GET  /graph/renren_api/session_key?oauth_token=T   a token the login page issued:
//        {"renren_token": {"session_key", "session_secret", "expires_in"}, "user": {"id"}};
//        any other: {"error": "invalid_token", "error_description"} (status 400)
//   POST /api/restserver.do   the form (or a strict multipart body with an "upload" file),
//        checked: api_key, a known session_key, and "sig" (MD5 of the fields other than
//        "sig" and "upload" sorted without case as "k=v", then the session secret); answers
//        users.getLoggedInUser {"uid"}, users.getInfo [{"uid", "name", "tinyurl", "headurl"}]
//        (pictures of the backend's own "/pic/"),
//        status.set {"result": 1} (a status over 140 UTF-16 units: {"result": 0, "error_msg"}),
//        photos.upload {"pid", "aid", "uid", "src", "caption"} (a file that is no PNG or JPEG:
//        error 20102), photos.getAlbums [one album of 3], photos.createAlbum {"aid"} (no
//        "name": error 20001), friends.get [two ids], friends.getFriends [{"id", "name",
//        "tinyurl"}]. Errors: {"error_code", "error_msg", "request_args": [{"key": "method",
//        "value"}]}.
//   GET  /widget/dialog/<name>?app_id&redirect_uri[&access_token]   a widget dialog: a form
//        "发布" whose action is redirect_uri#flag=success&dialog=<name>, with "&uid=" the user
//        when the token is one of its exchanged ones
//   GET  /widget/callback.html   a short page.
//
// Faults are planned per path through PlannedReplies ("/renren/api/restserver.do"). Every
// status and caption that arrived is kept for tests (posted()). Thread-safe.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"
#include "tools/httpserver/HttpTestServer.h"

namespace tools::fixture {

inline constexpr const char* kRenrenAppKey = "d49c2e7b10f8a3c65e2b9d4f7a016c83";
inline constexpr const char* kRenrenUserId = "700000001";
inline constexpr long long kRenrenTokenLifetime = 2592000;

class RenrenRoutes {
public:
    static constexpr const char* kPrefix = "/renren";

    // origin: the backend's own "http://127.0.0.1:<port>", whose "/pic/" pictures the people's
    // "tinyurl" and "headurl" name.
    explicit RenrenRoutes(std::string origin) : origin_(std::move(origin)) {}

    // The answer for a path below kPrefix (without it), or none when it is not one of these.
    std::optional<tvapp::test::TestResponse> answer(const std::string& path, const tvapp::test::TestRequest& request,
                                                    const platform::DictRef& query, const platform::DictRef& form);

    // "method: text" of every status.set, photos.upload and photos.createAlbum that was taken, in order.
    std::vector<std::string> posted() const;
    // The tokens and session secrets handed out so far (tests look for them in logs).
    std::vector<std::string> issuedSecrets() const;

    // The signature the service expects (its own computation).
    static std::string signatureOf(const std::vector<std::pair<std::string, std::string>>& fields,
                                   const std::string& secret);

private:
    struct Session {
        std::string secret;
    };

    tvapp::test::TestResponse loginPage(const platform::DictRef& query);
    tvapp::test::TestResponse widgetDialog(const std::string& name, const platform::DictRef& query);
    tvapp::test::TestResponse sessionKey(const platform::DictRef& query);
    tvapp::test::TestResponse rest(const tvapp::test::TestRequest& request, const platform::DictRef& form);
    tvapp::test::TestResponse call(const std::string& method, const std::map<std::string, std::string>& fields,
                                   const std::optional<std::string>& upload);

    const std::string origin_;
    mutable std::mutex mutex_;            // guards everything below
    std::map<std::string, bool> tokens_;  // issued tokens, whether exchanged
    std::map<std::string, Session> sessions_;
    std::vector<std::string> posted_;
    std::vector<std::string> secrets_;
    int issued_ = 0;
    long long nextPhoto_ = 3000000001;
    long long nextAlbum_ = 2;
};

}  // namespace tools::fixture
