/*
 * Registers the login dialog, the feed dialog with its submit path, and four Graph paths on one
 * TLS loopback peer, all under the facebook.localhost host. Tests steer the login outcome, the
 * feed submission's redirect and a run of Graph failures through setters that share state with the
 * handler threads under lock_. login validates the client's query and redirects to the fbconnect
 * address for the chosen outcome. graph records each call with its query and multipart parts,
 * applies any pending failure, and then checks the access token handed out in the constructor.
 */
#include "tests/support/providers/FacebookTestProvider.h"

namespace tvapp::test {

namespace {

TestResponse facebookJson(const std::string& body, int status = 200) {
    return TestResponse::text(body, status, "application/json");
}

}  // namespace

// peer_ is declared before token_, so the canary comes from a peer that already exists.
FacebookTestProvider::FacebookTestProvider() : token_(peer_.canaries().make("token")) {
    peer_.handle("GET", kHost, "/dialog/oauth", [this](const TestRequest& r) { return login(r); });
    // The page offers an outside link and a POST form whose action is the submit path registered
    // below.
    peer_.handle("GET", kHost, "/dialog/feed", [this](const TestRequest&) {
        return TestResponse::text("<html><head><title>Post to Wall</title></head><body><a href=\"" + outsideLink() +
                                      "\">Elsewhere</a><form action=\"/dialog/feed/submit\" method=\"post\">"
                                      "<input type=\"submit\" value=\"Share\"></form></body></html>",
                                  200, "text/html");
    });
    // Every submission redirects to whatever setFeedOutcome last set, post_id=4_17 by default.
    peer_.handle("", kHost, "/dialog/feed/submit", [this](const TestRequest&) {
        const platform::MutexLock lock(lock_);
        return LoopbackPeer::redirect(feedOutcome_);
    });
    // All four paths share graph, which tells them apart by the part after "/graph/".
    for (const char* path : {"/graph/me", "/graph/me/feed", "/graph/me/photos", "/graph/x"})
        peer_.handle("", kHost, path, [this](const TestRequest& r) { return graph(r); });
}

void FacebookTestProvider::setLogin(Login login, std::string expiresIn) {
    const platform::MutexLock lock(lock_);
    login_ = login;
    expiresIn_ = std::move(expiresIn);
}

void FacebookTestProvider::setFeedOutcome(std::string redirect) {
    const platform::MutexLock lock(lock_);
    feedOutcome_ = std::move(redirect);
}

// Only one failure setting is held at a time: a new call replaces the path, count, status and body
// of the previous one.
void FacebookTestProvider::failGraphCalls(std::string path, int status, std::string body, int times) {
    const platform::MutexLock lock(lock_);
    failPath_ = std::move(path);
    failTimes_ = times;
    failStatus_ = status;
    failBody_ = std::move(body);
}

std::vector<FacebookTestProvider::GraphCall> FacebookTestProvider::graphCalls() const {
    const platform::MutexLock lock(lock_);
    return calls_;
}

TestResponse FacebookTestProvider::login(const TestRequest& request) {
    // A missing query field reads as "", so a request without client_id is refused just like one
    // with the wrong redirect_uri or type.
    const PeerFields query = peerFormFields(request.query());
    const auto value = [&](const char* name) { return query.count(name) ? query.at(name) : std::string(); };
    if (value("redirect_uri") != "fbconnect://success" || value("type") != "user_agent" || value("client_id").empty())
        return TestResponse::text("bad login request", 400);
    const platform::MutexLock lock(lock_);
    // The state is echoed from the request, except under WrongState, which sends "other" so the
    // client sees a mismatch; the cancel outcome sends no state at all.
    const std::string state = "&state=" + (login_ == Login::WrongState ? std::string("other") : value("state"));
    switch (login_) {
        case Login::Deny:
            return LoopbackPeer::redirect("fbconnect://success?error_reason=user_denied&error=access_denied" + state);
        case Login::ProviderError:
            return LoopbackPeer::redirect("fbconnect://success?error=server_error&error_code=2" + state);
        case Login::CancelWithCode:
            return LoopbackPeer::redirect("fbconnect://cancel?error_code=4201&error_msg=User%20canceled");
        case Login::WrongState:
        // Grant and WrongState carry the token and expiry in the fragment after '#', unlike the
        // error outcomes, which use the query.
        case Login::Grant:
            return LoopbackPeer::redirect("fbconnect://success#access_token=" + token_ + "&expires_in=" + expiresIn_ +
                                          state);
    }
    // Reached only when login_ holds a value outside the enum's five.
    return TestResponse::text("", 500);
}

TestResponse FacebookTestProvider::graph(const TestRequest& request) {
    // The recorded path is what follows "/graph/", so "/graph/me/feed" is recorded as "me/feed".
    GraphCall call{request.method,
                   request.path().substr(std::string("/graph/").size()),
                   peerFormFields(request.query()),
                   {},
                   {},
                   request.header("Content-Type").value_or("")};
    // Only a POST body is parsed; a failed strict read leaves parts empty and sets partsError.
    if (request.method == "POST") {
        auto parts = parseMultipart(request.body, multipartBoundaryOf(call.contentType), MultipartReading::Strict);
        if (parts) call.parts = std::move(*parts);
        else call.partsError = "unreadable";
    }
    const bool tokenGood = call.query["access_token"] == token_;
    const platform::MutexLock lock(lock_);
    calls_.push_back(call);
    // Pending failures are checked before the token, so they answer even calls without it. Each
    // matching call uses up one failure: with times 2, the first two calls on the path fail and
    // the third goes through. Status 0 resets the connection instead of answering.
    if (failTimes_ > 0 && failPath_ == call.path) {
        --failTimes_;
        if (failStatus_ == 0) return LoopbackPeer::reset();
        return TestResponse::text(failBody_, failStatus_, "application/json");
    }
    if (!tokenGood)
        return facebookJson(
            R"({"error":{"message":"An active access token must be used","type":"OAuthException","code":2500}})", 400);
    // The profile answers with a null email and location name; every other path answers the same
    // created id that the default feed outcome reports.
    if (call.path == "me") return facebookJson(R"({"id":"4","name":"Lin Wen","email":null,"location":{"name":null}})");
    return facebookJson(R"({"id":"4_17"})");
}

}  // namespace tvapp::test
