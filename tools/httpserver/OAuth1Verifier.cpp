/*
 * Checks the OAuth 1.0 HMAC-SHA1 signatures of test requests and wraps handlers so that failing
 * requests get 401. verify takes the protocol parameters from the Authorization header, or from
 * the query when there is no header, and gathers the pairs that are signed. It recomputes the
 * signature through baseString, baseUri and hmacSha1Base64 and compares it with the request's.
 * Only after a match does checkFreshness test the timestamp and record the nonce. The local
 * parsers decode query, form and header text into ordered pairs that keep duplicates. mutex_
 * guards both the token map, which addToken may change while requests verify, and the set of used
 * nonces.
 */
#include "tools/httpserver/OAuth1Verifier.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>
#include <ctime>

namespace tvapp::test {

namespace {

using Pairs = OAuth1Verifier::Pairs;

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && lowerAscii(text.substr(0, prefix.size())) == lowerAscii(prefix);
}

// Returns the value of one hex digit in either case, or -1 for anything else so that callers can
// reject the escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding ("+" a space in form texts); empty on a malformed escape.
std::optional<std::string> decode(std::string_view text, bool plusIsSpace) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && plusIsSpace) {
            out += ' ';
        } else if (c != '%') {
            out += c;
        } else {
            // A "%" needs two more characters. Text such as "%4" at the end, or "%G1", fails as a
            // whole instead of passing through unchanged.
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        }
    }
    return out;
}

// "a=1&b=2" as decoded pairs (application/x-www-form-urlencoded); false on a bad escape.
bool parseForm(std::string_view text, Pairs& out) {
    size_t start = 0;
    while (start < text.size()) {
        // Items split at "&", and empty items such as the one in "a=1&&b=2" are skipped. An item
        // without "=" gets an empty value, and "a=b=c" gives (a, "b=c").
        const size_t end = std::min(text.find('&', start), text.size());
        const std::string_view item = text.substr(start, end - start);
        start = end + 1;
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        auto name = decode(item.substr(0, eq), true);
        auto value = decode(eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1), true);
        if (!name || !value) return false;
        // Duplicates and their order are kept, since both take part in the signature.
        out.emplace_back(std::move(*name), std::move(*value));
    }
    return true;
}

// The parameters of an "OAuth" Authorization header (realm included); empty when malformed.
std::optional<Pairs> parseAuthorization(std::string_view header) {
    if (!startsWithNoCase(header, "OAuth ")) return std::nullopt;
    Pairs out;
    // 6 is the length of "OAuth ", which was matched without case.
    size_t i = 6;
    while (i < header.size()) {
        while (i < header.size() && (header[i] == ' ' || header[i] == ',')) ++i;
        if (i >= header.size()) break;
        const size_t eq = header.find('=', i);
        // Each item must be written name="value", and the value ends at the next quote.
        if (eq == std::string_view::npos || eq + 1 >= header.size() || header[eq + 1] != '"') return std::nullopt;
        const size_t close = header.find('"', eq + 2);
        if (close == std::string_view::npos) return std::nullopt;
        // Header text is percent-decoded without turning "+" into a blank. For example, realm="x",
        // oauth_nonce="a%20b" gives (realm, x) and (oauth_nonce, "a b").
        auto name = decode(header.substr(i, eq - i), false);
        auto value = decode(header.substr(eq + 2, close - eq - 2), false);
        if (!name || !value) return std::nullopt;
        out.emplace_back(std::move(*name), std::move(*value));
        i = close + 1;
    }
    // A header holding only "OAuth " gives an empty list, which verify later reports as a missing
    // parameter.
    return out;
}

std::string hmacSha1Base64(const std::string& key, const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), digest, &length);
    // SHA-1 gives 20 bytes, which make 4*((20+2)/3) = 28 Base64 characters. One more byte holds
    // the NUL that EVP_EncodeBlock writes, and resize then drops it.
    std::string out(4 * ((length + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), digest, static_cast<int>(length));
    out.resize(static_cast<size_t>(n));
    return out;
}

// Lengths are compared first. CRYPTO_memcmp then takes the same time wherever the first difference
// lies.
bool equalInConstantTime(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<long long> parseSeconds(const std::string& text) {
    // Only digits are allowed, at most 18 of them, so std::stoll cannot overflow. A text such as
    // "-5" or "" counts as malformed.
    if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), ::isdigit)) return std::nullopt;
    return std::stoll(text);
}

}  // namespace

OAuth1Verifier::OAuth1Verifier(Options options) : options_(std::move(options)) {
    // Without an injected clock, time(nullptr) supplies the seconds since 1970.
    if (!options_.now) options_.now = [] { return static_cast<long long>(std::time(nullptr)); };
}

std::optional<OAuth1Verifier::Pairs> OAuth1Verifier::formPairs(std::string_view text) {
    Pairs pairs;
    if (!parseForm(text, pairs)) return std::nullopt;
    return pairs;
}

std::string OAuth1Verifier::encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // A blank becomes "%20" and "=" becomes "%3D". The hex digits are upper case.
        if (std::isalnum(b) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

std::string OAuth1Verifier::baseString(std::string_view method, std::string_view baseUri, const Pairs& parameters) {
    Pairs encoded;
    for (const auto& [name, value] : parameters) encoded.emplace_back(encode(name), encode(value));
    // Sorts the encoded pairs by name, then by value, byte by byte, so (b,2),(a,1) joins to
    // "a=1&b=2".
    std::sort(encoded.begin(), encoded.end());
    std::string joined;
    for (const auto& [name, value] : encoded) {
        if (!joined.empty()) joined += '&';
        joined.append(name).append("=").append(value);
    }
    std::string upperMethod(method);
    for (char& c : upperMethod) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The joined pairs are encoded a second time, so "a=1&b=2" enters the base string as
    // "a%3D1%26b%3D2". The method is upper-cased, so "post" becomes POST.
    return upperMethod + "&" + encode(baseUri) + "&" + encode(joined);
}

std::string OAuth1Verifier::baseUri(const TestRequest& request) const {
    std::string scheme = options_.scheme;
    std::string authority = request.header("Host").value_or("");
    if (const size_t sep = request.target.find("://"); sep != std::string::npos) {
        scheme = request.target.substr(0, sep);
        const size_t slash = request.target.find('/', sep + 3);
        authority = request.target.substr(sep + 3, slash == std::string::npos ? std::string::npos : slash - sep - 3);
    }
    scheme = lowerAscii(scheme);
    authority = lowerAscii(authority);
    const std::string defaultPort = scheme == "https" ? ":443" : ":80";
    // Drops ":443" for https and ":80" for any other scheme, so "example.com:80" becomes
    // "example.com". The size test stops a bare port from being cut to nothing.
    if (authority.size() > defaultPort.size() && authority.ends_with(defaultPort))
        authority.resize(authority.size() - defaultPort.size());
    return scheme + "://" + authority + request.path();
}

std::optional<std::string> OAuth1Verifier::verify(const TestRequest& request) {
    const std::optional<std::string> header = request.header("Authorization");
    Pairs queryPairs;
    if (!parseForm(request.query(), queryPairs)) return "malformed query";
    // Query signing is chosen only when the request has no Authorization header at all and its
    // query carries oauth_signature. A header that is present but does not parse is reported as
    // missing.
    const bool inQuery = !header && std::any_of(queryPairs.begin(), queryPairs.end(),
                                                [](const auto& pair) { return pair.first == "oauth_signature"; });
    const std::optional<Pairs> auth = header ? parseAuthorization(*header) : std::nullopt;
    if (!auth && !inQuery) return "no OAuth Authorization header";
    std::map<std::string, std::string> oauth;
    Pairs signedPairs;
    // In header mode, the loop fills the protocol map and also the signed pairs, leaving out realm
    // and the signature. In query mode, it only fills the map from names starting with oauth_,
    // because the next loop signs the whole query.
    for (const auto& [name, value] : inQuery ? queryPairs : *auth) {
        if (inQuery && name.rfind("oauth_", 0) != 0) continue;
        // A repeated protocol parameter in the query is refused. In the header, the first value is
        // used for the checks while every copy is signed.
        if (!oauth.emplace(name, value).second && inQuery) return "protocol parameter " + name + " twice";
        if (!inQuery && name != "realm" && name != "oauth_signature") signedPairs.emplace_back(name, value);
    }
    for (const auto& pair : queryPairs)
        if (pair.first != "oauth_signature" || !inQuery) signedPairs.push_back(pair);
    if (startsWithNoCase(request.header("Content-Type").value_or(""), "application/x-www-form-urlencoded")) {
        Pairs formPairs;
        if (!parseForm(request.body, formPairs)) return "malformed form body";
        // With formRepeatedInQuery set in query mode, each decoded form pair must equal one of the
        // query pairs. Otherwise the form pairs are appended and signed.
        if (!inQuery || !options_.formRepeatedInQuery)
            signedPairs.insert(signedPairs.end(), formPairs.begin(), formPairs.end());
        else
            for (const auto& pair : formPairs)
                if (std::find(queryPairs.begin(), queryPairs.end(), pair) == queryPairs.end())
                    return "form parameter " + pair.first + " is not in the signed query";
    }

    // These are checked before the operator[] lookups below, so those lookups read entries that
    // already exist.
    for (const char* required :
         {"oauth_consumer_key", "oauth_signature_method", "oauth_signature", "oauth_timestamp", "oauth_nonce"})
        if (!oauth.count(required)) return std::string("missing ") + required;
    if (oauth["oauth_signature_method"] != "HMAC-SHA1") return "unsupported signature method";
    if (oauth.count("oauth_version") && oauth["oauth_version"] != "1.0") return "unsupported version";
    const auto consumer = options_.consumers.find(oauth["oauth_consumer_key"]);
    if (consumer == options_.consumers.end()) return "unknown consumer";
    // Without oauth_token the token secret stays empty, so for consumer secret "s" the key is
    // "s&".
    std::string tokenSecret;
    if (oauth.count("oauth_token")) {
        // The lock is needed because addToken may write the token map while this reads it.
        std::lock_guard lock(mutex_);
        const auto token = options_.tokens.find(oauth["oauth_token"]);
        if (token == options_.tokens.end()) return "unknown token";
        tokenSecret = token->second;
    }

    const std::string base = baseString(request.method, baseUri(request), signedPairs);
    const std::string expected = hmacSha1Base64(encode(consumer->second) + "&" + encode(tokenSecret), base);
    // Freshness runs only after the signature matches, so a request with a wrong signature never
    // uses up a nonce.
    if (!equalInConstantTime(expected, oauth["oauth_signature"])) return "signature does not match";
    return checkFreshness(oauth);
}

std::optional<std::string> OAuth1Verifier::checkFreshness(const std::map<std::string, std::string>& oauth) {
    const std::optional<long long> timestamp = parseSeconds(oauth.at("oauth_timestamp"));
    if (!timestamp) return "malformed timestamp";
    const long long now = options_.now();
    // The window is inclusive: with now at 1000 and a skew of 300, timestamps from 700 to 1300
    // pass.
    if (*timestamp < now - options_.maxClockSkewSeconds || *timestamp > now + options_.maxClockSkewSeconds)
        return "timestamp too old or too new";
    const auto token = oauth.find("oauth_token");
    // The key joins consumer, token (empty when absent), timestamp text and nonce with newlines.
    // The same nonce under another timestamp or token therefore counts as new.
    const std::string key = oauth.at("oauth_consumer_key") + '\n' + (token == oauth.end() ? "" : token->second) + '\n' +
                            oauth.at("oauth_timestamp") + '\n' + oauth.at("oauth_nonce");
    std::lock_guard lock(mutex_);
    // The check and the recording are one insert under the lock, so two concurrent requests with
    // the same nonce cannot both pass.
    if (!usedNonces_.insert(key).second) return "nonce used before";
    return std::nullopt;
}

std::map<std::string, std::string> OAuth1Verifier::protocolParameters(const TestRequest& request) {
    std::map<std::string, std::string> out;
    const std::optional<std::string> header = request.header("Authorization");
    if (const std::optional<Pairs> auth = header ? parseAuthorization(*header) : std::nullopt)
        for (const auto& [name, value] : *auth) out.emplace(name, value);
    return out;
}

void OAuth1Verifier::addToken(std::string key, std::string secret) {
    std::lock_guard lock(mutex_);
    options_.tokens[std::move(key)] = std::move(secret);
}

HttpTestServer::Handler OAuth1Verifier::guard(HttpTestServer::Handler inner) {
    // The lambda captures this, so every call uses the verifier by reference. The inner handler
    // runs only when verify returns empty.
    return [this, inner = std::move(inner)](const TestRequest& request) {
        if (std::optional<std::string> why = verify(request)) {
            // The reason goes back as plain text with status 401 and a WWW-Authenticate: OAuth
            // header.
            TestResponse r = TestResponse::text(*why, 401);
            r.header("WWW-Authenticate", "OAuth");
            return r;
        }
        return inner(request);
    };
}

}  // namespace tvapp::test
