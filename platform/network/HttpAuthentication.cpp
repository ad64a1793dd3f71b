/*
 * Parses WWW-Authenticate and Proxy-Authenticate values into challenges, adopts the strongest one
 * it can answer, and turns a user name and password into the header for the next request.
 * createFromResponse gathers the challenges of a 401 or 407 response and hands each candidate to
 * adopt(), which copies that scheme's parameters into the object. applyCredentials() builds a
 * Basic or Digest header from that state, or only stores NTLM credentials. noteResponse() then
 * judges the result: a further 401 or 407 marks the object rejected, unless it carries a stale
 * Digest challenge, which is adopted in place.
 */
#include "platform/network/HttpAuthentication.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cctype>
#include <cstdio>

#include "platform/foundation/Utf.h"
#include "platform/network/NetErrors.h"
#include "platform/network/Url.h"

namespace platform::net {

namespace {

// Visible ASCII other than the listed separators; a space, tab, control byte or any byte of 0x7f
// or above ends a token.
bool isTokenChar(char c) {
    auto b = static_cast<unsigned char>(c);
    return b > 0x20 && b < 0x7f && std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
}

// EVP_Digest fills d and sets n, and each byte becomes two lower-case hex digits, so a 16-byte MD5
// digest gives the 32 characters that Digest hashes are combined from.
std::string md5Hex(std::string_view s) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(s.data(), s.size(), d, &n, EVP_md5(), nullptr);
    std::string out;
    char hex[3];
    for (unsigned i = 0; i < n; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", d[i]);
        out += hex;
    }
    return out;
}

std::string base64(std::string_view s) {
    // EVP_EncodeBlock writes four characters for each started group of three bytes, plus a
    // terminating NUL, which the resize then drops. Example: a 5-byte input gets a 9-byte buffer
    // and comes out as 8 characters.
    std::string out(4 * ((s.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        // A backslash goes before each quote or backslash, so a"b is sent as "a\"b".
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The CONNECT request-target for the URL's tunnel, as the read stream's library writes it:
// the host as written (an IPv6 literal in brackets) and the port, 443 when the URL has none.
std::string tunnelTarget(const Url& url) {
    return authorityHost(url.encodedHost().value_or("")) + ":" + std::to_string(url.port().value_or(443));
}

}  // namespace

std::optional<std::string> HttpAuthentication::Challenge::param(std::string_view name) const {
    for (const auto& [k, v] : params)
        if (k == name) return v;
    return std::nullopt;
}

std::vector<HttpAuthentication::Challenge> HttpAuthentication::parseChallenges(std::string_view v) {
    std::vector<Challenge> out;
    size_t i = 0;
    auto skipSpace = [&] {
        while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
    };
    auto token = [&] {
        size_t s = i;
        while (i < v.size() && isTokenChar(v[i])) ++i;
        return std::string(v.substr(s, i - s));
    };
    // Each pass reads one item. A comma is skipped, a token followed by '=' becomes a parameter of
    // the last challenge, and any other token starts a new challenge. Example: Basic realm="x",
    // Digest nonce="n" gives two challenges.
    while (i < v.size()) {
        skipSpace();
        if (i < v.size() && v[i] == ',') {
            ++i;
            continue;
        }
        size_t start = i;
        std::string t = token();
        if (t.empty()) {
            // A character that cannot start a token, such as a quote or a slash, is dropped one at
            // a time, so the loop always advances.
            ++i;  // stray character
            continue;
        }
        skipSpace();
        // A name=value that comes before any scheme has no challenge to join, so it falls through
        // and becomes a challenge named after it.
        if (i < v.size() && v[i] == '=' && !out.empty()) {
            // A parameter of the current challenge.
            ++i;
            skipSpace();
            std::string value;
            // Inside quotes a backslash keeps the next character as it is. The closing quote is
            // stepped over, and a quote that is never closed takes the rest of the value.
            if (i < v.size() && v[i] == '"') {
                ++i;
                while (i < v.size() && v[i] != '"') {
                    if (v[i] == '\\' && i + 1 < v.size()) ++i;
                    value += v[i++];
                }
                ++i;
            } else {
                value = token();
                // token68 padding ("abc==")
                while (i < v.size() && v[i] == '=') value += v[i++];
            }
            out.back().params.emplace_back(utf::asciiLower(t), value);
            continue;
        }
        (void)start;
        Challenge c;
        c.scheme = t;
        out.push_back(c);
    }
    return out;
}

bool HttpAuthentication::adopt(const Challenge& c) {
    std::string s = utf::asciiLower(c.scheme);
    // Digest is adopted only when it has a nonce and its algorithm is MD5 or MD5-sess; MD5 is
    // assumed when none is named.
    if (s == "digest") {
        auto nonce = c.param("nonce");
        if (!nonce) return false;
        std::string alg = utf::asciiLower(c.param("algorithm").value_or("MD5"));
        if (alg != "md5" && alg != "md5-sess") return false;
        auto qop = c.param("qop");
        bool auth = false;
        // The qop list is split at commas and each item is trimmed. Example: "auth-int, auth"
        // gives auth, while "auth-int" alone rejects the challenge. With no qop at all, the answer
        // is built without nc and cnonce.
        if (qop) {
            std::string q = utf::asciiLower(*qop);
            size_t p = 0;
            while (p <= q.size()) {
                size_t e = q.find(',', p);
                std::string item = q.substr(p, e == std::string::npos ? std::string::npos : e - p);
                while (!item.empty() && item.front() == ' ') item.erase(0, 1);
                while (!item.empty() && item.back() == ' ') item.pop_back();
                if (item == "auth") auth = true;
                if (e == std::string::npos) break;
                p = e + 1;
            }
            if (!auth) return false;  // only "auth-int" offered
        }
        // This replaces whatever an earlier challenge left. The nonce count starts again, so the
        // first answer under this nonce sends nc 00000001.
        scheme_ = "Digest";
        nonce_ = *nonce;
        opaque_ = c.param("opaque").value_or("");
        algorithm_ = alg == "md5-sess" ? "MD5-sess" : "MD5";
        qopAuth_ = auth;
        realm_ = c.param("realm");
        nonceCount_ = 0;
        return true;
    }
    if (s == "ntlm") {
        // The first leg's challenge is bare; later legs are the stream's own business.
        scheme_ = "NTLM";
        return true;
    }
    if (s == "basic") {
        scheme_ = "Basic";
        realm_ = c.param("realm");
        return true;
    }
    return false;
}

HttpAuthenticationRef HttpAuthentication::createFromResponse(const HttpMessage& response) {
    bool proxy = response.statusCode() == 407;
    if (response.statusCode() != 401 && !proxy) return nullptr;
    std::vector<Challenge> all;
    for (const auto& value : response.rawHeaderValues(proxy ? "Proxy-Authenticate" : "WWW-Authenticate"))
        for (auto& c : parseChallenges(value)) all.push_back(std::move(c));
    // Schemes are tried strongest first, and within one scheme in header order. Each candidate
    // gets a fresh object, so a Digest challenge without a nonce leaves nothing behind and the
    // next challenge is tried.
    for (const char* wanted : {"digest", "ntlm", "basic"}) {
        for (const auto& c : all) {
            if (utf::asciiLower(c.scheme) != wanted) continue;
            auto a = HttpAuthenticationRef(new HttpAuthentication());
            a->proxy_ = proxy;
            if (a->adopt(c)) return a;
        }
    }
    return nullptr;
}

bool HttpAuthentication::isValid(ErrorRef* error) const {
    if (!rejected_) return true;
    if (error) *error = Error::make(kNetworkErrorDomain, kHttpAuthenticationBadPassword);
    return false;
}

void HttpAuthentication::noteResponse(const HttpMessage& response) {
    // Only a response to a request that carried these credentials counts, and only when it has the
    // status that asked for them; anything else leaves the state as it is.
    if (!applied_) return;
    int expected = proxy_ ? 407 : 401;
    if (response.statusCode() != expected) return;
    // stale=true means the nonce expired, not that the password is wrong. Adopting that challenge
    // swaps in the new nonce and keeps the object valid. Any other repeat challenge rejects it,
    // and isValid() reports a bad password from then on.
    if (scheme_ == "Digest") {
        for (const auto& value : response.rawHeaderValues(proxy_ ? "Proxy-Authenticate" : "WWW-Authenticate"))
            for (const auto& c : parseChallenges(value))
                if (utf::asciiLower(c.scheme) == "digest" && utf::asciiLower(c.param("stale").value_or("")) == "true" &&
                    adopt(c))
                    return;
    }
    rejected_ = true;
}

bool HttpAuthentication::applyCredentials(HttpMessage& request, const std::string& user, const Secret& password,
                                          const std::string& domain) {
    if (!isNtlm()) return applyCredentials(request, user, password);
    if (!request.url() || user.empty()) return false;
    // These are kept for the read stream, which answers the NTLM legs itself. applied_ lets the
    // next challenge reject them.
    ntlmUser_ = user;
    ntlmDomain_ = domain;
    ntlmPassword_ = password;
    applied_ = true;
    return true;
}

HttpAuthentication::DigestTarget HttpAuthentication::digestTarget(const HttpMessage& request) const {
    const Url& url = *request.url();
    // Through a proxy an https request travels inside a CONNECT tunnel, and the 407 answers that
    // CONNECT, so the digest covers "CONNECT host:port" and not the request's path.
    if (proxy_ && url.schemeLower() == "https") return {"CONNECT", tunnelTarget(url)};
    return {request.method(), url.pathAndQuery()};
}

bool HttpAuthentication::applyCredentials(HttpMessage& request, const std::string& user, const Secret& password) {
    if (!request.url() || user.empty() || isNtlm()) return false;
    std::string value;
    if (scheme_ == "Basic") {
        value = "Basic " + base64(user + ":" + password.reveal());
    } else {
        const auto [method, uri] = digestTarget(request);
        std::string realm = realm_.value_or("");
        unsigned char rnd[8];
        // Eight random bytes give a 16-hex-digit client nonce. nc counts the answers sent under
        // this nonce in eight hex digits, so the third apply sends 00000003.
        RAND_bytes(rnd, sizeof rnd);
        char cnonce[17];
        for (size_t i = 0; i < sizeof rnd; ++i) std::snprintf(cnonce + 2 * i, 3, "%02x", rnd[i]);
        char nc[9];
        std::snprintf(nc, sizeof nc, "%08x", ++nonceCount_);
        // HA1 hashes user:realm:password, and MD5-sess hashes it again with both nonces. HA2
        // hashes method:uri. With qop auth, the response also mixes in nc, cnonce and the word
        // auth.
        std::string ha1 = md5Hex(user + ":" + realm + ":" + password.reveal());
        if (algorithm_ == "MD5-sess") ha1 = md5Hex(ha1 + ":" + nonce_ + ":" + cnonce);
        std::string ha2 = md5Hex(method + ":" + uri);
        std::string response = qopAuth_ ? md5Hex(ha1 + ":" + nonce_ + ":" + nc + ":" + cnonce + ":auth:" + ha2)
                                        : md5Hex(ha1 + ":" + nonce_ + ":" + ha2);
        value = "Digest username=" + quoted(user) + ", realm=" + quoted(realm) + ", nonce=" + quoted(nonce_) +
                ", uri=" + quoted(uri) + ", response=" + quoted(response);
        // algorithm is named only for MD5-sess, opaque is sent back only when the server gave one,
        // and qop, nc and cnonce appear only when they went into the hash.
        if (algorithm_ != "MD5") value += ", algorithm=" + algorithm_;
        if (!opaque_.empty()) value += ", opaque=" + quoted(opaque_);
        if (qopAuth_) value += ", qop=auth, nc=" + std::string(nc) + ", cnonce=" + quoted(cnonce);
    }
    request.setHeaderField(proxy_ ? "Proxy-Authorization" : "Authorization", value);
    applied_ = true;
    return true;
}

std::string HttpAuthentication::description() const {
    return "<CFHTTPAuthentication " + scheme_ + " realm=" + realm_.value_or("(none)") + ">";
}

}  // namespace platform::net
