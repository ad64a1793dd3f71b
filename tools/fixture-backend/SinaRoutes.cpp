/*
 * Answers the microblog service's paths below kPrefix. An OAuth consent page offers allow and deny
 * links that redirect with a one-use code or an error. A token endpoint trades a code or a
 * password for a bearer token, and every /2/ read and write checks that token first. Codes, tokens
 * and already-posted texts are kept in maps and a set guarded by mutex_, and one counter numbers
 * both codes and tokens. Statuses, comments and people come from data_; the expire control marks
 * every issued token expired, and short_url/shorten.json needs no token.
 */
#include "tools/fixture-backend/SinaRoutes.h"

#include <functional>

#include "tools/fixture-backend/Replies.h"

namespace tools::fixture {

using platform::Array;
using platform::Dictionary;
using platform::DictRef;
using platform::Value;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

namespace {

constexpr int kSinaBadRequest = 400;
constexpr int kSinaInvalidRequest = 21323;
constexpr int kSinaInvalidClient = 21324;
constexpr int kSinaInvalidGrant = 21325;
constexpr int kSinaExpiredToken = 21327;
constexpr int kSinaInvalidToken = 21332;
constexpr int kSinaRepeatContent = 20019;
constexpr int kSinaNoSuchStatus = 20101;
constexpr int kSinaParamError = 10008;

TestResponse sinaError(const std::string& path, const std::string& error, int code) {
    // Every service error is a 400 JSON body carrying the error text, a numeric code and the
    // requested path.
    return jsonReply(Value(Dictionary::of({{"error", error}, {"error_code", code}, {"request", path}})),
                     kSinaBadRequest);
}

std::string sinaField(const DictRef& fields, const char* name) { return fields->get(name).str(); }

// The address with the pairs added to its query.
std::string sinaWithQuery(const std::string& address, const std::string& pairs) {
    return address + (address.find('?') == std::string::npos ? "?" : "&") + pairs;
}

}  // namespace

std::optional<TestResponse> SinaRoutes::answer(const std::string& path, const TestRequest& request,
                                               const DictRef& query, const DictRef& form) {
    if (path == "/oauth2/authorize" && request.method == "GET") return consentPage(query);
    if (path == "/oauth2/authorize/consent") return consent(request.method == "POST" ? form : query);
    if (path == "/oauth2/access_token" && request.method == "POST") return accessToken(form);
    // Any POST under /2/ goes to write() and any GET goes to read(); other methods under /2/ fall
    // through to none.
    if (path.rfind("/2/", 0) == 0 && request.method == "POST") return write(path, request, form);
    if (path.rfind("/2/", 0) == 0 && request.method == "GET") return read(path, query);
    if (path == "/short_url/shorten.json") {
        const std::string longURL = sinaField(query, "url_long");
        if (longURL.empty()) return sinaError(std::string(kPrefix) + path, "url_long is empty", kSinaParamError);
        // The short address comes from std::hash of the long one, reduced below 100000000. Within
        // one process the same long URL therefore always shortens to the same address.
        const std::string shortURL = "http://t.cn/" + std::to_string(std::hash<std::string>{}(longURL) % 100000000);
        const Value url(
            Dictionary::of({{"url_short", shortURL}, {"url_long", longURL}, {"type", 0}, {"result", true}}));
        return jsonReply(Value(Dictionary::of({{"urls", Value(Array::make(std::vector<Value>{url}))}})));
    }
    return std::nullopt;
}

TestResponse SinaRoutes::control(const std::string& command) {
    // Only tokens issued so far are marked; tokens issued later start unexpired.
    if (command != "expire") return TestResponse::text("unknown sina control path", 404);
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [token, issued] : tokens_) issued.expired = true;
    return statusReply(1, "expired");
}

TestResponse SinaRoutes::consentPage(const DictRef& query) const {
    const std::string clientId = sinaField(query, "client_id");
    const std::string redirectURI = sinaField(query, "redirect_uri");
    // The page appears only for the fixture's app key, a non-empty redirect_uri and
    // response_type=code. Anything else gets an HTML 400.
    if (clientId != kSinaAppKey || redirectURI.empty() || sinaField(query, "response_type") != "code")
        return TestResponse::text("<html><head><title>错误</title></head><body><p>invalid_client</p></body></html>",
                                  400, "text/html; charset=utf-8");
    // Both links carry the same client, redirect and state, and only decision differs. The whole
    // href is markup-escaped so its & separators stay intact inside the attribute.
    const std::string pairs = "client_id=" + unreservedEscape(clientId) +
                              "&redirect_uri=" + unreservedEscape(redirectURI) +
                              "&state=" + unreservedEscape(sinaField(query, "state"));
    const std::string consent = std::string(kPrefix) + "/oauth2/authorize/consent?";
    TestResponse page = TestResponse::text(
        "<html><head><meta charset=\"utf-8\"><title>新浪微博 - 应用授权</title></head><body>"
        "<h3>授权应用访问你的新浪微博帐号</h3>"
        "<p>授权后，应用将可以读取你关注的微博，并以你的名义发布微博和评论。</p>"
        "<p><a href=\"" +
            tvapp::test::markupEscape(consent + "decision=allow&" + pairs) +
            "\">授权</a></p>"
            "<p><a href=\"" +
            tvapp::test::markupEscape(consent + "decision=deny&" + pairs) + "\">取消</a></p></body></html>",
        200, "text/html; charset=utf-8");
    page.header("Cache-Control", "no-store");
    return page;
}

TestResponse SinaRoutes::consent(const DictRef& fields) {
    const std::string redirectURI = sinaField(fields, "redirect_uri");
    // The client and redirect are checked again because this step can be reached directly by GET
    // or by POST.
    if (sinaField(fields, "client_id") != kSinaAppKey || redirectURI.empty())
        return TestResponse::text("invalid_client", 400);
    const std::string state = "state=" + unreservedEscape(sinaField(fields, "state"));
    std::string location;
    // Only decision=allow issues a code; any other or missing decision redirects with
    // access_denied. The state goes back escaped in both cases, and is empty when none was sent.
    if (sinaField(fields, "decision") == "allow") {
        std::lock_guard<std::mutex> lock(mutex_);
        // issued_ is shared with issueToken, so codes and tokens draw from one sequence: code
        // number 1 may be followed by token number 2.
        const std::string code = "c" + std::to_string(++issued_) + "5d1e0b9a7f";
        codes_[code] = IssuedCode{kSinaAppKey, redirectURI, false};
        location = sinaWithQuery(redirectURI, "code=" + code + "&" + state);
    } else {
        location = sinaWithQuery(redirectURI, "error=access_denied&error_code=21330&" + state);
    }
    TestResponse reply = TestResponse::text("", 302, "text/html");
    reply.header("Location", location);
    reply.header("Cache-Control", "no-store");
    return reply;
}

std::string SinaRoutes::issueToken(const std::string& uid) {
    // Callers must hold mutex_, since issued_ and tokens_ are changed here without locking.
    std::string token = "2.00Tv" + std::to_string(++issued_) + "a9c4e07b3f61d52";
    tokens_[token] = IssuedToken{uid, false};
    return token;
}

TestResponse SinaRoutes::accessToken(const DictRef& form) {
    const std::string path = "/oauth2/access_token";
    if (sinaField(form, "client_id") != kSinaAppKey || sinaField(form, "client_secret") != kSinaAppSecret)
        return sinaError(path, "invalid_client", kSinaInvalidClient);
    const std::string grant = sinaField(form, "grant_type");
    std::lock_guard<std::mutex> lock(mutex_);
    std::string uid;
    if (grant == "authorization_code") {
        auto it = codes_.find(sinaField(form, "code"));
        // A code works once, and only with the redirect_uri it was issued for. A second exchange
        // of the same code gets invalid_grant.
        if (it == codes_.end() || it->second.used || it->second.redirectURI != sinaField(form, "redirect_uri"))
            return sinaError(path, "invalid_grant", kSinaInvalidGrant);
        it->second.used = true;
        uid = kSinaUserId;
    } else if (grant == "password") {
        if (sinaField(form, "username") != kSinaUserName || sinaField(form, "password") != kSinaPassword)
            return sinaError(path, "invalid_grant", kSinaInvalidGrant);
        uid = kSinaUserId;
    } else {
        return sinaError(path, "unsupported_grant_type", kSinaInvalidRequest);
    }
    // issueToken runs under the lock taken above. expires_in is a number, and remind_in is the
    // same lifetime as a string.
    return jsonReply(Value(Dictionary::of({{"access_token", issueToken(uid)},
                                           {"remind_in", std::to_string(kSinaTokenLifetime)},
                                           {"expires_in", kSinaTokenLifetime},
                                           {"uid", uid}})));
}

std::optional<TestResponse> SinaRoutes::refuseToken(const std::string& path, const Value& token) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = tokens_.find(token.str());
    // A token that is not a string is refused whatever its text matches.
    if (!token.isString() || it == tokens_.end()) return sinaError(path, "invalid_access_token", kSinaInvalidToken);
    if (it->second.expired) return sinaError(path, "expired_token", kSinaExpiredToken);
    return std::nullopt;
}

TestResponse SinaRoutes::write(const std::string& path, const TestRequest& request, const DictRef& form) {
    const std::string fullPath = std::string(kPrefix) + path;
    // refuseToken takes mutex_ itself and releases it before returning. The lock below is taken
    // only afterwards, because a std::mutex cannot be locked twice by one thread.
    if (auto refused = refuseToken(fullPath, form->get("access_token"))) return *refused;
    if (form->has("source")) {
        const auto& entries = form->entries();
        // When source is present, the body's first two fields must be source and then
        // access_token, in that order.
        if (entries.size() < 2 || entries[0].key != "source" || entries[1].key != "access_token")
            return sinaError(fullPath, "fields out of order", kSinaParamError);
    }
    const bool comment = path == "/2/comments/create.json";
    const std::string text = sinaField(form, comment ? "comment" : "status");
    Value target;
    // Reposts and comments need an existing target status, and update.json takes none. Any other
    // /2/ POST gets a 404 once its token has passed.
    if (path == "/2/statuses/repost.json" || comment) {
        target = data_.status(sinaField(form, "id"));
        if (!target.isDictionary()) return sinaError(fullPath, "target weibo does not exist!", kSinaNoSuchStatus);
    } else if (path == "/2/statuses/upload.json") {
        if (sinaField(form, "pic").rfind("<file", 0) != 0 ||
            request.header("Content-Type").value_or("").find("multipart/") == std::string::npos)
            return sinaError(fullPath, "pic is required", kSinaParamError);
    } else if (path != "/2/statuses/update.json") {
        return TestResponse::text("not found", 404);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // One set holds every accepted text. Statuses are keyed by text alone across update, repost
    // and upload. Comments are keyed by target id and text, so the same comment on two statuses is
    // accepted, while a second identical status is refused.
    const std::string key = (comment ? "comment " + sinaField(form, "id") + " " : "status ") + text;
    if (!texts_.insert(key).second) return sinaError(fullPath, "repeat content!", kSinaRepeatContent);
    // nextId_ advances under the lock, so each created item gets its own id. The author is the
    // person behind the posting token.
    const unsigned long long id = nextId_++;
    DictRef created = Dictionary::of({{"id", Value(id)},
                                      {"idstr", std::to_string(id)},
                                      {"text", text},
                                      {"created_at", MicroblogFixtures::providerDate(-60)},
                                      {"source", "<a href=\"http://weibo.com/\" rel=\"nofollow\">新浪微博</a>"},
                                      {"user", data_.person(tokens_[form->get("access_token").str()].uid)}});
    // A comment embeds its target as "status". A repost embeds it as "retweeted_status", which an
    // update or upload never has because target stays empty.
    if (comment) {
        created->set("status", target);
    } else {
        created->set("mid", std::to_string(id));
        created->set("reposts_count", 0);
        created->set("comments_count", 0);
        if (target.present()) created->set("retweeted_status", target);
    }
    return jsonReply(Value(created));
}

std::optional<TestResponse> SinaRoutes::read(const std::string& path, const DictRef& query) {
    const std::string fullPath = std::string(kPrefix) + path;
    if (auto refused = refuseToken(fullPath, query->get("access_token"))) return *refused;
    if (path == "/2/statuses/home_timeline.json") {
        // The timeline pages from max_id. When there are more statuses than one page holds,
        // next_cursor is the id of the page's last status; otherwise it is 0.
        const auto all = data_.statuses(std::nullopt, MicroblogFixtures::textOf(query, "max_id"));
        const bool more = all.size() > static_cast<size_t>(kPageSize);
        const Value next = more ? all[kPageSize - 1]["id"] : Value(0);
        return jsonReply(
            Value(Dictionary::of({{"statuses", MicroblogFixtures::page(all, kPageSize)}, {"next_cursor", next}})));
    }
    if (path == "/2/statuses/user_timeline.json") {
        const auto all = data_.statuses(sinaField(query, "uid"), std::nullopt);
        return jsonReply(Value(Dictionary::of({{"statuses", MicroblogFixtures::page(all, kPageSize)}})));
    }
    if (path == "/2/comments/show.json") {
        const auto all = data_.comments(sinaField(query, "id"), std::nullopt);
        // total_number counts every comment of the status, not only those on the page.
        return jsonReply(Value(Dictionary::of(
            {{"comments", MicroblogFixtures::page(all, kPageSize)}, {"total_number", static_cast<int>(all.size())}})));
    }
    if (path == "/2/statuses/show.json") {
        Value status = data_.status(sinaField(query, "id"));
        if (!status.isDictionary()) return sinaError(fullPath, "target weibo does not exist!", kSinaNoSuchStatus);
        return jsonReply(status);
    }
    // An unknown GET path under /2/ with a valid token answers none.
    return std::nullopt;
}

}  // namespace tools::fixture
