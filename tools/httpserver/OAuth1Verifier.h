#pragma once
// Checks OAuth 1.0 signed requests (RFC 5849) for the loopback peers: the protocol parameters
// of the "Authorization" header (or, without one, of the query: section 3.5.3), the query and
// a form body are normalised and signed with HMAC-SHA1 (OpenSSL), and the result is compared
// with the request's signature. A request
// whose signature does not match, whose nonce was seen before, or whose timestamp is too far
// from now does not verify; guard() answers it with 401.
//
// Its own code throughout (no use of the system's OAuth classes), so a fault on one side
// cannot hide the same fault on the other. The rules are the RFC's and nothing else: the query
// is signed for every method, "+" in a form is a blank, an item splits at its first "=", pairs
// sort by encoded name, then encoded value, the host is lower-cased and a default port dropped,
// and only an application/x-www-form-urlencoded body is signed.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/httpserver/HttpTestServer.h"

namespace tvapp::test {

class OAuth1Verifier {
public:
    struct Options {
        // Consumer keys and token keys with their secrets.
        std::map<std::string, std::string> consumers;
        std::map<std::string, std::string> tokens;
        // "http" or "https": the scheme of the base string URI.
        std::string scheme = "http";
        // How far a timestamp may lie from now, in seconds.
        long long maxClockSkewSeconds = 300;
        // A client that signs in the query may repeat its form body there: the body is then not
        // signed a second time, and each of its pairs must be one the query holds.
        bool formRepeatedInQuery = false;
        // Seconds since 1970; the real clock when empty.
        std::function<long long()> now;
    };
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    explicit OAuth1Verifier(Options options);

    // Adds (or replaces) a token the peer has handed out since it started.
    void addToken(std::string key, std::string secret);

    // Empty when the request verifies (its nonce is then used up); else the reason.
    std::optional<std::string> verify(const TestRequest& request);
    // A handler answering 401 with the reason for requests that do not verify, and handing the
    // others to `inner`. The verifier must outlive the server that runs the handler.
    HttpTestServer::Handler guard(HttpTestServer::Handler inner);

    // The signature base string of RFC 5849 section 3.4.1 for decoded parameters.
    static std::string baseString(std::string_view method, std::string_view baseUri, const Pairs& parameters);
    // The decoded protocol parameters of the request's "Authorization" header (empty when it has
    // none or it does not parse), for peers that act on them once the request verified.
    static std::map<std::string, std::string> protocolParameters(const TestRequest& request);
    // The decoded pairs of a form body or query ("+" is a blank); none on a bad escape.
    static std::optional<Pairs> formPairs(std::string_view text);
    // RFC 3986 percent-encoding: everything but ALPHA, DIGIT, "-", ".", "_", "~".
    static std::string encode(std::string_view text);

private:
    std::optional<std::string> checkFreshness(const std::map<std::string, std::string>& oauth);
    std::string baseUri(const TestRequest& request) const;

    Options options_;
    std::mutex mutex_;  // guards usedNonces_ and options_.tokens
    std::set<std::string> usedNonces_;
};

}  // namespace tvapp::test
