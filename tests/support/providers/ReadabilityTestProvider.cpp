/*
 * Both routes first pass the request to the OAuth 1.0 verifier. accessToken then checks the xAuth
 * form and mints a token pair that it registers with that verifier, and bookmark records the
 * decoded form and answers what setBookmarkReply last set. Every refusal's text is appended to
 * refusals_ under lock_, which also guards the reply and the recorded forms.
 */
#include "tests/support/providers/ReadabilityTestProvider.h"

#include "platform/foundation/Clock.h"
#include "tests/support/providers/PeerFormFields.h"

namespace tvapp::test {

namespace {

OAuth1Verifier::Options readabilityVerifierOptions(const std::string& key, const std::string& secret) {
    OAuth1Verifier::Options o;
    o.consumers = {{key, secret}};
    // The verifier takes the current time from the platform clock through this callback.
    o.now = [] { return static_cast<long long>(platform::Clock::now()); };
    return o;
}

std::string readabilityValue(const std::map<std::string, std::string>& form, const std::string& name) {
    const auto found = form.find(name);
    return found == form.end() ? std::string() : found->second;
}

}  // namespace

// consumerSecret_ and password_ come from peer_'s canaries, and verifier_ reads consumerKey_ and
// consumerSecret_; this works because peer_ is declared first and verifier_ after both.
ReadabilityTestProvider::ReadabilityTestProvider()
    : consumerSecret_(peer_.canaries().make("secret")),
      password_(peer_.canaries().make("password")),
      verifier_(readabilityVerifierOptions(consumerKey_, consumerSecret_)) {
    peer_.handle("POST", "", "/api/rest/v1/oauth/access_token/",
                 [this](const TestRequest& r) { return accessToken(r); });
    peer_.handle("POST", "", "/api/rest/v1/bookmarks/", [this](const TestRequest& r) { return bookmark(r); });
}

std::pair<std::string, std::string> ReadabilityTestProvider::issueAccessToken() {
    // Registering the pair with the verifier is what lets later bookmark requests signed with it
    // pass.
    std::pair<std::string, std::string> token{peer_.canaries().make("token"), peer_.canaries().make("secret")};
    verifier_.addToken(token.first, token.second);
    return token;
}

void ReadabilityTestProvider::setBookmarkReply(int status, std::string body) {
    const platform::MutexLock lock(lock_);
    replyStatus_ = status;
    replyBody_ = std::move(body);
}

std::vector<std::map<std::string, std::string>> ReadabilityTestProvider::bookmarks() const {
    const platform::MutexLock lock(lock_);
    return bookmarks_;
}

std::vector<std::string> ReadabilityTestProvider::refusals() const {
    const platform::MutexLock lock(lock_);
    return refusals_;
}

TestResponse ReadabilityTestProvider::refuse(std::string why, int status) {
    const platform::MutexLock lock(lock_);
    refusals_.push_back(why);
    return TestResponse::text(std::move(why), status);
}

TestResponse ReadabilityTestProvider::accessToken(const TestRequest& request) {
    // A failed signature is refused with the verifier's own reason at 401, before the form is
    // read.
    if (auto why = verifier_.verify(request)) return refuse(*why);
    const auto form = peerFormFields(request.body);
    // A wrong mode answers 400; a wrong name or password falls to the default 401.
    if (readabilityValue(form, "x_auth_mode") != "client_auth") return refuse("not xAuth", 400);
    if (readabilityValue(form, "x_auth_username") != username_ ||
        readabilityValue(form, "x_auth_password") != password_)
        return refuse("Invalid username or password.");
    const auto [token, secret] = issueAccessToken();
    return TestResponse::text("oauth_token=" + token + "&oauth_token_secret=" + secret, 200,
                              "application/x-www-form-urlencoded");
}

TestResponse ReadabilityTestProvider::bookmark(const TestRequest& request) {
    // The JSON text becomes both the 401 body and the recorded refusal.
    if (auto why = verifier_.verify(request)) return refuse(R"({"success": 0, "messages": ["unauthenticated"]})");
    const platform::MutexLock lock(lock_);
    // The form is recorded even when the reply the test set is an error status.
    bookmarks_.push_back(peerFormFields(request.body));
    TestResponse reply = TestResponse::text(replyBody_, replyStatus_, "application/json");
    // Only a 202 reply carries a Location header.
    if (replyStatus_ == 202) reply.header("Location", "/api/rest/v1/bookmarks/1");
    return reply;
}

}  // namespace tvapp::test
