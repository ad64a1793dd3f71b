/*
 * Imitates the social service's login, session and REST endpoints. loginPage issues an access
 * token, and sessionKey exchanges a known token for a session key and secret. rest accepts a call
 * only when its session_key, api_key and MD5 signature over the other fields match that session.
 * widgetDialog reports the user id only for a token already exchanged. Issued values, sessions,
 * counters and posted records all sit under mutex_, and posted() and issuedSecrets() return copies
 * of them.
 */
#include "tools/fixture-backend/RenrenRoutes.h"

#include <algorithm>

#include "platform/crypto/Digest.h"
#include "platform/foundation/Utf.h"
#include "src/common/utils/HtmlEscape.h"
#include "tools/fixture-backend/Replies.h"
#include "tools/httpserver/MultipartParser.h"

namespace tools::fixture {

using platform::Array;
using platform::Dictionary;
using platform::DictRef;
using platform::Value;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

namespace {

constexpr int kRenrenBadRequest = 400;
constexpr int kRenrenSignatureError = 104;
constexpr int kRenrenSessionError = 450;
constexpr int kRenrenMissingMethod = 3;
constexpr int kRenrenBadPicture = 20102;
constexpr int kRenrenMissingName = 20001;
constexpr size_t kRenrenStatusLimit = 140;
constexpr const char* kRenrenWidgetDialogPath = "/widget/dialog/";

// Builds an error body in the REST shape: code, message, and request_args naming the method, which
// may be empty.
TestResponse renrenRestError(int code, const std::string& message, const std::string& method) {
    const Value args(Array::of({Value(Dictionary::of({{"key", "method"}, {"value", method}}))}));
    return jsonReply(Value(Dictionary::of({{"error_code", code}, {"error_msg", message}, {"request_args", args}})));
}

// Accepts an upload only when its bytes start with one of the two fixed signatures; rfind at
// position 0 tests the prefix alone.
bool renrenIsPicture(const std::string& bytes) {
    return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0 || bytes.rfind("\xFF\xD8\xFF", 0) == 0;
}

}  // namespace

// Keys are compared case-insensitively in a stable sort, so duplicate keys keep the order they
// were sent in. The pairs are joined as key=value with no separator between them, then the secret
// is appended and the whole text hashed: fields Method=x and v=1.0 give md5Hex("Method=xv=1.0" +
// secret).
std::string RenrenRoutes::signatureOf(const std::vector<std::pair<std::string, std::string>>& fields,
                                      const std::string& secret) {
    std::vector<std::pair<std::string, std::string>> sorted = fields;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return platform::utf::asciiLower(a.first) < platform::utf::asciiLower(b.first);
    });
    std::string text;
    for (const auto& [key, value] : sorted) text.append(key).append("=").append(value);
    return platform::crypto::md5Hex(text + secret);
}

std::optional<TestResponse> RenrenRoutes::answer(const std::string& path, const TestRequest& request,
                                                 const DictRef& query, const DictRef& form) {
    // Login answers only GET and the REST path only POST; the session key and callback paths take
    // any method.
    if (path == "/graph/oauth/authorize" && request.method == "GET") return loginPage(query);
    if (path == "/graph/renren_api/session_key") return sessionKey(query);
    if (path == "/api/restserver.do" && request.method == "POST") return rest(request, form);
    // The text after "/widget/dialog/" becomes the dialog name, so "/widget/dialog/feed" gives
    // "feed".
    if (path.rfind(kRenrenWidgetDialogPath, 0) == 0 && request.method == "GET")
        return widgetDialog(path.substr(std::string(kRenrenWidgetDialogPath).size()), query);
    if (path == "/widget/callback.html")
        return TestResponse::text("<html><head><title>人人网</title></head><body>OK</body></html>", 200,
                                  "text/html; charset=utf-8");
    return std::nullopt;
}

TestResponse RenrenRoutes::loginPage(const DictRef& query) {
    const std::string redirect = query->get("redirect_uri").description();
    // Any failed check fails the whole page with status 400, rendered as HTML rather than JSON.
    if (query->get("client_id") != Value(kRenrenAppKey) || query->get("response_type") != Value("token") ||
        redirect.empty())
        return TestResponse::text("<html><body>invalid_client</body></html>", kRenrenBadRequest,
                                  "text/html; charset=utf-8");
    std::string token;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // ++issued_ numbers tokens from 1, so the first token is "rr-token-1-" followed by the
        // user id. Each token starts unexchanged and is added to the issued secrets.
        token = "rr-token-" + std::to_string(++issued_) + "-" + std::string(kRenrenUserId);
        tokens_[token] = false;
        secrets_.push_back(token);
    }
    const std::string scope = query->has("scope") ? query->get("scope").description() : std::string();
    // The token and its lifetime go back in the redirect fragment. The scope is echoed back
    // escaped, and is empty when none was asked for.
    const std::string granted = redirect + "#access_token=" + unreservedEscape(token) +
                                "&expires_in=" + std::to_string(kRenrenTokenLifetime) +
                                "&scope=" + unreservedEscape(scope);
    const std::string denied = redirect + "#error=login_denied&error_description=" + unreservedEscape("用户取消");
    // Both addresses go inside HTML attributes, so both are HTML-escaped. Submitting the form goes
    // to the granted address, and following the link goes to the denied one.
    const std::string html =
        "<html><head><meta charset=\"utf-8\"><title>人人网登录</title></head><body>"
        "<h3>登录人人网</h3><p>授权后可分享到人人网</p>"
        "<form method=\"post\" action=\"" +
        common::utils::htmlEscape(granted) +
        "\"><p><span style=\"background:#005eac;color:white;padding:6px 24px\">登录</span></p>"
        "<input type=\"submit\" value=\"登录\"></form>"
        "<p><a href=\"" +
        common::utils::htmlEscape(denied) +
        "\">取消</a> <a href=\"http://www.renren.com/register\">注册</a></p></body></html>";
    TestResponse page = TestResponse::text(html, 200, "text/html; charset=utf-8");
    // no-store forbids caching the page, so each visit asks the server again and gets a fresh
    // token.
    page.headers.emplace_back("Cache-Control", "no-store");
    return page;
}

TestResponse RenrenRoutes::widgetDialog(const std::string& name, const DictRef& query) {
    const std::string redirect = query->get("redirect_uri").description();
    if (name.empty() || query->get("app_id").description().empty() || redirect.empty())
        return TestResponse::text("<html><body>invalid_request</body></html>", kRenrenBadRequest,
                                  "text/html; charset=utf-8");
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto issued = tokens_.find(query->get("access_token").description());
        // Only a token that has been through sessionKey counts; a token that the login page merely
        // issued gives no uid.
        known = issued != tokens_.end() && issued->second;
    }
    // The person the token names, when it is one this service handed out and exchanged.
    const std::string done = redirect + "#flag=success&dialog=" + unreservedEscape(name) +
                             (known ? "&uid=" + std::string(kRenrenUserId) : std::string());
    const std::string html =
        "<html><head><meta charset=\"utf-8\"><title>人人网</title></head><body>"
        "<form method=\"post\" action=\"" +
        common::utils::htmlEscape(done) + "\"><input type=\"submit\" value=\"发布\"></form></body></html>";
    return TestResponse::text(html, 200, "text/html; charset=utf-8");
}

TestResponse RenrenRoutes::sessionKey(const DictRef& query) {
    const std::string token = query->get("oauth_token").description();
    std::lock_guard<std::mutex> lock(mutex_);
    auto issued = tokens_.find(token);
    if (issued == tokens_.end())
        return jsonReply(Value(Dictionary::of({{"error", "invalid_token"}, {"error_description", "unknown token"}})),
                         kRenrenBadRequest);
    // Marks the token as exchanged for widgetDialog. Exchanging the same token again is allowed
    // and creates a further session.
    issued->second = true;
    // Numbers follow the session count: the first exchange gives rr-session-1 and, for token
    // "rr-token-1-...", secret rr-secret-1-1. substr(9, 1) takes the first character after
    // "rr-token-"; every stored token has that prefix, so it never runs past the end.
    const std::string key = "rr-session-" + std::to_string(sessions_.size() + 1);
    const std::string secret = "rr-secret-" + std::to_string(sessions_.size() + 1) + "-" + token.substr(9, 1);
    sessions_[key] = Session{secret};
    // Both the key and the secret join the list that issuedSecrets() returns.
    secrets_.push_back(key);
    secrets_.push_back(secret);
    const Value renrenToken(
        Dictionary::of({{"session_key", key}, {"session_secret", secret}, {"expires_in", kRenrenTokenLifetime}}));
    return jsonReply(Value(Dictionary::of(
        {{"renren_token", renrenToken}, {"user", Value(Dictionary::of({{"id", std::stoll(kRenrenUserId)}}))}})));
}

TestResponse RenrenRoutes::rest(const TestRequest& request, const DictRef& form) {
    std::vector<std::pair<std::string, std::string>> signedFields;
    std::map<std::string, std::string> fields;
    std::optional<std::string> upload;
    const std::string type = request.header("Content-Type").value_or("");
    // Multipart bodies are parsed strictly. A file part named upload is kept out of the signature,
    // and every other part is signed.
    if (type.find("multipart/form-data") != std::string::npos) {
        const auto parts = tvapp::test::parseMultipart(request.body, tvapp::test::multipartBoundaryOf(type),
                                                       tvapp::test::MultipartReading::Strict);
        // The error names photos.upload because no method field can be read from a body that
        // failed to parse.
        if (!parts) return renrenRestError(kRenrenBadPicture, "multipart body unreadable", "photos.upload");
        for (const auto& part : *parts) {
            if (part.name == "upload" && part.fileName) upload = part.content;
            else signedFields.emplace_back(part.name, part.content);
        }
    } else {
        // Form fields with non-text values are signed as empty text.
        for (const auto& [key, value] : *form) signedFields.emplace_back(key, value.isString() ? value.str() : "");
    }
    std::string sig;
    // Copies each field into the map, where a repeated name keeps its last value. Every sig entry
    // is dropped from the signed list so the signature never covers itself, and the last sig seen
    // is the one checked.
    for (auto it = signedFields.begin(); it != signedFields.end();) {
        fields[it->first] = it->second;
        if (it->first == "sig") {
            sig = it->second;
            it = signedFields.erase(it);
        } else {
            ++it;
        }
    }
    // operator[] inserts an empty entry for a missing field, so method, session_key and api_key
    // read as empty text instead of failing.
    const std::string method = fields["method"];
    if (method.empty()) return renrenRestError(kRenrenMissingMethod, "method missing", method);
    std::string secret;
    {
        // The secret is copied out under the lock, so the hash is computed without holding it.
        std::lock_guard<std::mutex> lock(mutex_);
        auto session = sessions_.find(fields["session_key"]);
        if (session == sessions_.end() || fields["api_key"] != kRenrenAppKey)
            return renrenRestError(kRenrenSessionError, "Session key invalid", method);
        secret = session->second.secret;
    }
    // An absent sig is refused outright rather than compared.
    if (sig.empty() || sig != signatureOf(signedFields, secret))
        return renrenRestError(kRenrenSignatureError, "Incorrect signature", method);
    return call(method, fields, upload);
}

TestResponse RenrenRoutes::call(const std::string& method, const std::map<std::string, std::string>& fields,
                                const std::optional<std::string>& upload) {
    // Missing fields read as empty text.
    auto field = [&](const char* name) {
        auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    };
    // Read-only methods answer fixed data before taking the lock. The methods below change
    // counters or posted_, so they run under it.
    if (method == "users.getLoggedInUser")
        return jsonReply(Value(Dictionary::of({{"uid", std::stoll(kRenrenUserId)}})));
    if (method == "users.getInfo") {
        const Value user(Dictionary::of({{"uid", std::stoll(kRenrenUserId)},
                                         {"name", "人人用户"},
                                         {"tinyurl", origin_ + "/pic/renren-user-tiny.png"},
                                         {"headurl", origin_ + "/pic/renren-user-head.png"}}));
        return jsonReply(Value(Array::of({user})));
    }
    if (method == "photos.getAlbums") {
        const Value album(Dictionary::of({{"aid", 1},
                                          {"uid", std::stoll(kRenrenUserId)},
                                          {"name", "手机相册"},
                                          {"size", 3},
                                          {"visible", 99},
                                          {"comment_count", 0},
                                          {"type", 5}}));
        return jsonReply(Value(Array::of({album})));
    }
    if (method == "friends.get") return jsonReply(Value(Array::of({Value(700000002LL), Value(700000003LL)})));
    if (method == "friends.getFriends") {
        const Value friendItem(Dictionary::of(
            {{"id", 700000002LL}, {"name", "人人好友"}, {"tinyurl", origin_ + "/pic/renren-friend.png"}}));
        return jsonReply(Value(Array::of({friendItem})));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (method == "photos.createAlbum") {
        if (field("name").empty()) return renrenRestError(kRenrenMissingName, "album name missing", method);
        posted_.push_back("photos.createAlbum: " + field("name"));
        return jsonReply(Value(Dictionary::of({{"aid", nextAlbum_++}})));
    }
    if (method == "status.set") {
        const std::string status = field("status");
        // Length is counted in UTF-16 units, so 140 Chinese characters pass and 141 fail. An empty
        // or over-long status gets result 0 in a normal reply, not an error_code body.
        if (status.empty() || platform::utf::utf16Length(status) > kRenrenStatusLimit)
            return jsonReply(Value(Dictionary::of({{"result", 0}, {"error_msg", "状态内容不合法"}})));
        posted_.push_back("status.set: " + status);
        return jsonReply(Value(Dictionary::of({{"result", 1}})));
    }
    if (method == "photos.upload") {
        // A missing or unrecognised upload is refused before nextPhoto_ advances, so a refused
        // upload uses up no photo id.
        if (!upload || !renrenIsPicture(*upload)) return renrenRestError(kRenrenBadPicture, "bad picture", method);
        const long long pid = nextPhoto_++;
        // The posted record holds the caption, which is empty when none was sent.
        posted_.push_back("photos.upload: " + field("caption"));
        return jsonReply(Value(Dictionary::of({{"pid", pid},
                                               {"aid", 1},
                                               {"uid", std::stoll(kRenrenUserId)},
                                               {"src", "/renren/photos/" + std::to_string(pid) + ".png"},
                                               {"caption", field("caption")}})));
    }
    // An unknown method gets the same code as a missing one.
    return renrenRestError(kRenrenMissingMethod, "unknown method", method);
}

// Returns a copy taken under the lock, so the caller can read it while later calls keep posting.
std::vector<std::string> RenrenRoutes::posted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return posted_;
}

std::vector<std::string> RenrenRoutes::issuedSecrets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return secrets_;
}

}  // namespace tools::fixture
