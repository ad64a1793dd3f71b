/*
 * Runs a three-legged OAuth 1.0 exchange and a share endpoint on the loopback peer: requestToken()
 * mints a token pair and a verifier, authorize() redirects with them, accessToken() swaps a
 * matching verifier for an access token, and share() records verified XML shares. One
 * OAuth1Verifier learns each token secret as it is issued, so later legs signed with it verify.
 * One lock guards the verifiers, expected callback, share reply and the records of shares,
 * refusals and access-leg header fields.
 */
#include "tests/support/providers/LinkedInTestProvider.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/XmlReader.h"
#include "tests/support/providers/PeerFormFields.h"

namespace tvapp::test {

namespace {

OAuth1Verifier::Options linkedInVerifierOptions(const std::string& key, const std::string& secret) {
    OAuth1Verifier::Options o;
    o.consumers = {{key, secret}};
    // Timestamps are checked against the platform clock.
    o.now = [] { return static_cast<long long>(platform::Clock::now()); };
    return o;
}

// The field names of an "OAuth ..." header in the order sent.
std::vector<std::string> linkedInHeaderFieldNames(std::string header) {
    // Strips the "OAuth " prefix, then per field skips spaces and commas, takes the text up to '='
    // as the name and jumps to the next comma: OAuth a="1", b="2" yields a and b.
    std::vector<std::string> names;
    if (header.rfind("OAuth ", 0) == 0) header.erase(0, 6);
    size_t at = 0;
    while (at < header.size()) {
        while (at < header.size() && (header[at] == ' ' || header[at] == ',')) ++at;
        const size_t equals = header.find('=', at);
        if (equals == std::string::npos) break;
        names.push_back(header.substr(at, equals - at));
        at = header.find(',', equals);
        if (at == std::string::npos) break;
    }
    return names;
}

// The text of each element of a share (the last one of a name wins).
class LinkedInShareReader final : public platform::XmlReaderDelegate {
public:
    // Clearing on each start means a repeated element keeps only its last occurrence's text.
    void didStartElement(const std::string& name, const platform::DictRef&) override {
        current_ = name;
        elements[name].clear();
    }
    void foundCharacters(std::string_view text) override {
        // Text is kept only while an element is open; after any end tag current_ stays empty until
        // the next start, so text following a nested element is not added to its parent.
        if (!current_.empty()) elements[current_] += text;
    }
    void didEndElement(const std::string&) override { current_.clear(); }
    std::map<std::string, std::string> elements;

private:
    std::string current_;
};

}  // namespace

// verifier_ is declared after consumerKey_ and consumerSecret_, so both are set when its options
// are built.
LinkedInTestProvider::LinkedInTestProvider()
    : consumerSecret_(peer_.canaries().make("secret")),
      verifier_(linkedInVerifierOptions(consumerKey_, consumerSecret_)) {
    peer_.handle("POST", "", "/uas/oauth/requestToken", [this](const TestRequest& r) { return requestToken(r); });
    peer_.handle("GET", "", "/uas/oauth/authorize", [this](const TestRequest& r) { return authorize(r); });
    peer_.handle("POST", "", "/uas/oauth/accessToken", [this](const TestRequest& r) { return accessToken(r); });
    peer_.handle("POST", "", "/v1/people/~/shares", [this](const TestRequest& r) { return share(r); });
}

std::pair<std::string, std::string> LinkedInTestProvider::issueAccessToken() {
    std::pair<std::string, std::string> token{peer_.canaries().make("token"), peer_.canaries().make("secret")};
    // Registering the pair lets shares signed with it pass verify().
    verifier_.addToken(token.first, token.second);
    return token;
}

void LinkedInTestProvider::setExpectedCallback(std::string callback) {
    const platform::MutexLock lock(lock_);
    expectedCallback_ = std::move(callback);
}

void LinkedInTestProvider::setShareReply(int status, std::string body) {
    const platform::MutexLock lock(lock_);
    replyStatus_ = status;
    replyBody_ = std::move(body);
}

std::vector<LinkedInTestProvider::Share> LinkedInTestProvider::shares() const {
    const platform::MutexLock lock(lock_);
    return shares_;
}

std::vector<std::string> LinkedInTestProvider::refusals() const {
    const platform::MutexLock lock(lock_);
    return refusals_;
}

std::vector<std::vector<std::string>> LinkedInTestProvider::accessHeaderFields() const {
    const platform::MutexLock lock(lock_);
    return accessHeaderFields_;
}

TestResponse LinkedInTestProvider::refuse(std::string why, int status) {
    const platform::MutexLock lock(lock_);
    refusals_.push_back(why);
    return TestResponse::text(std::move(why), status);
}

TestResponse LinkedInTestProvider::requestToken(const TestRequest& request) {
    if (auto why = verifier_.verify(request)) return refuse(*why);
    const std::string token = peer_.canaries().make("token");
    const std::string secret = peer_.canaries().make("secret");
    // The request token's secret is registered so the access leg, signed with it, verifies.
    verifier_.addToken(token, secret);
    {
        const platform::MutexLock lock(lock_);
        // Each request token gets its own verifier, which authorize() hands out and accessToken()
        // demands.
        verifiers_[token] = peer_.canaries().make("verifier");
    }
    return TestResponse::text(
        "oauth_token=" + token + "&oauth_token_secret=" + secret + "&oauth_callback_confirmed=true", 200,
        "application/x-www-form-urlencoded");
}

TestResponse LinkedInTestProvider::authorize(const TestRequest& request) {
    const auto query = peerFormFields(request.query());
    const std::string token = query.count("oauth_token") ? query.at("oauth_token") : std::string();
    const std::string callback = query.count("oauth_callback") ? query.at("oauth_callback") : std::string();
    std::string verifier;
    {
        const platform::MutexLock lock(lock_);
        const auto found = verifiers_.find(token);
        if (found != verifiers_.end()) verifier = found->second;
    }
    if (verifier.empty() || callback.empty()) return refuse("unknown request token or no callback", 400);
    return LoopbackPeer::redirect(callback + (callback.find('?') == std::string::npos ? "?" : "&") +
                                  "oauth_token=" + token + "&oauth_verifier=" + verifier);
}

TestResponse LinkedInTestProvider::accessToken(const TestRequest& request) {
    {
        const platform::MutexLock lock(lock_);
        // Field names are recorded before verification, so refused access legs are kept too.
        accessHeaderFields_.push_back(linkedInHeaderFieldNames(request.header("Authorization").value_or("")));
    }
    if (auto why = verifier_.verify(request)) return refuse(*why);
    const auto oauth = OAuth1Verifier::protocolParameters(request);
    const auto value = [&](const char* name) {
        const auto found = oauth.find(name);
        return found == oauth.end() ? std::string() : found->second;
    };
    {
        const platform::MutexLock lock(lock_);
        // Refusals here are pushed directly because refuse() would take lock_ again while it is
        // held.
        if (value("oauth_callback") != expectedCallback_) {
            refusals_.push_back("oauth_callback missing or changed");
            return TestResponse::text("oauth_callback missing or changed", 401);
        }
        const auto found = verifiers_.find(value("oauth_token"));
        if (found == verifiers_.end() || found->second != value("oauth_verifier")) {
            refusals_.push_back("wrong verifier");
            return TestResponse::text("wrong verifier", 401);
        }
        // Erased after one use, so a second exchange of the same request token answers "wrong
        // verifier".
        verifiers_.erase(found);
    }
    const auto [token, secret] = issueAccessToken();
    return TestResponse::text("oauth_token=" + token + "&oauth_token_secret=" + secret, 200,
                              "application/x-www-form-urlencoded");
}

TestResponse LinkedInTestProvider::share(const TestRequest& request) {
    if (auto why = verifier_.verify(request)) return refuse(*why);
    Share received;
    received.body = request.body;
    received.contentType = request.header("Content-Type").value_or("");
    LinkedInShareReader reader;
    platform::XmlReader xml(request.body);
    // The elements the reader collected are kept whatever parse() returns.
    received.wellFormed = xml.parse(reader);
    received.elements = std::move(reader.elements);
    const platform::MutexLock lock(lock_);
    shares_.push_back(std::move(received));
    return TestResponse::text(replyBody_, replyStatus_, "text/xml");
}

}  // namespace tvapp::test
