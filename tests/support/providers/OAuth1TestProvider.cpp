/*
 * Serves the OAuth 1.0 token flow on a LoopbackPeer. The request-token leg issues a token
 * remembered with its verifier, and the authorise page redirects or shows a PIN. The access leg
 * trades the verified request token, a session handle or an xAuth account for a new access token.
 * Token legs and the API path run behind the shared verifier's guard, and every token issued is
 * added to the verifier, so it can sign later calls. State shared across requests sits under
 * lock_, and the test's switches are atomics read without it.
 */
#include "tests/support/providers/OAuth1TestProvider.h"

#include "platform/foundation/Clock.h"

namespace tvapp::test {

namespace {

OAuth1Verifier::Options providerVerifierOptions(const OAuth1TestProvider::Options& options) {
    OAuth1Verifier::Options o;
    o.consumers = {{options.consumerKey, options.consumerSecret}};
    // Registering the empty token lets the request-token leg, which has no token yet, pass the
    // guard.
    o.tokens = {{"", ""}};  // the first leg is signed with the empty token
    o.now = [] { return static_cast<long long>(platform::Clock::now()); };
    return o;
}

// The value of a query parameter, as written.
std::string providerQueryValue(const std::string& query, const std::string& name) {
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(start, end - start);
        // Matching "name=" as a prefix keeps "oauth_token" from matching "oauth_token_secret=…".
        // For example, in "a=1&b=2" the name "b" gives "2". A missing name gives an empty string.
        if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
        start = end + 1;
    }
    return {};
}

// Decodes "%XX" escapes (enough for the callback address a client sends).
std::string providerUnescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            // Each "%XX" becomes one byte, so "%2B" gives "+". A "+" is not turned into a blank.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

TestResponse providerFormReply(const std::string& body) {
    return TestResponse::text(body, 200, "application/x-www-form-urlencoded");
}

}  // namespace

OAuth1TestProvider::OAuth1TestProvider() : OAuth1TestProvider(Options{}) {}

OAuth1TestProvider::OAuth1TestProvider(Options options)
    : options_(std::move(options)), verifier_(providerVerifierOptions(options_)) {
    // Together with issue and the other watch calls, every secret this provider hands out becomes
    // a canary, starting with the consumer secret.
    peer_.canaries().watch(options_.consumerSecret);
    peer_.handle("", "", options_.requestPath,
                 verifier_.guard([this](const TestRequest& r) { return requestToken(r); }));
    // The authorise page is visited by a browser, not signed, so it is the one leg outside the
    // guard.
    peer_.handle("", "", options_.authorizePath, [this](const TestRequest& r) { return authorizePage(r); });
    peer_.handle("", "", options_.accessPath, verifier_.guard([this](const TestRequest& r) { return accessToken(r); }));
    peer_.handle("", "", options_.apiPath, verifier_.guard([this](const TestRequest& r) { return api(r); }));
    // Any unrouted path gets a plain HTML page naming the path instead of a 404.
    peer_.setFallback([](const TestRequest& r) {
        return TestResponse::text("<html><title>Elsewhere</title><p>" + r.path() + "</p></html>", 200, "text/html");
    });
}

void OAuth1TestProvider::setVerifierInQuery(std::string escaped, std::string decoded) {
    const platform::MutexLock lock(lock_);
    verifierEscaped_ = std::move(escaped);
    verifierDecoded_ = std::move(decoded);
}

void OAuth1TestProvider::setRedirectBase(std::string base) {
    const platform::MutexLock lock(lock_);
    redirectBase_ = std::move(base);
}

std::vector<std::string> OAuth1TestProvider::apiBodies() const {
    const platform::MutexLock lock(lock_);
    return apiBodies_;
}

// A new token "<prefix>-<n>" with its secret, known to the verifier from now on. Tests compare
// these texts, so they are watched rather than made by the canaries.
std::string OAuth1TestProvider::issue(const std::string& prefix, std::string& secret) {
    lock_.assertHeld();
    // One counter serves every prefix, so a request token then an access token come out as "req-1"
    // then "acc-2".
    std::string key = prefix + "-" + std::to_string(++next_);
    secret = prefix + "-secret-" + std::to_string(next_) + "-k9";
    peer_.canaries().watch(key);
    peer_.canaries().watch(secret);
    // Adding the token lets requests signed with it pass the guard from now on.
    verifier_.addToken(key, secret);
    return key;
}

void OAuth1TestProvider::setXAuthAccount(std::string user, std::string password) {
    // The password is watched before lock_ is taken; only the stored fields need it.
    peer_.canaries().watch(password);
    const platform::MutexLock lock(lock_);
    xAuthUser_ = std::move(user);
    xAuthPassword_ = std::move(password);
}

void OAuth1TestProvider::handleSigned(std::string path, HttpTestServer::Handler inner) {
    peer_.handle("", "", std::move(path), verifier_.guard(std::move(inner)));
}

std::pair<std::string, std::string> OAuth1TestProvider::issueAccessToken() {
    const platform::MutexLock lock(lock_);
    std::string secret;
    // No session handle is recorded for this token, so it cannot be refreshed through the access
    // leg.
    std::string key = issue("acc", secret);
    return {std::move(key), std::move(secret)};
}

TestResponse OAuth1TestProvider::requestToken(const TestRequest&) {
    // A nonzero token status answers before anything is issued.
    if (const int status = tokenStatus_.load()) return TestResponse::text("oauth_problem=unavailable", status);
    const platform::MutexLock lock(lock_);
    std::string secret;
    const std::string key = issue("req", secret);
    // The verifier is stored when the token is issued, so a later setVerifierInQuery does not
    // change what this request token expects.
    requestTokens_[key] = verifierDecoded_;
    peer_.canaries().watch(verifierDecoded_);
    return providerFormReply("oauth_token=" + key + "&oauth_token_secret=" + secret + "&oauth_callback_confirmed=true");
}

TestResponse OAuth1TestProvider::authorizePage(const TestRequest& request) {
    const platform::MutexLock lock(lock_);
    const std::string token = providerQueryValue(request.query(), "oauth_token");
    // Only tokens from the request-token leg that are not yet exchanged are known, because the
    // access leg erases them.
    if (!requestTokens_.count(token)) return TestResponse::text("unknown request token", 400);
    std::string callback =
        redirectBase_.empty() ? providerUnescape(providerQueryValue(request.query(), "oauth_callback")) : redirectBase_;
    std::string query;
    switch (authorize_.load()) {
        case Authorize::Verifier: query = "oauth_token=" + token + "&oauth_verifier=" + verifierEscaped_; break;
        case Authorize::Problem: query = "oauth_problem=permission_denied"; break;
        // "req-999" stands for another request's token, so the client sees a token it did not ask
        // for.
        case Authorize::WrongToken: query = "oauth_token=req-999&oauth_verifier=" + verifierEscaped_; break;
        case Authorize::PinPage:
            // A fixed PIN text is shown, not the stored verifier.
            return TestResponse::text("<html><title>PIN</title><div id=\"oauth_pin\">4711</div></html>", 200,
                                      "text/html");
    }
    TestResponse moved = TestResponse::text("", 302);
    moved.header("Location", callback + (callback.find('?') == std::string::npos ? "?" : "&") + query);
    moved.header("Set-Cookie", "provider_session=s1; Path=/");
    return moved;
}

TestResponse OAuth1TestProvider::accessToken(const TestRequest& request) {
    if (const int status = tokenStatus_.load()) return TestResponse::text("oauth_problem=unavailable", status);
    // The protocol parameters are read before lock_ is taken.
    std::map<std::string, std::string> oauth = OAuth1Verifier::protocolParameters(request);
    const platform::MutexLock lock(lock_);
    // The xAuth mode is taken from the raw form body as written and wins over the other two paths.
    if (providerQueryValue(request.body, "x_auth_mode") == "client_auth") return xAuthAccess(request);
    if (const auto handle = oauth.find("oauth_session_handle"); handle != oauth.end()) {
        const auto session = sessions_.find(handle->second);
        // A handle is accepted only together with the access token it was issued for. The old
        // handle stays valid after a refresh.
        if (session == sessions_.end() || session->second != oauth["oauth_token"])
            return TestResponse::text("oauth_problem=token_rejected", 401);
        ++refreshes_;
    } else {
        const auto pending = requestTokens_.find(oauth["oauth_token"]);
        // The stored verifier is compared with the one the client signed. Erasing the request
        // token below makes it single-use.
        if (pending == requestTokens_.end() || pending->second != oauth["oauth_verifier"])
            return TestResponse::text("oauth_problem=verifier_invalid", 401);
        requestTokens_.erase(pending);
    }
    std::string secret;
    const std::string key = issue("acc", secret);
    // Each access token gets its own handle, "sh-acc-2" for "acc-2".
    const std::string handle = "sh-" + key;
    sessions_[handle] = key;
    peer_.canaries().watch(handle);
    return providerFormReply("oauth_token=" + key + "&oauth_token_secret=" + secret +
                             "&oauth_session_handle=" + handle);
}

// The xAuth exchange: the account's user name and password for a token, without a session.
TestResponse OAuth1TestProvider::xAuthAccess(const TestRequest& request) {
    lock_.assertHeld();
    const auto form = OAuth1Verifier::formPairs(request.body);
    std::map<std::string, std::string> fields;
    if (form) fields.insert(form->begin(), form->end());
    // With no account set, every xAuth attempt is refused.
    if (xAuthUser_.empty() || fields["x_auth_username"] != xAuthUser_ || fields["x_auth_password"] != xAuthPassword_)
        return TestResponse::text("invalid user or password", 401);
    std::string secret;
    const std::string key = issue("acc", secret);
    // xAuth answers carry no session handle, so these tokens cannot be refreshed.
    return providerFormReply("oauth_token=" + key + "&oauth_token_secret=" + secret);
}

TestResponse OAuth1TestProvider::api(const TestRequest& request) {
    const int status = apiStatus_.load();
    // Status 0 means no reply, and the body is not recorded.
    if (status == 0) return TestResponse::withFault(TestResponse::Fault::NoReply);
    const platform::MutexLock lock(lock_);
    // A missing "data" value is recorded as an empty string.
    apiBodies_.push_back(providerUnescape(providerQueryValue(request.body, "data")));
    return TestResponse::text(status < 400 ? "ok" : "failed", status);
}

}  // namespace tvapp::test
