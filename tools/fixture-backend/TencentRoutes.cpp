/*
 * Fixture of a microblog provider that signs with OAuth 1.0. Every signed endpoint is checked by
 * the OAuth1Verifier before it is routed. The calls go in order: request_token issues a request
 * token and its verifier. The authorize page shows that verifier. access_token exchanges it once
 * for an access token. add or add_pic then post a text or picture status with that token. All
 * tokens, verifiers and posted statuses are kept under mutex_. statuses() and issuedSecrets() let
 * tests read what was posted and every secret handed out.
 */
#include "tools/fixture-backend/TencentRoutes.h"

#include <algorithm>

#include "platform/foundation/Clock.h"
#include "tools/fixture-backend/FixtureBackend.h"
#include "tools/fixture-backend/Replies.h"
#include "tools/httpserver/MultipartParser.h"

namespace tools::fixture {

using platform::Dictionary;
using platform::DictRef;
using platform::Value;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

namespace {

// The ret code for refused content, which is empty text or text already posted.
constexpr int kTencentRetRefused = 4;

TestResponse tencentForm(const std::string& body) {
    TestResponse reply = TestResponse::text(body, 200, "text/plain; charset=utf-8");
    // Token replies carry secrets, so they are marked no-store and no cache keeps them.
    reply.header("Cache-Control", "no-store");
    return reply;
}

TestResponse tencentPage(const std::string& title, const std::string& body) {
    TestResponse page = TestResponse::text(
        "<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" + body + "</body></html>", 200,
        "text/html; charset=utf-8");
    page.header("Cache-Control", "no-store");
    return page;
}

TestResponse tencentRet(int ret, const std::string& msg, const Value& data = Value()) {
    // Any non-zero ret gets errcode 13. When no data is given, "data" is an explicit null.
    DictRef reply = Dictionary::of({{"ret", ret}, {"msg", msg}, {"errcode", ret == 0 ? 0 : 13}});
    reply->set("data", data.present() ? data : Value::null());
    return jsonReply(Value(reply));
}

}  // namespace

TencentRoutes::TencentRoutes(bool tls) {
    tvapp::test::OAuth1Verifier::Options options;
    options.consumers = {{kTencentConsumerKey, kTencentConsumerSecret}};
    options.formRepeatedInQuery = true;
    // An OAuth 1.0 signature covers the request URL, so the scheme must match the one clients sign
    // with.
    options.scheme = tls ? "https" : "http";
    // The process's clock, which tests running the routes in-process move themselves.
    options.now = [] { return static_cast<long long>(platform::Clock::now()); };
    verifier_ = std::make_unique<tvapp::test::OAuth1Verifier>(std::move(options));
}

// The caller must hold mutex_. Request and access tokens share one counter, so their numbers never
// collide. The third issue with "rt" gives key "rt3c81f0d5e" and secret "s3e7a9b24d6f".
std::pair<std::string, std::string> TencentRoutes::issue(const char* prefix) {
    const int n = ++issued_;
    std::pair<std::string, std::string> pair{prefix + std::to_string(n) + "c81f0d5e",
                                             "s" + std::to_string(n) + "e7a9b24d6f"};
    secrets_.push_back(pair.first);
    secrets_.push_back(pair.second);
    // Registering the pair lets later requests signed with this token pass verification.
    verifier_->addToken(pair.first, pair.second);
    return pair;
}

std::optional<TestResponse> TencentRoutes::answer(const std::string& path, const TestRequest& request) {
    // Only the authorize page is unsigned. Unknown paths return none before any signature check.
    if (path == "/cgi-bin/authorize" && request.method == "GET") return authorizePage(request);
    const bool known = path == "/cgi-bin/request_token" || path == "/cgi-bin/access_token" || path == "/api/t/add" ||
                       path == "/api/t/add_pic";
    if (!known) return std::nullopt;
    // A request that fails the signature check gets 401, with the verifier's reason as the body.
    if (std::optional<std::string> why = verifier_->verify(request)) return TestResponse::text(*why, 401);
    if (path == "/cgi-bin/request_token") return requestToken();
    if (path == "/cgi-bin/access_token") return accessToken(request);
    return post(request, path == "/api/t/add_pic");
}

TestResponse TencentRoutes::requestToken() {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto [key, secret] = issue("rt");
    // A verifier with a "+", which its page escapes.
    const std::string verifier = std::to_string(issued_ * 7919 % 1000) + "+" + std::to_string(issued_ * 104729 % 10000);
    requestTokens_[key] = RequestToken{secret, verifier, false};
    // The verifier is also recorded, so issuedSecrets() covers it along with the token secrets.
    secrets_.push_back(verifier);
    return tencentForm("oauth_token=" + key + "&oauth_token_secret=" + secret + "&oauth_callback_confirmed=true");
}

TestResponse TencentRoutes::authorizePage(const TestRequest& request) const {
    const DictRef query = parseQuery(request.query());
    const std::string token = query->get("oauth_token").str();
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = requestTokens_.find(token);
    // An unknown or already exchanged token gets an error page instead of a verifier.
    if (it == requestTokens_.end() || it->second.used)
        return tencentPage("错误", "<p>授权失败：无效的 oauth_token</p>");
    const std::string escapedVerifier = tvapp::test::OAuth1Verifier::encode(it->second.verifier);
    // The page the consent link leads to: it shows the verifier, escaped for HTML.
    if (query->get("checkType").str() == "verifycode")
        return tencentPage("授权成功", "<p>授权码：" + tvapp::test::markupEscape(it->second.verifier) + "</p>");
    // The verifier is percent-encoded so that its "+" stays a plus rather than turning into a
    // space.
    const std::string verifierPage = std::string(kPrefix) + "/cgi-bin/authorize?checkType=verifycode&oauth_token=" +
                                     tvapp::test::OAuth1Verifier::encode(token) + "&v=" + escapedVerifier;
    return tencentPage("腾讯微博 - 授权",
                       "<h3>授权“电视台”访问你的腾讯微博帐号</h3>"
                       "<p>授权后，应用将可以以你的名义发表微博。</p>"
                       "<p><a href=\"" +
                           tvapp::test::markupEscape(verifierPage) + "\">授权</a></p>");
}

TestResponse TencentRoutes::accessToken(const TestRequest& request) {
    const DictRef query = parseQuery(request.query());
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = requestTokens_.find(query->get("oauth_token").str());
    // Token and verifier are read from the query. Used tokens are refused, so each request token
    // gives at most one access token.
    if (it == requestTokens_.end() || it->second.used) return TestResponse::text("unknown request token", 401);
    if (query->get("oauth_verifier").str() != it->second.verifier) return TestResponse::text("wrong verifier", 401);
    // It is marked used only after the verifier matches, so a wrong verifier leaves the token
    // usable for another try.
    it->second.used = true;
    const auto [key, secret] = issue("at");
    accessTokens_.insert(key);
    return tencentForm("oauth_token=" + key + "&oauth_token_secret=" + secret + "&name=tvapp_viewer");
}

// Lets tests get a working access token without going through the authorize steps.
std::pair<std::string, std::string> TencentRoutes::issueAccessToken() {
    std::lock_guard<std::mutex> lock(mutex_);
    auto pair = issue("at");
    accessTokens_.insert(pair.first);
    return pair;
}

TestResponse TencentRoutes::post(const TestRequest& request, bool picture) {
    const DictRef query = parseQuery(request.query());
    const std::string content = query->get("content").str();
    // Both checks read the query, so these fields must be in the URL even when a form body is
    // posted.
    if (query->get("format").str() != "json" || !query->has("clientip"))
        return tencentRet(1, "format and clientip are required");
    Status status{content, query->get("clientip").str(), picture, {}, {}, {}};
    if (picture) {
        status.contentType = request.header("Content-Type").value_or("");
        const auto parts = tvapp::test::parseMultipart(
            request.body, tvapp::test::multipartBoundaryOf(status.contentType), tvapp::test::MultipartReading::Strict);
        bool sameContent = false;
        for (const auto& part : parts.value_or(std::vector<tvapp::test::MultipartPart>())) {
            // If several non-empty "pic" file parts are sent, the last one is kept.
            if (part.name == "pic" && part.fileName && !part.content.empty()) {
                status.pictureHeader = part.headerText;
                status.pictureBytes = part.content;
            }
            // The content part in the body must equal the content in the query.
            if (part.name == "content") sameContent = part.content == content;
        }
        if (status.pictureHeader.empty() || !sameContent) return tencentRet(1, "pic and content are required");
    }
    // The lock is taken only after the multipart parsing, so a large body does not hold up other
    // threads.
    std::lock_guard<std::mutex> lock(mutex_);
    // A request token is refused here even when its signature is valid.
    if (!accessTokens_.count(query->get("oauth_token").str())) return TestResponse::text("not an access token", 401);
    const bool repeated =
        std::any_of(statuses_.begin(), statuses_.end(), [&](const Status& sent) { return sent.content == content; });
    if (content.empty() || repeated) return tencentRet(kTencentRetRefused, "error content");
    statuses_.push_back(std::move(status));
    // Ids rise by one on each accepted post. The time is a fixed value.
    return tencentRet(0, "ok", Value(Dictionary::of({{"id", std::to_string(nextId_++)}, {"time", 1765600000}})));
}

// Returned by value under the lock, so callers can read the vector while posts continue.
std::vector<TencentRoutes::Status> TencentRoutes::statuses() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return statuses_;
}

std::vector<std::string> TencentRoutes::issuedSecrets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return secrets_;
}

}  // namespace tools::fixture
